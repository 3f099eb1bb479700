// The settings dialog and the data operations: export, import and clear. While the stored
// file can't be read, an import or a clear is the way back: after the user agrees, the host
// keeps the unreadable file beside the new one, and the message says where.
import { t } from '../i18n';
import { errorText, type HostEvent } from '../host/bridge';
import { normalizeGroups, normalizeShortcuts, nowIso } from '../model/library';
import { exportFileName, exportText, validateImport, ImportError } from '../model/validate';
import { effectiveHotKey } from '../model/hotKey';
import { ALL_GROUPS, defaultSettings, type AppStateData, type Settings } from '../model/types';
import { plainCopy, type Core } from './core';

/** What the host answers after it has put a new state in place of an unreadable one. */
interface Replaced {
  /** Where the unreadable file is kept; absent when the file could be read after all. */
  keptAs?: string;
}

export function createSettingsData(core: Core, hooks: { recovered(): Promise<void>; reload(): Promise<void> }) {
  const { state, deps, notify, saveState, sendState } = core;
  const { invoke, dialogs } = deps;

  function openSettings(): void {
    state.settingsOpen = true;
  }

  function closeSettings(): void {
    state.settingsOpen = false;
  }

  async function saveSettings(): Promise<void> {
    const s = state.data.settings;
    try {
      await invoke('set_window_always_on_top', { enabled: s.alwaysOnTop });
      await invoke('set_launch_at_startup', { enabled: s.launchAtStartup });
    } catch {
      return;
    }
    if (!(await saveState())) return;
    await applyAndClose();
  }

  async function applyAndClose(): Promise<void> {
    await core.applyLanguage();
    state.settingsOpen = false;
    notify(t('msg.settingsSaved'));
  }

  /**
   * Hands the combination in force to the host. A refusal (taken by another program, not
   * possible on this desktop) is kept for the settings dialog to show beside the row.
   */
  async function applyGlobalHotKey(): Promise<void> {
    try {
      await invoke('set_global_hot_key', { combination: effectiveHotKey(state.data.settings) });
      state.hotKeyProblem = '';
    } catch (error) {
      state.hotKeyProblem = errorText(error);
    }
  }

  /** A newly recorded combination, or '' for off: in force at once, stored with the next save. */
  async function setGlobalHotKey(combination: string): Promise<void> {
    state.data.settings.globalHotKey = combination;
    await applyGlobalHotKey();
  }

  /**
   * While a new combination is recorded the old one is let go, or pressing it again would
   * reach the desktop instead of the page (and put the window away).
   */
  async function beginHotKeyRecording(): Promise<void> {
    try {
      await invoke('set_global_hot_key', { combination: '' });
    } catch {
      // Letting go can't fail in a way the user could act on; the recording goes on.
    }
  }

  /** The recorded combination takes over, or, on a cancel (null), the old one comes back. */
  async function endHotKeyRecording(combination: string | null): Promise<void> {
    if (combination === null) await applyGlobalHotKey();
    else await setGlobalHotKey(combination);
  }

  function exportConfig(): void {
    deps.download(exportFileName(nowIso()), exportText(state.data));
  }

  /** The host could not save the exported file (its Save dialog did not open): nothing was saved. */
  function handleHostEvent(event: HostEvent): void {
    if (event.event === 'download' && event.kind === 'failed') {
      notify(t('msg.exportFailed', { error: typeof event.error === 'string' ? event.error : '' }));
    }
  }

  /**
   * Stores a whole new state. Over an unreadable file the host first keeps that file aside;
   * from then on the view is loaded and runs as after a good start.
   */
  async function storeReplacing(next: AppStateData): Promise<{ failure: string | null; keptAs?: string; reloaded?: boolean }> {
    if (state.loaded) return { failure: await sendState(next, true) };
    let answer: Replaced | null;
    try {
      answer = await invoke<Replaced | null>('replace_unreadable_state', { state: plainCopy(next) });
    } catch (error) {
      return { failure: errorText(error) };
    }
    if (!answer?.keptAs) {
      // The file is readable again: show it rather than replace it unseen.
      await hooks.reload();
      return { failure: null, reloaded: true };
    }
    state.loaded = true;
    state.loadError = '';
    return { failure: null, keptAs: answer.keptAs };
  }

  async function recoveryAgreed(question: string): Promise<boolean> {
    return state.loaded || (await dialogs.confirm(question));
  }

  /** The rest of the start-up, and where the unreadable file now is. */
  async function afterRecovery(keptAs: string | undefined): Promise<void> {
    if (keptAs === undefined) return;
    await hooks.recovered();
    void dialogs.inform(t('recovery.kept', { path: keptAs }));
  }

  /** Builds the imported library aside and takes it over only once it is stored. */
  async function importConfig(text: string): Promise<void> {
    let kept: string | undefined;
    try {
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        throw new ImportError(t('error.invalidJson'));
      }
      const file = validateImport(parsed);
      if (!(await recoveryAgreed(t('recovery.confirmImport')))) return;
      const next: AppStateData = {
        shortcuts: normalizeShortcuts(file.shortcuts),
        groups: normalizeGroups(file.groups),
        settings: { ...plainCopy(state.data.settings), ...file.settings } as Settings,
      };
      await core.fetchMissingIcons(next.shortcuts);
      const stored = await storeReplacing(next);
      if (stored.failure !== null) throw new ImportError(stored.failure);
      if (stored.reloaded) return;
      kept = stored.keptAs;
      state.data.shortcuts = next.shortcuts;
      state.data.groups = next.groups;
      state.data.settings = next.settings;
    } catch (error) {
      notify(t('msg.importFailed', { error: errorText(error) }));
      return;
    }
    await afterRecovery(kept);
    await core.applyLanguage();
    await applyGlobalHotKey();
    notify(t('msg.configImported'));
  }

  async function clearData(): Promise<void> {
    const question = state.loaded ? t('confirm.clear') : t('recovery.confirmClear');
    if (!(await dialogs.confirm(question))) return;
    const next: AppStateData = { shortcuts: [], groups: normalizeGroups([]), settings: defaultSettings() };
    // A library that was never shown can't be wanted back.
    const before = state.loaded ? plainCopy(state.data) : null;
    const groupBefore = state.activeGroupId;
    if (state.loaded) {
      state.data.shortcuts = next.shortcuts;
      state.data.groups = next.groups;
      state.data.settings = next.settings;
      state.activeGroupId = ALL_GROUPS;
      // Stored first, so a window or start-up failure can't leave the library uncleared.
      if (!(await saveState())) return;
    } else {
      const stored = await storeReplacing(next);
      if (stored.failure !== null) return notify(stored.failure);
      if (stored.reloaded) return;
      core.takeOver(next);
      state.activeGroupId = ALL_GROUPS;
      await afterRecovery(stored.keptAs);
    }
    if (!(await applyStoredSettings())) return;
    if (before === null) return notify(t('msg.cleared'));
    notify(t('msg.cleared'), async () => {
      state.data.shortcuts = before.shortcuts;
      state.data.groups = before.groups;
      state.data.settings = before.settings;
      state.activeGroupId = groupBefore;
      if (!(await saveState())) return;
      if (await applyStoredSettings()) notify(t('msg.restored'));
    });
  }

  /** Puts the settings of the working copy in force after the whole library was replaced. */
  async function applyStoredSettings(): Promise<boolean> {
    try {
      await invoke('set_window_always_on_top', { enabled: state.data.settings.alwaysOnTop });
      await invoke('set_launch_at_startup', { enabled: state.data.settings.launchAtStartup });
    } catch (error) {
      notify(errorText(error));
      return false;
    }
    await core.applyLanguage();
    await applyGlobalHotKey();
    return true;
  }

  return {
    openSettings,
    closeSettings,
    saveSettings,
    applyGlobalHotKey,
    setGlobalHotKey,
    beginHotKeyRecording,
    endHotKeyRecording,
    exportConfig,
    handleHostEvent,
    importConfig,
    clearData,
  };
}
