// From a dropped, chosen or typed .lnk or .url file to a stored entry: duplicate questions, the
// import form, the save, and the removal of the desktop shortcut when asked. Several shortcuts
// picked at once go the same way without the form, with one save.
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
import { downloadHost, shownFileName } from '../model/origin';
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

/** The entries a reading repeats: the same shortcut file, and another with the same target and arguments. */
export function findDuplicates(
  list: readonly ShortcutRecord[],
  info: ShortcutInfo,
): { sameOriginal?: ShortcutRecord; sameTarget?: ShortcutRecord } {
  return {
    sameOriginal: list.find((s) => samePath(s.originalShortcutPath, info.originalShortcutPath)),
    sameTarget: list.find((s) => samePath(s.targetPath, info.targetPath) && s.arguments === info.arguments),
  };
}

/**
 * The host's reading of a shortcut file. downloadedFrom: the file carries the mark of a download,
 * with the address it came from ('' when unknown); never stored.
 */
type ShortcutReading = ShortcutInfo & { downloadedFrom?: string };

/** The question before importing a downloaded shortcut: its file's name and the host it came from. */
export function downloadedQuestion(path: string, address: string): string {
  const name = shownFileName(path);
  const host = downloadHost(address);
  return host === '' ? t('confirm.downloadedUnknown', { name }) : t('confirm.downloaded', { name, source: host });
}

/** A reading ready to be stored: its name made unique, and the entry it replaces if any. */
type Reading = Omit<PendingImport, 'groupId'>;

export interface BatchResult {
  added: number;
  failed: number;
  /** The text of the first app that could not be read, '' when none failed. */
  firstError: string;
  /** False when the save failed (its text has shown); the entries are in the working copy. */
  saved: boolean;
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

  /**
   * Reads a shortcut and settles what it repeats, asking at most one question. Answers the
   * reading with the name it gets and the entry it overwrites, the host's text when it could
   * not be read, or null when the user declined the question.
   */
  async function readForImport(path: string): Promise<Reading | { error: string } | null> {
    let info: ShortcutReading;
    try {
      info = await invoke<ShortcutReading>('parse_shortcut', { path });
    } catch (error) {
      return { error: errorText(error) };
    }
    // Asked first, as the system asks before opening such a file: the rest concerns only a
    // shortcut the user wants.
    if (typeof info.downloadedFrom === 'string') {
      const question = downloadedQuestion(info.originalShortcutPath || path, info.downloadedFrom);
      if (!(await dialogs.confirm(question, t('import.confirm')))) return null;
    }
    const { sameOriginal, sameTarget } = findDuplicates(state.data.shortcuts, info);
    if (sameOriginal) {
      if (!(await dialogs.confirm(t('confirm.overwrite')))) return null;
    } else if (sameTarget) {
      if (!(await dialogs.confirm(t('confirm.duplicateTarget')))) return null;
    }
    const reading: Reading = { ...pickInfo(info), name: uniqueName(state.data.shortcuts, info.name, sameOriginal?.id) };
    if (sameOriginal) reading.overwriteId = sameOriginal.id;
    return reading;
  }

  /** The group a new import starts in: the filter's group, or Ungrouped under All. */
  function startGroup(): string {
    return state.activeGroupId === ALL_GROUPS ? GROUP_UNGROUPED : state.activeGroupId;
  }

  async function beginImport(path: string): Promise<void> {
    const reading = await readForImport(path);
    if (reading === null) return;
    if ('error' in reading) {
      notify(reading.error);
      return;
    }
    state.pendingImport = { ...reading, groupId: startGroup() };
    state.deleteAfterImport = state.data.settings.autoDeleteDesktopShortcut;
  }

  /**
   * Builds the entry for a confirmed import and puts it into the working copy: in place of the
   * entry it overwrites when that still exists, else at the end.
   */
  function storeImport(form: PendingImport, now: string): ShortcutRecord {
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
    else state.data.shortcuts.push(record);
    return record;
  }

  async function confirmImport(): Promise<void> {
    const form = state.pendingImport;
    if (!form || !formComplete(form)) return;
    const record = storeImport(form, nowIso());
    // Should the save fail and the user confirm again, the same entry is updated instead of
    // being appended a second time.
    form.overwriteId = record.id;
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

  /**
   * Adds several shortcuts at once into one group, one after the other in the given order and
   * by the rules of a single import, without a form and without touching the shortcut files;
   * one save for all of them. Answers how many were stored and how many could not be read.
   */
  async function importPaths(paths: readonly string[], groupId: string): Promise<BatchResult> {
    const result: BatchResult = { added: 0, failed: 0, firstError: '', saved: true };
    const now = nowIso();
    for (const path of paths) {
      const reading = await readForImport(path);
      if (reading === null) continue;
      if ('error' in reading || !formComplete(reading)) {
        result.failed++;
        if (result.failed === 1) result.firstError = 'error' in reading ? reading.error : t('msg.notAddable');
        continue;
      }
      storeImport({ ...reading, groupId }, now);
      result.added++;
    }
    if (result.added > 0) result.saved = await saveState();
    return result;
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
    importPaths,
    startGroup,
    cancelImport,
    formComplete,
  };
}
