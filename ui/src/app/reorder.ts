// Drag to reorder: a tile dropped on another place in the visible list, a tab on another
// place in the group bar. The orders follow the rules of Move up/down; one save per drop.
import { reorder } from '../model/library';
import type { Core } from './core';
import type { ShortcutRecord } from '../model/types';

export function createReorder(core: Core, visible: () => readonly ShortcutRecord[]) {
  const { state, saveState } = core;

  /** Puts the tile of `fromId` at the place of `toId`; answers whether anything changed. */
  async function dropShortcut(fromId: string, toId: string): Promise<boolean> {
    // Search results mix every group; their order is no list to arrange.
    if (state.query.trim() !== '') return false;
    const list = visible();
    const from = list.findIndex((s) => s.id === fromId);
    const to = list.findIndex((s) => s.id === toId);
    if (reorder(list, from, to).length === 0) return false;
    await saveState();
    return true;
  }

  async function dropGroup(fromId: string, toId: string): Promise<boolean> {
    const list = core.sortedGroups.value;
    const from = list.findIndex((g) => g.id === fromId);
    const to = list.findIndex((g) => g.id === toId);
    if (reorder(list, from, to).length === 0) return false;
    await saveState();
    return true;
  }

  return { dropShortcut, dropGroup };
}
