// The working copy and its persistence: the view's state, the toast, loading and saving the
// whole state, the language, and icons. Every other concern of the controller builds on this.
import { computed, reactive } from 'vue';
import { FOLLOW_SYSTEM, locale, resolveLocale, setLocale, t } from '../i18n';
import { errorText, type HostEvent } from '../host/bridge';
import { nowIso, normalizeGroups, normalizeShortcuts, sortShortcuts, sortedGroups } from '../model/library';
import {
  ALL_GROUPS,
  defaultSettings,
  type AppStateData,
  type GroupRecord,
  type ShortcutInfo,
  type ShortcutRecord,
} from '../model/types';
import type { StartMenuApp, StartMenuStop } from '../model/startMenu';
import type { Dialogs } from './dialogs';
import { refreshSmallIcons } from './iconRefresh';
import { mergeStates } from '../model/merge';

export const TOAST_MS = 3200;
/** A save merges at most this many outside versions in a row, then gives up. */
const MAX_MERGES = 3;

/** What `save_app_state` answers besides null (saved). */
interface SaveAnswer {
  /** Saved, after the unreadable file found on disk was kept aside here. */
  keptAs?: string;
  /** Not saved: the file changed outside; this is the version on disk now. */
  changedOutside?: AppStateData;
}
/** A toast that offers Undo stays long enough to be read and acted on. */
export const UNDO_TOAST_MS = 10000;

export interface Deps {
  invoke<T = unknown>(cmd: string, args?: object): Promise<T>;
  onHostEvent(handler: (event: HostEvent) => void): () => void;
  dialogs: Dialogs;
  /** The web view's preferred languages and display language. */
  languages(): { preferred: readonly string[]; display: string };
  download(fileName: string, text: string): void;
  /** Where the click and key listeners go (the document in the app). */
  events: EventTarget;
}

export interface PendingImport extends ShortcutInfo {
  groupId: string;
  overwriteId?: string;
}

export interface ContextMenuState {
  open: boolean;
  x: number;
  y: number;
  type: 'shortcut' | 'group';
  /** The entry the menu was opened on; operations look it up again by id. */
  shortcut: ShortcutRecord | null;
  group: GroupRecord | null;
  /** Opened from the keyboard: the menu takes the focus. */
  fromKeyboard: boolean;
}

export interface ViewState {
  data: AppStateData;
  activeGroupId: string;
  pendingImport: PendingImport | null;
  deleteAfterImport: boolean;
  editingShortcut: ShortcutRecord | null;
  settingsOpen: boolean;
  toast: string;
  /** The toast offers Undo (the button, and Ctrl+Z while it shows). */
  toastUndo: boolean;
  isDragOver: boolean;
  contextMenu: ContextMenuState;
  systemLocale: string;
  /** True once a load has succeeded; until then nothing is saved over the stored library. */
  loaded: boolean;
  /** The host's text of a failed load, shown in a lasting banner with a retry. */
  loadError: string;
  /** The search text; while it is not empty the tiles of every group that match are shown. */
  query: string;
  /** The tile that holds the keyboard focus in the grid. */
  focusedId: string | null;
  /** The platform's file chooser is open: leaving the view then is no reason to hide. */
  chooserOpen: boolean;
  /** What this platform offers beyond the common features; off until the host says otherwise. */
  capabilities: Capabilities;
  /** Why the global hot key is not in force (taken, not possible here), or ''. */
  hotKeyProblem: string;
  /** The Start menu picker while it is open. */
  picker: PickerState | null;
}

export interface PickerState {
  /** Loading while the list request is out; failed with the host's text in `error`. */
  status: 'loading' | 'ready' | 'failed';
  error: string;
  /** In name order. */
  apps: StartMenuApp[];
  /** Why the list is not the whole menu, or null when it is. */
  stopped: StartMenuStop | null;
  /** The paths of the ticked apps. */
  selected: Set<string>;
  query: string;
  groupId: string;
  /** The chosen apps are being read and stored. */
  adding: boolean;
}

export interface Capabilities {
  runAsAdministrator: boolean;
}

/** Where an icon is drawn from, as `extract_icon_data` takes it. */
export type IconSource = Pick<ShortcutInfo, 'iconPath' | 'targetPath' | 'iconIndex'>;

export const INFO_FIELDS: (keyof ShortcutInfo)[] = [
  'name',
  'originalShortcutPath',
  'targetPath',
  'arguments',
  'workingDirectory',
  'iconPath',
  'iconIndex',
  'iconDataUrl',
  'description',
  'hotkey',
  'showCommand',
];

export function pickInfo(info: ShortcutInfo): ShortcutInfo {
  const out = {} as Record<string, unknown>;
  for (const key of INFO_FIELDS) out[key] = info[key];
  return out as unknown as ShortcutInfo;
}

export function plainCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

export function createCore(deps: Deps) {
  const state = reactive<ViewState>({
    data: { shortcuts: [], groups: [], settings: defaultSettings() },
    activeGroupId: ALL_GROUPS,
    pendingImport: null,
    deleteAfterImport: true,
    editingShortcut: null,
    settingsOpen: false,
    toast: '',
    toastUndo: false,
    isDragOver: false,
    contextMenu: { open: false, x: 0, y: 0, type: 'shortcut', shortcut: null, group: null, fromKeyboard: false },
    systemLocale: '',
    loaded: false,
    loadError: '',
    query: '',
    focusedId: null,
    chooserOpen: false,
    capabilities: { runAsAdministrator: false },
    hotKeyProblem: '',
    picker: null,
  });

  const groupsInOrder = computed(() => sortedGroups(state.data.groups));
  // Sorting doesn't depend on the filter, so a filter switch only filters.
  const sorted = computed(() => sortShortcuts(state.data.shortcuts, locale.value));

  let toastTimer: ReturnType<typeof setTimeout> | undefined;
  /**
   * The library as this view last loaded or saved it: the base of a merge with a version that
   * another machine or program put in the file meanwhile.
   */
  let base: AppStateData | null = null;
  let undoStep: (() => Promise<void>) | null = null;
  const { invoke } = deps;

  /** Shows a message; with `undo`, the toast offers to take back what it reports. */
  function notify(message: string, undo?: () => Promise<void>): void {
    state.toast = message;
    state.toastUndo = undo !== undefined;
    undoStep = undo ?? null;
    armToast();
  }

  /** Gives the toast its full time from now: longer when it offers Undo. */
  function armToast(): void {
    stopToast();
    toastTimer = setTimeout(hideToast, undoStep ? UNDO_TOAST_MS : TOAST_MS);
  }

  /**
   * While the pointer or the keyboard focus is on the toast it stays; once they leave it has
   * its full time again, so that Undo never goes from under the user.
   */
  function holdToast(hold: boolean): void {
    if (state.toast === '') return;
    if (hold) stopToast();
    else armToast();
  }

  function hideToast(): void {
    stopToast();
    state.toast = '';
    state.toastUndo = false;
    undoStep = null;
  }

  function stopToast(): void {
    if (toastTimer !== undefined) clearTimeout(toastTimer);
    toastTimer = undefined;
  }

  /** Takes back what the toast reports, once, while it shows. */
  async function undo(): Promise<void> {
    const step = undoStep;
    if (!step) return;
    hideToast();
    await step();
  }

  /**
   * The entry of the working copy with the given entry's id. Tiles, menus and forms may hold
   * an object that an edit or an import has since replaced; operations act on the current one.
   */
  function currentEntry(entry: { id: string } | null | undefined): ShortcutRecord | undefined {
    if (!entry) return undefined;
    return state.data.shortcuts.find((s) => s.id === entry.id);
  }

  function currentGroup(group: { id: string } | null | undefined): GroupRecord | undefined {
    if (!group) return undefined;
    return state.data.groups.find((g) => g.id === group.id);
  }

  function closeContextMenu(): void {
    state.contextMenu.open = false;
  }

  function takeOver(stored: AppStateData): void {
    state.data.shortcuts = normalizeShortcuts(stored.shortcuts);
    state.data.groups = normalizeGroups(stored.groups);
    state.data.settings = { ...stored.settings, language: stored.settings.language || FOLLOW_SYSTEM };
  }

  async function loadState(): Promise<boolean> {
    let stored: AppStateData;
    try {
      stored = await invoke<AppStateData>('get_app_state');
    } catch (error) {
      state.loadError = errorText(error);
      return false;
    }
    base = stored;
    takeOver(stored);
    state.deleteAfterImport = state.data.settings.autoDeleteDesktopShortcut;
    state.loaded = true;
    state.loadError = '';
    return true;
  }

  /**
   * Sends a whole state and answers the failure's text, or null once it is stored. Every
   * failure shows as a toast, unless the caller words it itself (quiet). While the stored
   * library could not be read nothing is sent, so it can't be replaced unseen.
   */
  async function sendState(whole: AppStateData, quiet = false): Promise<string | null> {
    let failure: string;
    if (!state.loaded) {
      failure = state.loadError;
    } else {
      try {
        await storeMerging(whole);
        return null;
      } catch (error) {
        failure = errorText(error);
      }
    }
    if (!quiet) notify(failure);
    return failure;
  }

  /**
   * Saves; when the file changed outside since this view last loaded or saved it, the host
   * writes nothing and answers the version on disk: both sides are merged into `whole` (the
   * working copy, or a library about to replace it) and saved again.
   */
  async function storeMerging(whole: AppStateData): Promise<void> {
    for (let attempt = 0; ; attempt += 1) {
      const sent = plainCopy(whole);
      const answer = await invoke<SaveAnswer | null>('save_app_state', { state: sent });
      if (!answer?.changedOutside) {
        base = sent;
        if (answer?.keptAs) notify(t('msg.libraryKeptAside', { path: answer.keptAs }));
        return;
      }
      adoptMerge(whole, answer.changedOutside);
      if (attempt + 1 >= MAX_MERGES) throw new Error(t('error.libraryChanging'));
    }
  }

  /** Merges the version on disk into `whole`; the version is this view's base from now on. */
  function adoptMerge(whole: AppStateData, theirs: AppStateData): void {
    const mine = plainCopy(whole);
    const merged = mergeStates(base ?? theirs, mine, theirs).state;
    base = theirs;
    if (whole === state.data) {
      const languageBefore = state.data.settings.language;
      takeOver(merged);
      if (state.data.settings.language !== languageBefore) void applyLanguage();
    } else {
      whole.shortcuts = merged.shortcuts;
      whole.groups = merged.groups;
      whole.settings = merged.settings;
    }
  }

  /**
   * The file changed outside (the host says so once it has been quiet for a moment): its
   * version is read and merged into the working copy, which is saved when it holds anything
   * the file lacks. A version that can't be read is left for the next change.
   */
  async function mergeOutsideChange(): Promise<void> {
    if (!state.loaded) return;
    let theirs: AppStateData;
    try {
      theirs = await invoke<AppStateData>('get_app_state');
    } catch {
      return;
    }
    adoptMerge(state.data, theirs);
    if (JSON.stringify(plainCopy(state.data)) !== JSON.stringify(theirs)) await saveState();
  }

  async function saveState(): Promise<boolean> {
    return (await sendState(state.data)) === null;
  }

  async function applyLanguage(): Promise<void> {
    const choice = state.data.settings.language || FOLLOW_SYSTEM;
    let tag = choice;
    if (choice === FOLLOW_SYSTEM) {
      if (state.systemLocale === '') {
        try {
          const answer = await invoke<string>('get_system_locale');
          state.systemLocale = typeof answer === 'string' ? answer : '';
        } catch {
          state.systemLocale = '';
        }
      }
      const langs = deps.languages();
      tag = state.systemLocale || langs.preferred[0] || langs.display;
    }
    const code = resolveLocale(tag);
    setLocale(code);
    try {
      await invoke('set_language', { locale: code });
    } catch {
      // The view has switched already; the host keeps its language.
    }
  }

  async function refreshShortcutIcon(entry: ShortcutRecord): Promise<boolean> {
    const url = await extractIcon(entry);
    if (url === null) return false;
    entry.iconDataUrl = url;
    entry.updatedAt = nowIso();
    return true;
  }

  /** Fetches icons one request at a time; answers whether any entry received one. */
  async function fetchMissingIcons(list: ShortcutRecord[]): Promise<boolean> {
    const missing = list.filter((s) => s.iconDataUrl === '' && (s.iconPath !== '' || s.targetPath !== ''));
    let changed = false;
    for (const entry of missing) {
      if (await refreshShortcutIcon(entry)) changed = true;
    }
    return changed;
  }

  /** An icon as a PNG data URL, or null when its source gives none. */
  async function extractIcon(entry: IconSource): Promise<string | null> {
    try {
      const url = await invoke<string>('extract_icon_data', {
        iconPath: entry.iconPath,
        targetPath: entry.targetPath,
        iconIndex: entry.iconIndex,
      });
      return typeof url === 'string' && url !== '' ? url : null;
    } catch {
      return null;
    }
  }

  /** Missing icons, then icons stored smaller than today's size; one save for both. */
  async function hydrateMissingShortcutIcons(): Promise<void> {
    const missing = await fetchMissingIcons(state.data.shortcuts);
    const refreshed = await refreshSmallIcons(state.data.shortcuts, extractIcon);
    if (missing || refreshed) await saveState();
  }

  return {
    deps,
    state,
    sortedGroups: groupsInOrder,
    sortedShortcuts: sorted,
    notify,
    stopToast,
    holdToast,
    undo,
    currentEntry,
    currentGroup,
    closeContextMenu,
    takeOver,
    loadState,
    sendState,
    saveState,
    mergeOutsideChange,
    applyLanguage,
    refreshShortcutIcon,
    extractIcon,
    fetchMissingIcons,
    hydrateMissingShortcutIcons,
  };
}

export type Core = ReturnType<typeof createCore>;
