// Keyboard focus for modal layers: the focus moves in when one opens, Tab and Shift+Tab stay
// inside it, and when it closes the focus goes back to where it was.
import { nextTick, onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((e) => !e.hidden && e.offsetParent !== null);
}

/** Keeps Tab inside root; answers true when it moved the focus itself. */
export function trapTab(event: KeyboardEvent, root: Element): boolean {
  if (event.key !== 'Tab') return false;
  const items = focusableIn(root);
  if (items.length === 0) {
    event.preventDefault();
    return true;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const inside = active instanceof Node && root.contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

/**
 * For a modal component: focuses `[autofocus]` or the first control on mount, and gives the
 * focus back to the element that had it when the component goes.
 */
export function useModalFocus(root: Ref<HTMLElement | null>): void {
  let previous: Element | null = null;
  onMounted(async () => {
    previous = document.activeElement;
    await nextTick();
    const el = root.value;
    if (!el) return;
    const wanted = el.querySelector<HTMLElement>('[autofocus]') ?? focusableIn(el)[0] ?? el;
    wanted.focus();
    if (wanted instanceof HTMLInputElement && wanted.type === 'text') wanted.select();
  });
  onBeforeUnmount(() => {
    const back = previous;
    // After the layer is gone, so that the focus isn't taken by what lies beneath it.
    void nextTick(() => {
      if (back instanceof HTMLElement && back.isConnected && !document.querySelector('.app-dialog')) back.focus();
    });
  });
}
