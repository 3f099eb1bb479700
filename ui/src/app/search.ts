// Search as you type and the keys that work anywhere in the view: Ctrl+F and typing start a
// search, Escape closes what is open or else clears the search, Ctrl+Z takes back what the
// toast reports. The matches are ranked (../model/match), and what the user launches often
// comes first within its band (../model/usage).
import { computed, shallowRef } from 'vue';
import { matchesFilter } from '../model/library';
import { rankItems } from '../model/match';
import { entryTexts } from '../model/search';
import type { ShortcutRecord } from '../model/types';
import { frecency, NO_USAGE, readUsage, usageBoost, type Usage } from '../model/usage';
import type { Core } from './core';

/** Elements whose keys are their own: typing there is never a search. */
const EDITABLE = 'input, select, textarea, [contenteditable=""], [contenteditable="true"]';
/** Fields where Ctrl+Z takes back typing, not the last removal. */
const TEXT_ENTRY =
  'input:not([type]), input[type="text"], input[type="search"], textarea, [contenteditable=""], [contenteditable="true"]';

export function createSearch(core: Core, isDialogOpen: () => boolean) {
  const { state, closeContextMenu } = core;
  let focusField: (() => void) | undefined;

  // The texts made ready for matching once per change of the library, not once per key press.
  const texts = computed(() => {
    const map = new Map<string, ReturnType<typeof entryTexts>>();
    for (const entry of core.sortedShortcuts.value) map.set(entry.id, entryTexts(entry));
    return map;
  });

  /** The recent launches of each entry, as the host keeps them. */
  const usage = shallowRef<Usage>(NO_USAGE);

  /** The search's matches across all groups, best first; null while there is no search. */
  const ranked = computed<ShortcutRecord[] | null>(() => {
    if (state.query.trim() === '') return null;
    const now = Date.now();
    const known = texts.value;
    const used = usage.value;
    return rankItems(
      core.sortedShortcuts.value,
      state.query,
      (entry) => known.get(entry.id) ?? entryTexts(entry),
      (entry) => (used.size === 0 ? 0 : usageBoost(frecency(used.get(entry.id), now))),
    );
  });

  /** The ids that match the search, or null while there is no search. */
  const matchingIds = computed<Set<string> | null>(() => {
    const list = ranked.value;
    return list ? new Set(list.map((s) => s.id)) : null;
  });

  /** The tiles shown: the search's matches, best first, or the group filter's entries. */
  const visibleShortcuts = computed<ShortcutRecord[]>(() => {
    const list = ranked.value;
    if (list) return list;
    const active = state.activeGroupId;
    return core.sortedShortcuts.value.filter((s) => matchesFilter(s, active));
  });

  /** What Enter in the search field launches: the first match. */
  const defaultResult = computed<ShortcutRecord | null>(() => ranked.value?.[0] ?? null);

  /** Asks the host for the launches it recorded; without an answer the ranking goes without. */
  async function loadUsage(): Promise<void> {
    try {
      usage.value = readUsage(await core.deps.invoke('get_usage'));
    } catch {
      usage.value = NO_USAGE;
    }
  }

  /** The host records every launch itself; the view counts it at once, without asking again. */
  function noteLaunch(id: string): void {
    const next = new Map(usage.value);
    next.set(id, [...(next.get(id) ?? []), Date.now()]);
    usage.value = next;
  }

  function setQuery(text: string): void {
    state.query = text;
  }

  function clearSearch(): void {
    state.query = '';
  }

  /** The search field registers how it takes the focus. */
  function registerSearchField(focus: () => void): () => void {
    focusField = focus;
    return () => {
      if (focusField === focus) focusField = undefined;
    };
  }

  function formOpen(): boolean {
    return state.pendingImport !== null || state.editingShortcut !== null || state.settingsOpen || state.picker !== null;
  }

  function closeEverything(): boolean {
    const open = formOpen() || state.contextMenu.open;
    state.pendingImport = null;
    state.editingShortcut = null;
    state.settingsOpen = false;
    state.picker = null;
    closeContextMenu();
    return open;
  }

  /** Escape (and only Escape) when the event carries no more than its key. */
  function handleKeydown(key: string): void {
    if (key !== 'Escape') return;
    if (!closeEverything() && state.query !== '') clearSearch();
  }

  function onKeydown(event: KeyboardEvent): void {
    if (event.defaultPrevented || isDialogOpen()) return;
    if (event.key === 'Escape') {
      handleKeydown('Escape');
      return;
    }
    const target = event.target as Element | null;
    const command = (event.ctrlKey || event.metaKey) && !event.altKey;
    if (command && !event.shiftKey && event.key.toLowerCase() === 'z' && state.toastUndo && !target?.closest?.(TEXT_ENTRY)) {
      event.preventDefault();
      void core.undo();
      return;
    }
    if (formOpen()) return;
    const editable = !!target?.closest?.(EDITABLE);
    if (command && event.key.toLowerCase() === 'f') {
      event.preventDefault();
      closeContextMenu();
      focusField?.();
      return;
    }
    const printable = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
    if (printable && !editable && event.key !== ' ' && focusField) {
      // Typing anywhere starts a search with that character.
      event.preventDefault();
      closeContextMenu();
      state.query += event.key;
      focusField();
    }
  }

  /** The window came up from the global hot key: the search takes the keys, ready to replace. */
  function summoned(): void {
    if (formOpen()) return;
    closeContextMenu();
    focusField?.();
  }

  return {
    matchingIds,
    visibleShortcuts,
    defaultResult,
    loadUsage,
    noteLaunch,
    summoned,
    setQuery,
    clearSearch,
    registerSearchField,
    handleKeydown,
    onKeydown,
  };
}
