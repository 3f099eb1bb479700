// Operations on one stored entry: launch, edit, favorite, move, move to a group, open the
// location, reload from its .lnk file, remove. Each acts on the entry as it is in the working
// copy now, found by id: a tile or a menu may still hold an object that an edit or an import
// has replaced since.
import { t } from '../i18n';
import { errorText } from '../host/bridge';
import { groupLabel, nextShortcutOrder, nowIso, shortcutNeighbour } from '../model/library';
import { MAX_ALLOWED_SCHEMES, type LaunchResult, type ShortcutInfo, type ShortcutRecord } from '../model/types';
import type { Consent } from './dialogs';
import { pickInfo, plainCopy, type Core } from './core';
import { formComplete } from './importFlow';

export function createEntries(
  core: Core,
  hideToTray: () => Promise<void>,
  /** The tiles shown, in their order: a removed tile hands the keyboard focus to its neighbour. */
  shown: () => readonly ShortcutRecord[],
  /** A launch went through: the host has recorded it, and the search's ranking counts it. */
  launched: (id: string) => void = () => undefined,
) {
  const { state, deps, notify, saveState, closeContextMenu, currentEntry } = core;
  const { invoke, dialogs } = deps;

  /**
   * Starts the entry. An address whose scheme the user has not allowed yet starts nothing:
   * the host names the scheme and its program, the user is asked, and on Open the launch goes
   * again with the scheme allowed for it alone (allowScheme), after the box "Always allow"
   * stored it in the settings when ticked.
   */
  async function start(
    command: 'launch_shortcut' | 'launch_shortcut_as_admin',
    entry: ShortcutRecord,
    allowScheme = '',
  ): Promise<void> {
    closeContextMenu();
    let result: LaunchResult;
    try {
      const args = command === 'launch_shortcut' ? { shortcutId: entry.id, allowScheme } : { shortcutId: entry.id };
      result = await invoke<LaunchResult>(command, args);
    } catch (error) {
      notify(errorText(error));
      return;
    }
    const scheme = result?.consentScheme;
    if (scheme && allowScheme === '') {
      const answer = await askToOpen(entry, scheme, result.handler ?? '');
      if (answer === null) return;
      if (answer === 'always') await allowForGood(scheme);
      return start(command, entry, scheme);
    }
    // Declined at the system's elevation prompt: the user chose so, nothing to report.
    if (result && result.launched === false) return;
    launched(entry.id);
    notify(result?.warning || t('msg.launched'));
    if (state.data.settings.hideAfterLaunch) await hideToTray();
  }

  function askToOpen(entry: ShortcutRecord, scheme: string, handler: string): Promise<Consent> {
    const name = currentEntry(entry)?.name ?? entry.name;
    const message = handler
      ? t('consent.question', { name, scheme, handler })
      : t('consent.questionNoHandler', { name, scheme });
    return dialogs.consent(message, t('consent.always', { scheme }));
  }

  /** Kept in the settings, so later launches open links of this scheme without asking. */
  async function allowForGood(scheme: string): Promise<void> {
    const settings = state.data.settings;
    const allowed = settings.allowedSchemes ?? [];
    if (allowed.includes(scheme) || allowed.length >= MAX_ALLOWED_SCHEMES) return;
    settings.allowedSchemes = [...allowed, scheme];
    await saveState();
  }

  function launch(entry: ShortcutRecord): Promise<void> {
    return start('launch_shortcut', entry);
  }

  /** Runs the entry as administrator where the system has that; elsewhere nothing happens. */
  async function launchAsAdministrator(entry: ShortcutRecord): Promise<void> {
    if (state.capabilities.runAsAdministrator) await start('launch_shortcut_as_admin', entry);
  }

  async function menuLaunch(): Promise<void> {
    const entry = state.contextMenu.shortcut;
    if (entry) await launch(entry);
  }

  async function menuLaunchAsAdministrator(): Promise<void> {
    const entry = state.contextMenu.shortcut;
    if (entry) await launchAsAdministrator(entry);
  }

  function startEdit(entry: ShortcutRecord): void {
    const current = currentEntry(entry);
    closeContextMenu();
    if (current) state.editingShortcut = plainCopy(current);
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
    if (iconSourceChanged) await refreshIconOf(edited.id);
    if (!(await saveState())) return;
    notify(t('msg.saved'));
    if (state.editingShortcut === copy) state.editingShortcut = null;
  }

  async function refreshIconOf(id: string): Promise<void> {
    const entry = currentEntry({ id });
    if (entry) await core.refreshShortcutIcon(entry);
  }

  function cancelEdit(): void {
    state.editingShortcut = null;
  }

  async function removeShortcut(entry: ShortcutRecord): Promise<void> {
    closeContextMenu();
    const current = currentEntry(entry);
    if (!current) return;
    if (!(await dialogs.confirm(t('confirm.remove', { name: current.name })))) return;
    const at = state.data.shortcuts.findIndex((s) => s.id === current.id);
    if (at < 0) return;
    const removed = plainCopy(state.data.shortcuts[at]);
    const list = shown();
    const place = list.findIndex((s) => s.id === removed.id);
    if (place >= 0) state.focusedId = (list[place + 1] ?? list[place - 1])?.id ?? null;
    else if (state.focusedId === removed.id) state.focusedId = null;
    state.data.shortcuts = state.data.shortcuts.filter((s) => s.id !== removed.id);
    if (await saveState()) notify(t('msg.removed', { name: removed.name }), () => restoreShortcut(removed, at));
  }

  /** Puts a removed entry back as it was, at its place in the list, unless it is back already. */
  async function restoreShortcut(removed: ShortcutRecord, at: number): Promise<void> {
    if (currentEntry(removed)) return;
    const list = [...state.data.shortcuts];
    list.splice(Math.min(at, list.length), 0, plainCopy(removed));
    state.data.shortcuts = list;
    if (await saveState()) notify(t('msg.restored'));
  }

  async function toggleFavorite(entry: ShortcutRecord): Promise<void> {
    const current = currentEntry(entry);
    if (!current) return closeContextMenu();
    current.isFavorite = !current.isFavorite;
    current.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  async function moveShortcut(entry: ShortcutRecord, direction: -1 | 1): Promise<void> {
    const current = currentEntry(entry);
    if (!current) return closeContextMenu();
    const neighbour = shortcutNeighbour(state.data.shortcuts, current, direction);
    if (!neighbour) return;
    [current.sortOrder, neighbour.sortOrder] = [neighbour.sortOrder, current.sortOrder];
    current.updatedAt = neighbour.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  /** Puts the entry last in a group: the menu's "Move to group" list names the groups. */
  async function moveToGroup(entry: ShortcutRecord, groupId: string): Promise<void> {
    closeContextMenu();
    const current = currentEntry(entry);
    const target = core.currentGroup({ id: groupId });
    if (!current || !target) return;
    current.groupId = target.id;
    current.sortOrder = nextShortcutOrder(state.data.shortcuts, target.id);
    current.updatedAt = nowIso();
    await saveState();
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
    const before = currentEntry(entry);
    if (!before) return closeContextMenu();
    try {
      const info = await invoke<ShortcutInfo>('parse_shortcut', { path: before.originalShortcutPath });
      const current = currentEntry(entry);
      if (current) {
        Object.assign(current, pickInfo(info), { updatedAt: nowIso() });
        if (await saveState()) notify(t('msg.reparsed'));
      }
    } catch (error) {
      notify(errorText(error));
    }
    closeContextMenu();
  }

  /**
   * The command a desktop entry runs, as its file says it, for the edit form to show as text;
   * failed with the host's reason (an entry the desktop would not trust says so).
   */
  async function desktopEntryCommand(path: string): Promise<{ text: string; failed: boolean }> {
    try {
      const command = await invoke<unknown>('desktop_entry_command', { path });
      return { text: typeof command === 'string' ? command : '', failed: false };
    } catch (error) {
      return { text: errorText(error), failed: true };
    }
  }

  return {
    launch,
    launchAsAdministrator,
    menuLaunch,
    desktopEntryCommand,
    menuLaunchAsAdministrator,
    startEdit,
    saveShortcutEdit,
    cancelEdit,
    removeShortcut,
    toggleFavorite,
    moveShortcut,
    moveToGroup,
    openTarget,
    reparse,
  };
}
