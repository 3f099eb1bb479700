// From a dropped, chosen or typed .lnk or .url file to a stored entry: duplicate questions, the
// import form, the save, and the removal of the desktop shortcut when asked.
import { t } from '../i18n';
import { errorText, type HostEvent } from '../host/bridge';
import { newUuid, nextShortcutOrder, nowIso, samePath, uniqueName } from '../model/library';
import {
  ALL_GROUPS,
  GROUP_COMMON,
  GROUP_UNGROUPED,
  type DeleteResult,
  type ShortcutInfo,
  type ShortcutRecord,
} from '../model/types';
import { pickInfo, type Core, type PendingImport } from './core';

/** Windows shortcuts and Internet shortcuts, told apart by the host. */
export function isShortcutFile(path: string): boolean {
  const lower = path.toLowerCase();
  return lower.endsWith('.lnk') || lower.endsWith('.url');
}

export function formComplete(form: { name: string; targetPath: string } | null): boolean {
  return !!form && form.name.trim() !== '' && form.targetPath.trim() !== '';
}

/** A typed path without its outer white space and one pair of enclosing quotes. */
export function cleanTypedPath(answer: string): string {
  let path = answer.trim();
  if (path.startsWith('"')) path = path.slice(1);
  if (path.endsWith('"')) path = path.slice(0, -1);
  return path;
}

export function createImportFlow(core: Core, onDragOver: () => void) {
  const { state, deps, notify, saveState } = core;
  const { invoke, dialogs } = deps;

  function handleHostEvent(event: HostEvent): void {
    if (event.event !== 'drag') return;
    if (event.kind === 'over') {
      state.isDragOver = true;
      onDragOver();
    } else if (event.kind === 'leave') {
      state.isDragOver = false;
    } else if (event.kind === 'drop') {
      state.isDragOver = false;
      void handleDroppedPaths(Array.isArray(event.paths) ? event.paths : []);
    }
  }

  async function handleDroppedPaths(paths: readonly string[]): Promise<void> {
    const path = paths.find((p) => typeof p === 'string' && isShortcutFile(p));
    if (path === undefined) {
      notify(t('msg.lnkOnly'));
      return;
    }
    await beginImport(path);
  }

  /**
   * "Add shortcut": the platform's file chooser, limited to shortcuts (its own name field takes
   * a typed path too). Where the shell has no chooser, the path is typed into the app's prompt.
   */
  async function promptShortcutPath(): Promise<void> {
    // undefined: this shell has no chooser; null or empty: the user chose nothing.
    let chosen: string | null | undefined;
    state.chooserOpen = true;
    try {
      chosen = await invoke<string | null>('shell.choose_shortcut_file', {
        title: t('chooser.title'),
        filterName: t('chooser.filter'),
      });
    } catch {
      chosen = undefined;
    } finally {
      state.chooserOpen = false;
    }
    if (chosen === undefined) {
      await typeShortcutPath();
      return;
    }
    if (typeof chosen === 'string' && chosen !== '') await beginImport(chosen);
  }

  async function typeShortcutPath(): Promise<void> {
    const answer = await dialogs.prompt(t('prompt.lnkPath'));
    if (answer === null || answer === '') return;
    await beginImport(cleanTypedPath(answer));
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
      if (!(await dialogs.confirm(t('confirm.overwrite')))) return;
    } else if (sameTarget) {
      if (!(await dialogs.confirm(t('confirm.duplicateTarget')))) return;
    }
    const groupId = state.activeGroupId === ALL_GROUPS ? GROUP_UNGROUPED : state.activeGroupId;
    const pending: PendingImport = {
      ...pickInfo(info),
      name: uniqueName(state.data.shortcuts, info.name, sameOriginal?.id),
      groupId,
    };
    if (sameOriginal) pending.overwriteId = sameOriginal.id;
    state.pendingImport = pending;
    state.deleteAfterImport = state.data.settings.autoDeleteDesktopShortcut;
  }

  async function confirmImport(): Promise<void> {
    const form = state.pendingImport;
    if (!form || !formComplete(form)) return;
    const now = nowIso();
    const existing = form.overwriteId ? core.currentEntry({ id: form.overwriteId }) : undefined;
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

  return {
    handleHostEvent,
    handleDroppedPaths,
    promptShortcutPath,
    typeShortcutPath,
    beginImport,
    confirmImport,
    cancelImport,
    formComplete,
  };
}
