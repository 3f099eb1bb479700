// Search as you type and the keys that work anywhere in the view: Ctrl+F and typing start a
// search, Escape closes what is open or else clears the search, Ctrl+Z takes back what the
// toast reports.
import { computed } from 'vue';
import { matchesFilter, matchesWords, queryWords, searchText } from '../model/library';
import type { ShortcutRecord } from '../model/types';
import type { Core } from './core';

/** Elements whose keys are their own: typing there is never a search. */
const EDITABLE = 'input, select, textarea, [contenteditable=""], [contenteditable="true"]';
/** Fields where Ctrl+Z takes back typing, not the last removal. */
const TEXT_ENTRY =
  'input:not([type]), input[type="text"], input[type="search"], textarea, [contenteditable=""], [contenteditable="true"]';

export function createSearch(core: Core, isDialogOpen: () => boolean) {
  const { state, closeContextMenu } = core;
  let focusField: (() => void) | undefined;

  // Lower-case texts are made once per change of the library, not once per key press.
  const texts = computed(() => {
    const map = new Map<string, string>();
    for (const entry of core.sortedShortcuts.value) map.set(entry.id, searchText(entry));
    return map;
  });

  /** The ids that match the search, or null while there is no search. */
  const matchingIds = computed<Set<string> | null>(() => {
    const words = queryWords(state.query);
    if (words.length === 0) return null;
    const ids = new Set<string>();
    for (const [id, text] of texts.value) if (matchesWords(text, words)) ids.add(id);
    return ids;
  });

  /** The tiles shown: the search's matches across all groups, or the group filter's entries. */
  const visibleShortcuts = computed<ShortcutRecord[]>(() => {
    const ids = matchingIds.value;
    const sorted = core.sortedShortcuts.value;
    if (ids) return sorted.filter((s) => ids.has(s.id));
    const active = state.activeGroupId;
    return sorted.filter((s) => matchesFilter(s, active));
  });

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

  return {
    matchingIds,
    visibleShortcuts,
    setQuery,
    clearSearch,
    registerSearchField,
    handleKeydown,
    onKeydown,
  };
}
