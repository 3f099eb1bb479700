// The controller: one object for the view, made of one module per concern. Components
// render its state and forward events here; the rules themselves live in ../model.
import { t, type MessageKey } from '../i18n';
import { createCore, type Capabilities, type Deps } from './core';
import { createDock } from './dock';
import { createEntries } from './entries';
import { createGroups } from './groups';
import { createImportFlow } from './importFlow';
import { createReorder } from './reorder';
import { createSearch } from './search';
import { createSettingsData } from './settingsData';
import { createStartMenu } from './startMenu';
import { createView } from './view';

export { TOAST_MS, UNDO_TOAST_MS, type Deps, type ViewState, type PendingImport, type PickerState, type ContextMenuState } from './core';
export { REST_MS } from './dock';
export type { Dialogs } from './dialogs';

export function createController(deps: Deps, options: { isDialogOpen?: () => boolean } = {}) {
  const core = createCore(deps);
  const { state } = core;
  const view = createView(core);
  const dock = createDock(core);
  const importFlow = createImportFlow(core, () => void dock.showDockedWindow());
  const entries = createEntries(core, view.hideToTray, () => search.visibleShortcuts.value, (id) => search.noteLaunch(id));
  const groups = createGroups(core);
  const search = createSearch(core, options.isDialogOpen ?? (() => false));
  const reorder = createReorder(core, () => search.visibleShortcuts.value);
  const startMenu = createStartMenu(core, importFlow);

  let endHostEvents: (() => void) | undefined;
  let listening = false;
  let destroyed = false;
  let continued = false;
  let retrying = false;

  function onDocumentClick(): void {
    core.closeContextMenu();
  }

  function onKeydown(event: Event): void {
    search.onKeydown(event as KeyboardEvent);
  }

  /** A host that does not answer offers nothing beyond the common features. */
  async function loadCapabilities(): Promise<void> {
    try {
      const answer = await deps.invoke<Partial<Capabilities> | null>('shell.capabilities');
      state.capabilities = { runAsAdministrator: answer?.runAsAdministrator === true };
    } catch {
      state.capabilities = { runAsAdministrator: false };
    }
  }

  async function continueStartup(): Promise<void> {
    if (continued) return;
    continued = true;
    await core.applyLanguage();
    void core.hydrateMissingShortcutIcons();
    void loadCapabilities();
    void search.loadUsage();
    try {
      await deps.invoke('set_window_always_on_top', { enabled: state.data.settings.alwaysOnTop });
    } catch {
      return;
    }
    if (destroyed) return;
    // Not waited for: a refusal only shows in the settings dialog.
    void settingsData.applyGlobalHotKey();
    deps.events.addEventListener('click', onDocumentClick);
    deps.events.addEventListener('keydown', onKeydown);
    listening = true;
    endHostEvents = deps.onHostEvent((event) => {
      importFlow.handleHostEvent(event);
      dock.handleDockEvent(event);
      if (event.event === 'window' && event.kind === 'summoned') search.summoned();
      if (event.event === 'library' && event.kind === 'changed') void core.mergeOutsideChange();
      settingsData.handleHostEvent(event);
    });
    dock.startDock();
  }

  let starting: Promise<void> | undefined;

  /** Loads the library and starts the view's work; a second call joins the first. */
  function start(): Promise<void> {
    starting ??= (async () => {
      if (await core.loadState()) await continueStartup();
    })();
    return starting;
  }

  /** The banner's retry: a load that now succeeds finishes the start-up. */
  async function retryLoad(): Promise<void> {
    if (state.loaded || retrying) return;
    retrying = true;
    try {
      if (await core.loadState()) await continueStartup();
    } finally {
      retrying = false;
    }
  }

  const settingsData = createSettingsData(core, { recovered: continueStartup, reload: retryLoad });

  function destroy(): void {
    destroyed = true;
    if (listening) {
      deps.events.removeEventListener('click', onDocumentClick);
      deps.events.removeEventListener('keydown', onKeydown);
      listening = false;
    }
    core.stopToast();
    dock.stopDock();
    endHostEvents?.();
    endHostEvents = undefined;
  }

  function tr(key: MessageKey, params?: Record<string, string | number>): string {
    return t(key, params);
  }

  return {
    state,
    sortedGroups: core.sortedGroups,
    sortedShortcuts: core.sortedShortcuts,
    t: tr,
    notify: core.notify,
    undo: core.undo,
    holdToast: core.holdToast,
    loadState: core.loadState,
    saveState: core.saveState,
    applyLanguage: core.applyLanguage,
    refreshShortcutIcon: core.refreshShortcutIcon,
    hydrateMissingShortcutIcons: core.hydrateMissingShortcutIcons,
    start,
    retryLoad,
    destroy,
    ...view,
    ...dock,
    ...importFlow,
    ...startMenu,
    ...entries,
    ...groups,
    ...search,
    ...reorder,
    ...settingsData,
  };
}

export type Controller = ReturnType<typeof createController>;
