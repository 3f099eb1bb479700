// "From the Start menu": the picker's list of the Start menu's apps, its search and selection,
// icons fetched only for the rows in sight, and the chosen apps added in one go.
import { computed, reactive, watch } from 'vue';
import { locale, t } from '../i18n';
import { errorText } from '../host/bridge';
import {
  filterStartMenuApps,
  iconSource,
  readStartMenuListing,
  sortStartMenuApps,
  type StartMenuApp,
} from '../model/startMenu';
import type { Core, IconSource, PickerState } from './core';
import type { BatchResult } from './importFlow';

/** Icon requests out at one time: each holds up the host's thread for a file read and a render. */
export const ICON_REQUESTS_AT_ONCE = 3;

interface Importer {
  importPaths(paths: readonly string[], groupId: string): Promise<BatchResult>;
  startGroup(): string;
}

function sourceKey(source: IconSource): string {
  return `${source.iconIndex}\n${source.iconPath}\n${source.targetPath}`;
}

export function createStartMenu(core: Core, importer: Importer) {
  const { state, deps, notify } = core;

  // Answers stay while the picker is open; the key is the icon's source, so apps that share one
  // are asked for once. null: no icon. A closed picker lets them go: a view that waits in the
  // tray all day should not hold a few megabytes of images nobody looks at.
  const icons = reactive(new Map<string, string | null>());
  const waiting = new Map<string, IconSource>();
  const asking = new Set<string>();

  function pumpIcons(): void {
    // Once the picker has closed (by Escape too), nothing still waiting is wanted.
    if (state.picker === null) waiting.clear();
    for (const [key, source] of waiting) {
      if (asking.size >= ICON_REQUESTS_AT_ONCE) return;
      waiting.delete(key);
      asking.add(key);
      void core.extractIcon(source).then((url) => {
        if (state.picker !== null) icons.set(key, url);
        asking.delete(key);
        pumpIcons();
      });
    }
  }

  /**
   * A row came into sight (wanted) or went out of it. A row in sight gets its icon asked for,
   * in the order the rows came; a row that leaves before its turn is not asked for.
   */
  function wantAppIcon(app: StartMenuApp, wanted: boolean): void {
    const source = iconSource(app);
    if (source === null) return;
    const key = sourceKey(source);
    if (!wanted) {
      waiting.delete(key);
      return;
    }
    if (icons.has(key) || asking.has(key) || waiting.has(key)) return;
    waiting.set(key, source);
    pumpIcons();
  }

  /** The app's icon as a PNG data URL once it has come; undefined shows the letter. */
  function appIcon(app: StartMenuApp): string | undefined {
    const source = iconSource(app);
    return source === null ? undefined : (icons.get(sourceKey(source)) ?? undefined);
  }

  async function openStartMenu(): Promise<void> {
    state.picker = {
      status: 'loading',
      error: '',
      apps: [],
      stopped: null,
      selected: new Set(),
      query: '',
      groupId: importer.startGroup(),
      adding: false,
    };
    // The reactive object, so that an answer for a picker closed or opened anew meanwhile is dropped.
    const picker = state.picker;
    let answer: unknown;
    try {
      answer = await deps.invoke<unknown>('list_start_menu_apps', {});
    } catch (error) {
      if (state.picker !== picker) return;
      picker.status = 'failed';
      picker.error = t('picker.failed', { error: errorText(error) });
      return;
    }
    if (state.picker !== picker) return;
    const listing = readStartMenuListing(answer);
    picker.apps = sortStartMenuApps(listing.apps, locale.value);
    picker.stopped = listing.stopped;
    picker.status = 'ready';
  }

  // However the picker closes (its button, Escape, a new form), what it waited for and showed goes.
  watch(
    () => state.picker,
    (picker) => {
      if (picker !== null) return;
      waiting.clear();
      icons.clear();
    },
    { flush: 'sync' },
  );

  function closeStartMenu(): void {
    state.picker = null;
  }

  const shownApps = computed<StartMenuApp[]>(() => {
    const picker = state.picker;
    return picker ? filterStartMenuApps(picker.apps, picker.query) : [];
  });

  function setPickerQuery(text: string): void {
    if (state.picker) state.picker.query = text;
  }

  function togglePickedApp(path: string): void {
    const selected = state.picker?.selected;
    if (!selected) return;
    if (selected.has(path)) selected.delete(path);
    else selected.add(path);
  }

  function canAddPicked(picker: PickerState | null): boolean {
    return !!picker && !picker.adding && picker.selected.size > 0;
  }

  /** Adds the ticked apps, hidden by the search or not, in the list's order. */
  async function addPickedApps(): Promise<void> {
    const picker = state.picker;
    if (!picker || !canAddPicked(picker)) return;
    const paths = picker.apps.filter((app) => picker.selected.has(app.path)).map((app) => app.path);
    picker.adding = true;
    let result: BatchResult;
    try {
      result = await importer.importPaths(paths, picker.groupId);
    } finally {
      picker.adding = false;
    }
    if (!result.saved) {
      // The save's failure has shown; the apps are in the working copy, and adding them again
      // would only find them there.
      picker.selected.clear();
      return;
    }
    notify(
      result.failed === 0
        ? t('msg.added', { count: result.added })
        : t('msg.addedSomeFailed', { count: result.added, failed: result.failed, error: result.firstError }),
    );
    if (state.picker === picker) closeStartMenu();
  }

  return {
    openStartMenu,
    closeStartMenu,
    shownApps,
    setPickerQuery,
    togglePickedApp,
    canAddPicked,
    addPickedApps,
    wantAppIcon,
    appIcon,
  };
}
