// The colour theme: light or dark as the user chose, or as the system is set. The look in
// force is a mark on the document's root, which the style sheet's colours follow.
import { onBeforeUnmount, ref, watchEffect } from 'vue';

export const THEME_CHOICES = ['system', 'light', 'dark'] as const;
export type ThemeChoice = (typeof THEME_CHOICES)[number];

/** A stored choice as the settings offer it: absent or unknown (a later version's) is the system's. */
export function themeChoice(stored: string | undefined): ThemeChoice {
  return (THEME_CHOICES as readonly string[]).includes(stored ?? '') ? (stored as ThemeChoice) : 'system';
}

export function resolveTheme(stored: string | undefined, systemDark: boolean): 'light' | 'dark' {
  const choice = themeChoice(stored);
  if (choice !== 'system') return choice;
  return systemDark ? 'dark' : 'light';
}

/** Keeps the root's theme mark in step with the choice and, while it follows it, the system. */
export function useTheme(stored: () => string | undefined, root: HTMLElement = document.documentElement): void {
  const query = window.matchMedia('(prefers-color-scheme: dark)');
  const systemDark = ref(query.matches);
  const follow = (event: MediaQueryListEvent) => {
    systemDark.value = event.matches;
  };
  query.addEventListener('change', follow);
  watchEffect(() => {
    root.dataset.theme = resolveTheme(stored(), systemDark.value);
  });
  onBeforeUnmount(() => query.removeEventListener('change', follow));
}
