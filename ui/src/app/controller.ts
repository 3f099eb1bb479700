// The working copy, the view's state and every user operation. Components render this
// state and forward events here; the rules themselves live in ../model.
import { computed, reactive } from 'vue';
import { FOLLOW_SYSTEM, locale, resolveLocale, setLocale, t, type MessageKey } from '../i18n';
import { errorText, type HostEvent } from '../host/bridge';
import {
  groupLabel,
  groupNeighbour,
  newGroup,
  newUuid,
  nextGroupOrder,
  nextShortcutOrder,
  normalizeGroups,
  normalizeShortcuts,
  nowIso,
  samePath,
  shortcutNeighbour,
  sortedGroups,
  uniqueName,
  sortShortcuts,
  matchesFilter,
} from '../model/library';
import { canAutoHide, isHiddenDockedWindow, isPointerInDockTrigger } from '../model/dock';
import { exportFileName, exportText, validateImport, ImportError } from '../model/validate';
import {
  ALL_GROUPS,
  GROUP_COMMON,
  GROUP_UNGROUPED,
  defaultSettings,
  type AppStateData,
  type DeleteResult,
  type DockResult,
  type GroupRecord,
  type LaunchResult,
  type Point,
  type Rect,
  type Settings,
  type ShortcutInfo,
  type ShortcutRecord,
  type Size,
} from '../model/types';

export const TOAST_MS = 3200;
export const SNAP_MS = 900;
export const REVEAL_MS = 120;

export interface Dialogs {
  /** Modal text prompt; null when cancelled. */
  prompt(message: string, defaultText?: string): string | null;
  confirm(message: string): boolean;
}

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
  shortcut: ShortcutRecord | null;
  group: GroupRecord | null;
}

export interface ViewState {
  data: AppStateData;
  activeGroupId: string;
  pendingImport: PendingImport | null;
  deleteAfterImport: boolean;
  editingShortcut: ShortcutRecord | null;
  settingsOpen: boolean;
  toast: string;
  isDragOver: boolean;
  contextMenu: ContextMenuState;
  systemLocale: string;
  revealInFlight: boolean;
  /** True once a load has succeeded; until then nothing is saved over the stored library. */
  loaded: boolean;
  /** The host's text of a failed load, shown in a lasting banner with a retry. */
  loadError: string;
}

const INFO_FIELDS: (keyof ShortcutInfo)[] = [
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

const BUILT_IN_GROUPS = [GROUP_COMMON, GROUP_UNGROUPED];

function plainCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

export function createController(deps: Deps) {
  const state = reactive<ViewState>({
    data: { shortcuts: [], groups: [], settings: defaultSettings() },
    activeGroupId: ALL_GROUPS,
    pendingImport: null,
    deleteAfterImport: true,
    editingShortcut: null,
    settingsOpen: false,
    toast: '',
    isDragOver: false,
    contextMenu: { open: false, x: 0, y: 0, type: 'shortcut', shortcut: null, group: null },
    systemLocale: '',
    revealInFlight: false,
    loaded: false,
    loadError: '',
  });

  const groupsInOrder = computed(() => sortedGroups(state.data.groups));
  // Sorting doesn't depend on the filter, so a filter switch only filters.
  const sorted = computed(() => sortShortcuts(state.data.shortcuts, locale.value));
  const visible = computed(() => sorted.value.filter((s) => matchesFilter(s, state.activeGroupId)));

  let toastTimer: ReturnType<typeof setTimeout> | undefined;
  let snapTimer: ReturnType<typeof setInterval> | undefined;
  let revealTimer: ReturnType<typeof setInterval> | undefined;
  let endDragSubscription: (() => void) | undefined;
  let listening = false;
  let destroyed = false;
  let continued = false;
  let retrying = false;

  const { invoke, dialogs } = deps;

  // ---- toast -------------------------------------------------------------------------

  function notify(message: string): void {
    state.toast = message;
    if (toastTimer !== undefined) clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      state.toast = '';
      toastTimer = undefined;
    }, TOAST_MS);
  }

  // ---- load and save -----------------------------------------------------------------

  async function loadState(): Promise<boolean> {
    let stored: AppStateData;
    try {
      stored = await invoke<AppStateData>('get_app_state');
    } catch (error) {
      state.loadError = errorText(error);
      return false;
    }
    state.data.shortcuts = normalizeShortcuts(stored.shortcuts);
    state.data.groups = normalizeGroups(stored.groups);
    state.data.settings = { ...stored.settings, language: stored.settings.language || FOLLOW_SYSTEM };
    state.deleteAfterImport = state.data.settings.autoDeleteDesktopShortcut;
    state.loaded = true;
    state.loadError = '';
    return true;
  }

  /** Sends a whole state; a failure shows the host's text unless the caller reports it itself. */
  async function sendState(whole: AppStateData, quiet = false): Promise<string | null> {
    if (!state.loaded) return state.loadError || 'not loaded';
    try {
      await invoke('save_app_state', { state: plainCopy(whole) });
      return null;
    } catch (error) {
      const text = errorText(error);
      if (!quiet) notify(text);
      return text;
    }
  }

  async function saveState(): Promise<boolean> {
    return (await sendState(state.data)) === null;
  }

  // ---- language and icons ------------------------------------------------------------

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
    try {
      const url = await invoke<string>('extract_icon_data', {
        iconPath: entry.iconPath,
        targetPath: entry.targetPath,
        iconIndex: entry.iconIndex,
      });
      if (typeof url !== 'string' || url === '') return false;
      entry.iconDataUrl = url;
      entry.updatedAt = nowIso();
      return true;
    } catch {
      return false;
    }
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

  async function hydrateMissingShortcutIcons(): Promise<void> {
    if (await fetchMissingIcons(state.data.shortcuts)) await saveState();
  }

  // ---- start-up and tear-down --------------------------------------------------------

  function onDocumentClick(): void {
    closeContextMenu();
  }

  function onKeydown(event: Event): void {
    handleKeydown((event as KeyboardEvent).key);
  }

  async function continueStartup(): Promise<void> {
    if (continued) return;
    continued = true;
    await applyLanguage();
    void hydrateMissingShortcutIcons();
    try {
      await invoke('set_window_always_on_top', { enabled: state.data.settings.alwaysOnTop });
    } catch {
      return;
    }
    if (destroyed) return;
    deps.events.addEventListener('click', onDocumentClick);
    deps.events.addEventListener('keydown', onKeydown);
    listening = true;
    endDragSubscription = deps.onHostEvent(handleHostEvent);
    snapTimer = setInterval(() => void checkDockSnap(), SNAP_MS);
    revealTimer = setInterval(() => void checkDockReveal(), REVEAL_MS);
  }

  async function start(): Promise<void> {
    if (await loadState()) await continueStartup();
  }

  /** The banner's retry: a load that now succeeds finishes the start-up. */
  async function retryLoad(): Promise<void> {
    if (state.loaded || retrying) return;
    retrying = true;
    try {
      if (await loadState()) await continueStartup();
    } finally {
      retrying = false;
    }
  }

  function destroy(): void {
    destroyed = true;
    if (listening) {
      deps.events.removeEventListener('click', onDocumentClick);
      deps.events.removeEventListener('keydown', onKeydown);
      listening = false;
    }
    if (toastTimer !== undefined) clearTimeout(toastTimer);
    if (snapTimer !== undefined) clearInterval(snapTimer);
    if (revealTimer !== undefined) clearInterval(revealTimer);
    endDragSubscription?.();
    toastTimer = snapTimer = revealTimer = endDragSubscription = undefined;
  }

  // ---- view: context menu, title bar, window buttons --------------------------------

  function openShortcutMenu(event: MouseEvent, entry: ShortcutRecord): void {
    Object.assign(state.contextMenu, {
      open: true,
      x: event.clientX,
      y: event.clientY,
      type: 'shortcut',
      shortcut: entry,
      group: null,
    });
  }

  function openGroupMenu(event: MouseEvent, group: GroupRecord | null): void {
    Object.assign(state.contextMenu, {
      open: true,
      x: event.clientX,
      y: event.clientY,
      type: 'group',
      shortcut: null,
      group,
    });
  }

  function closeContextMenu(): void {
    state.contextMenu.open = false;
  }

  function startWindowDrag(event: MouseEvent): void {
    if (event.button !== 0) return;
    const target = event.target as Element | null;
    if (target?.closest?.('button, input, select, textarea, a')) return;
    invoke('shell.start_dragging').catch(() => undefined);
  }

  async function togglePinned(): Promise<void> {
    state.data.settings.isPinned = !state.data.settings.isPinned;
    await saveState();
  }

  async function windowCommand(cmd: string): Promise<void> {
    try {
      await invoke(cmd);
    } catch (error) {
      notify(errorText(error));
    }
  }

  const minimizeWindow = () => windowCommand('minimize_window');
  const hideToTray = () => windowCommand('hide_window_to_tray');

  async function exitApp(): Promise<void> {
    try {
      await invoke('exit_app');
    } catch {
      // Not reported.
    }
  }

  // ---- import flow -------------------------------------------------------------------

  function handleHostEvent(event: HostEvent): void {
    if (event.event !== 'drag') return;
    if (event.kind === 'over') {
      state.isDragOver = true;
      void showDockedWindow();
    } else if (event.kind === 'leave') {
      state.isDragOver = false;
    } else if (event.kind === 'drop') {
      state.isDragOver = false;
      void handleDroppedPaths(Array.isArray(event.paths) ? event.paths : []);
    }
  }

  async function handleDroppedPaths(paths: readonly string[]): Promise<void> {
    const path = paths.find((p) => typeof p === 'string' && p.toLowerCase().endsWith('.lnk'));
    if (path === undefined) {
      notify(t('msg.lnkOnly'));
      return;
    }
    await beginImport(path);
  }

  async function promptShortcutPath(): Promise<void> {
    const answer = dialogs.prompt(t('prompt.lnkPath'));
    if (answer === null || answer === '') return;
    let path = answer.trim();
    if (path.startsWith('"')) path = path.slice(1);
    if (path.endsWith('"')) path = path.slice(0, -1);
    await beginImport(path);
  }

  async function beginImport(path: string): Promise<void> {
    let info: ShortcutInfo;
    try {
      info = await invoke<ShortcutInfo>('parse_shortcut', { path });
    } catch (error) {
      notify(errorText(error));
      return;
    }
    const list = state.data.shortcuts;
    const sameOriginal = list.find((s) => samePath(s.originalShortcutPath, info.originalShortcutPath));
    const sameTarget = list.find((s) => samePath(s.targetPath, info.targetPath) && s.arguments === info.arguments);
    if (sameOriginal) {
      if (!dialogs.confirm(t('confirm.overwrite'))) return;
    } else if (sameTarget) {
      if (!dialogs.confirm(t('confirm.duplicateTarget'))) return;
    }
    const groupId = state.activeGroupId === ALL_GROUPS ? GROUP_UNGROUPED : state.activeGroupId;
    const pending: PendingImport = {
      ...pickInfo(info),
      name: uniqueName(list, info.name, sameOriginal?.id),
      groupId,
    };
    if (sameOriginal) pending.overwriteId = sameOriginal.id;
    state.pendingImport = pending;
    state.deleteAfterImport = state.data.settings.autoDeleteDesktopShortcut;
  }

  function pickInfo(info: ShortcutInfo): ShortcutInfo {
    const out = {} as Record<string, unknown>;
    for (const key of INFO_FIELDS) out[key] = info[key];
    return out as unknown as ShortcutInfo;
  }

  function formComplete(form: { name: string; targetPath: string } | null): boolean {
    return !!form && form.name.trim() !== '' && form.targetPath.trim() !== '';
  }

  async function confirmImport(): Promise<void> {
    const form = state.pendingImport;
    if (!form || !formComplete(form)) return;
    const now = nowIso();
    const existing = form.overwriteId ? state.data.shortcuts.find((s) => s.id === form.overwriteId) : undefined;
    const groupId = form.groupId || GROUP_UNGROUPED;
    const record: ShortcutRecord = {
      id: existing ? existing.id : newUuid(),
      name: form.name.trim(),
      originalShortcutPath: form.originalShortcutPath,
      targetPath: form.targetPath.trim(),
      arguments: form.arguments,
      workingDirectory: form.workingDirectory.trim(),
      iconPath: form.iconPath,
      iconIndex: form.iconIndex,
      iconDataUrl: form.iconDataUrl,
      groupId,
      isFavorite: existing ? existing.isFavorite : form.groupId === GROUP_COMMON,
      sortOrder: existing ? existing.sortOrder : nextShortcutOrder(state.data.shortcuts, groupId),
      remark: existing ? existing.remark : '',
      description: form.description,
      hotkey: form.hotkey,
      showCommand: form.showCommand,
      createdAt: existing ? existing.createdAt : now,
      updatedAt: now,
    };
    if (existing) Object.assign(existing, record);
    else {
      state.data.shortcuts.push(record);
      // Should the save fail and the user confirm again, the same entry is updated
      // instead of being appended a second time.
      form.overwriteId = record.id;
    }
    if (!(await saveState())) return;
    if (state.deleteAfterImport) {
      try {
        const result = await invoke<DeleteResult>('delete_shortcut_file', {
          path: record.originalShortcutPath,
          expectedPath: record.originalShortcutPath,
        });
        notify(result?.message || t('msg.imported'));
      } catch (error) {
        notify(t('msg.importedDeleteFailed', { error: errorText(error) }));
      }
    } else {
      notify(t('msg.imported'));
    }
    if (state.pendingImport === form) state.pendingImport = null;
  }

  function cancelImport(): void {
    state.pendingImport = null;
  }

  // ---- entry operations --------------------------------------------------------------

  async function launch(entry: ShortcutRecord): Promise<void> {
    closeContextMenu();
    let result: LaunchResult;
    try {
      result = await invoke<LaunchResult>('launch_shortcut', { shortcutId: entry.id });
    } catch (error) {
      notify(errorText(error));
      return;
    }
    notify(result?.warning || t('msg.launched'));
    if (state.data.settings.hideAfterLaunch) await hideToTray();
  }

  async function menuLaunch(): Promise<void> {
    const entry = state.contextMenu.shortcut;
    if (entry) await launch(entry);
  }

  function startEdit(entry: ShortcutRecord): void {
    state.editingShortcut = plainCopy(entry);
    closeContextMenu();
  }

  async function saveShortcutEdit(): Promise<void> {
    const copy = state.editingShortcut;
    if (!copy || !formComplete(copy)) return;
    const at = state.data.shortcuts.findIndex((s) => s.id === copy.id);
    if (at < 0) {
      state.editingShortcut = null;
      return;
    }
    const stored = state.data.shortcuts[at];
    const edited: ShortcutRecord = {
      ...plainCopy(copy),
      name: copy.name.trim(),
      targetPath: copy.targetPath.trim(),
      workingDirectory: copy.workingDirectory.trim(),
      iconPath: copy.iconPath.trim(),
      remark: copy.remark.trim(),
    };
    const iconSourceChanged = stored.iconPath !== edited.iconPath || stored.targetPath !== edited.targetPath;
    if (iconSourceChanged) edited.iconDataUrl = '';
    edited.updatedAt = nowIso();
    state.data.shortcuts[at] = edited;
    if (iconSourceChanged) await refreshShortcutIcon(state.data.shortcuts[at]);
    if (!(await saveState())) return;
    notify(t('msg.saved'));
    if (state.editingShortcut === copy) state.editingShortcut = null;
  }

  function cancelEdit(): void {
    state.editingShortcut = null;
  }

  async function removeShortcut(entry: ShortcutRecord): Promise<void> {
    closeContextMenu();
    if (!dialogs.confirm(t('confirm.remove', { name: entry.name }))) return;
    state.data.shortcuts = state.data.shortcuts.filter((s) => s.id !== entry.id);
    if (await saveState()) notify(t('msg.removed'));
  }

  async function toggleFavorite(entry: ShortcutRecord): Promise<void> {
    entry.isFavorite = !entry.isFavorite;
    entry.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  async function moveShortcut(entry: ShortcutRecord, direction: -1 | 1): Promise<void> {
    const neighbour = shortcutNeighbour(state.data.shortcuts, entry, direction);
    if (!neighbour) return;
    const order = entry.sortOrder;
    entry.sortOrder = neighbour.sortOrder;
    neighbour.sortOrder = order;
    const now = nowIso();
    entry.updatedAt = now;
    neighbour.updatedAt = now;
    if (await saveState()) closeContextMenu();
  }

  /** The answer names a group by its position in the numbered list, counted from 1. */
  function groupFromAnswer(answer: string | null, groups: GroupRecord[]): GroupRecord | undefined {
    if (answer === null) return undefined;
    const trimmed = answer.trim();
    if (!/^[0-9]+$/.test(trimmed)) return undefined;
    const n = Number(trimmed);
    return n >= 1 && n <= groups.length ? groups[n - 1] : undefined;
  }

  async function openMoveGroupPicker(entry: ShortcutRecord): Promise<void> {
    const groups = groupsInOrder.value;
    const names = groups.map((g, i) => `${i + 1}. ${groupLabel(g)}`).join('\n');
    const target = groupFromAnswer(dialogs.prompt(t('prompt.moveToGroup', { names })), groups);
    if (!target) return;
    entry.groupId = target.id;
    entry.sortOrder = nextShortcutOrder(state.data.shortcuts, target.id);
    entry.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  async function openTarget(entry: ShortcutRecord): Promise<void> {
    try {
      await invoke('open_target_folder', { shortcutId: entry.id });
    } catch (error) {
      notify(errorText(error));
    }
    closeContextMenu();
  }

  async function reparse(entry: ShortcutRecord): Promise<void> {
    try {
      const info = await invoke<ShortcutInfo>('parse_shortcut', { path: entry.originalShortcutPath });
      Object.assign(entry, pickInfo(info), { updatedAt: nowIso() });
      if (await saveState()) notify(t('msg.reparsed'));
    } catch (error) {
      notify(errorText(error));
    }
    closeContextMenu();
  }

  // ---- groups ------------------------------------------------------------------------

  function selectGroup(id: string): void {
    state.activeGroupId = id;
  }

  async function createGroup(): Promise<void> {
    closeContextMenu();
    const answer = dialogs.prompt(t('prompt.groupName'));
    if (answer === null || answer.trim() === '') return;
    state.data.groups.push(newGroup(answer.trim(), newUuid(), nextGroupOrder(state.data.groups)));
    await saveState();
  }

  async function renameGroup(group: GroupRecord | null): Promise<void> {
    if (!group) return;
    const answer = dialogs.prompt(t('prompt.newGroupName'), groupLabel(group));
    if (answer === null || answer.trim() === '') return;
    group.name = answer.trim();
    group.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  async function deleteGroup(group: GroupRecord | null): Promise<void> {
    if (!group || BUILT_IN_GROUPS.includes(group.id)) {
      notify(t('msg.defaultGroupLocked'));
      closeContextMenu();
      return;
    }
    const message = t('confirm.deleteGroup', { name: groupLabel(group), ungrouped: t('group.ungrouped') });
    if (!dialogs.confirm(message)) return;
    const now = nowIso();
    for (const entry of state.data.shortcuts) {
      if (entry.groupId === group.id) {
        entry.groupId = GROUP_UNGROUPED;
        entry.updatedAt = now;
      }
    }
    state.data.groups = state.data.groups.filter((g) => g !== group && g.id !== group.id);
    if (state.activeGroupId === group.id) state.activeGroupId = GROUP_UNGROUPED;
    if (await saveState()) closeContextMenu();
  }

  async function moveGroup(group: GroupRecord | null, direction: -1 | 1): Promise<void> {
    if (!group) return;
    const neighbour = groupNeighbour(state.data.groups, group, direction);
    if (!neighbour) return;
    const order = group.sortOrder;
    group.sortOrder = neighbour.sortOrder;
    neighbour.sortOrder = order;
    const now = nowIso();
    group.updatedAt = now;
    neighbour.updatedAt = now;
    if (await saveState()) closeContextMenu();
  }

  // ---- settings and data -------------------------------------------------------------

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
    await applyLanguage();
    state.settingsOpen = false;
    notify(t('msg.settingsSaved'));
  }

  function exportConfig(): void {
    deps.download(exportFileName(nowIso()), exportText(state.data));
  }

  /** Builds the imported library aside and takes it over only once it is stored. */
  async function importConfig(text: string): Promise<void> {
    try {
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        throw new ImportError(t('error.invalidJson'));
      }
      const file = validateImport(parsed);
      const next: AppStateData = {
        shortcuts: normalizeShortcuts(file.shortcuts),
        groups: normalizeGroups(file.groups),
        settings: { ...plainCopy(state.data.settings), ...file.settings } as Settings,
      };
      await fetchMissingIcons(next.shortcuts);
      const failure = await sendState(next, true);
      if (failure !== null) throw new ImportError(failure);
      state.data.shortcuts = next.shortcuts;
      state.data.groups = next.groups;
      state.data.settings = next.settings;
    } catch (error) {
      notify(t('msg.importFailed', { error: errorText(error) }));
      return;
    }
    await applyLanguage();
    notify(t('msg.configImported'));
  }

  async function clearData(): Promise<void> {
    if (!dialogs.confirm(t('confirm.clear'))) return;
    state.data.shortcuts = [];
    state.data.groups = normalizeGroups([]);
    state.data.settings = defaultSettings();
    state.activeGroupId = ALL_GROUPS;
    // Stored first, so a window or start-up failure can't leave the library uncleared.
    if (!(await saveState())) return;
    try {
      await invoke('set_window_always_on_top', { enabled: state.data.settings.alwaysOnTop });
      await invoke('set_launch_at_startup', { enabled: state.data.settings.launchAtStartup });
    } catch (error) {
      notify(errorText(error));
      return;
    }
    await applyLanguage();
    notify(t('msg.cleared'));
  }

  function handleKeydown(key: string): void {
    if (key !== 'Escape') return;
    state.pendingImport = null;
    state.editingShortcut = null;
    state.settingsOpen = false;
    closeContextMenu();
  }

  // ---- dock controller ---------------------------------------------------------------

  async function checkDockSnap(): Promise<void> {
    const s = state.data.settings;
    if (s.isPinned || !s.autoHideWhenDocked) return;
    try {
      const answer = await invoke<DockResult>('snap_window_if_near_edge');
      if (answer?.docked && answer.position !== state.data.settings.dockPosition) {
        state.data.settings.dockPosition = answer.position;
        await saveState();
      }
    } catch {
      // Docking is best effort; the next check tries again.
    }
  }

  async function showDockedWindow(): Promise<void> {
    if (!canAutoHide(state.data.settings)) return;
    await invoke('show_docked_window', { position: state.data.settings.dockPosition }).catch(() => undefined);
  }

  async function hideDockedWindowNow(): Promise<void> {
    if (!canAutoHide(state.data.settings)) return;
    await invoke('hide_docked_window', { position: state.data.settings.dockPosition }).catch(() => undefined);
  }

  async function checkDockReveal(): Promise<void> {
    if (!canAutoHide(state.data.settings) || state.revealInFlight) return;
    state.revealInFlight = true;
    try {
      const [pointer, monitor, at, size] = await Promise.all([
        invoke<Point>('shell.cursor_position'),
        invoke<Rect | null>('shell.current_monitor'),
        invoke<Point>('shell.outer_position'),
        invoke<Size>('shell.outer_size'),
      ]);
      const position = state.data.settings.dockPosition;
      if (!monitor || !isHiddenDockedWindow(position, at, size, monitor)) return;
      if (isPointerInDockTrigger(position, pointer, at, size, monitor)) await showDockedWindow();
    } catch {
      // Ignored; the next tick asks again.
    } finally {
      state.revealInFlight = false;
    }
  }

  function tr(key: MessageKey, params?: Record<string, string | number>): string {
    return t(key, params);
  }

  return {
    state,
    sortedGroups: groupsInOrder,
    sortedShortcuts: sorted,
    visibleShortcuts: visible,
    t: tr,
    notify,
    loadState,
    saveState,
    applyLanguage,
    refreshShortcutIcon,
    hydrateMissingShortcutIcons,
    start,
    retryLoad,
    destroy,
    openShortcutMenu,
    openGroupMenu,
    closeContextMenu,
    startWindowDrag,
    togglePinned,
    minimizeWindow,
    hideToTray,
    exitApp,
    handleHostEvent,
    handleDroppedPaths,
    promptShortcutPath,
    beginImport,
    confirmImport,
    cancelImport,
    formComplete,
    launch,
    menuLaunch,
    startEdit,
    saveShortcutEdit,
    cancelEdit,
    removeShortcut,
    toggleFavorite,
    moveShortcut,
    openMoveGroupPicker,
    openTarget,
    reparse,
    selectGroup,
    createGroup,
    renameGroup,
    deleteGroup,
    moveGroup,
    openSettings,
    closeSettings,
    saveSettings,
    exportConfig,
    importConfig,
    clearData,
    handleKeydown,
    checkDockSnap,
    checkDockReveal,
    showDockedWindow,
    hideDockedWindowNow,
  };
}

export type Controller = ReturnType<typeof createController>;
