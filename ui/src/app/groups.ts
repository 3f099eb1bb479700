// Groups: the filter, and creating, renaming, deleting and moving groups.
import { t } from '../i18n';
import { groupLabel, groupNeighbour, newGroup, newUuid, nextGroupOrder, nowIso } from '../model/library';
import { GROUP_COMMON, GROUP_UNGROUPED, type GroupRecord } from '../model/types';
import { plainCopy, type Core } from './core';

const BUILT_IN_GROUPS = [GROUP_COMMON, GROUP_UNGROUPED];

export function createGroups(core: Core) {
  const { state, deps, notify, saveState, closeContextMenu, currentGroup } = core;
  const { dialogs } = deps;

  function selectGroup(id: string): void {
    state.activeGroupId = id;
  }

  async function createGroup(): Promise<void> {
    closeContextMenu();
    const answer = await dialogs.prompt(t('prompt.groupName'));
    if (answer === null || answer.trim() === '') return;
    state.data.groups.push(newGroup(answer.trim(), newUuid(), nextGroupOrder(state.data.groups)));
    await saveState();
  }

  async function renameGroup(group: GroupRecord | null): Promise<void> {
    // The menu goes before the question it asks, whatever the answer.
    closeContextMenu();
    const before = currentGroup(group);
    if (!before) return;
    const answer = await dialogs.prompt(t('prompt.newGroupName'), groupLabel(before));
    const current = currentGroup(group);
    if (answer === null || answer.trim() === '' || !current) return;
    current.name = answer.trim();
    current.updatedAt = nowIso();
    await saveState();
  }

  async function deleteGroup(group: GroupRecord | null): Promise<void> {
    closeContextMenu();
    const before = currentGroup(group);
    if (!before || BUILT_IN_GROUPS.includes(before.id)) {
      notify(t('msg.defaultGroupLocked'));
      return;
    }
    const message = t('confirm.deleteGroup', { name: groupLabel(before), ungrouped: t('group.ungrouped') });
    if (!(await dialogs.confirm(message))) return;
    const id = before.id;
    const at = state.data.groups.findIndex((g) => g.id === id);
    const removed = plainCopy(state.data.groups[at]);
    const wasShown = state.activeGroupId === id;
    const moved = new Map<string, string>();
    const now = nowIso();
    for (const entry of state.data.shortcuts) {
      if (entry.groupId === id) {
        moved.set(entry.id, entry.updatedAt);
        entry.groupId = GROUP_UNGROUPED;
        entry.updatedAt = now;
      }
    }
    state.data.groups = state.data.groups.filter((g) => g.id !== id);
    if (wasShown) state.activeGroupId = GROUP_UNGROUPED;
    if (!(await saveState())) return;
    notify(t('msg.groupDeleted', { name: groupLabel(removed) }), async () => {
      if (currentGroup(removed)) return;
      const groups = [...state.data.groups];
      groups.splice(Math.min(at, groups.length), 0, plainCopy(removed));
      state.data.groups = groups;
      // Only the entries the deletion moved, and only while they are still where it put them.
      for (const entry of state.data.shortcuts) {
        const updatedAt = moved.get(entry.id);
        if (updatedAt !== undefined && entry.groupId === GROUP_UNGROUPED && entry.updatedAt === now) {
          entry.groupId = id;
          entry.updatedAt = updatedAt;
        }
      }
      if (wasShown && state.activeGroupId === GROUP_UNGROUPED) state.activeGroupId = id;
      if (await saveState()) notify(t('msg.restored'));
    });
  }

  async function moveGroup(group: GroupRecord | null, direction: -1 | 1): Promise<void> {
    const current = currentGroup(group);
    if (!current) return;
    const neighbour = groupNeighbour(state.data.groups, current, direction);
    if (!neighbour) return;
    [current.sortOrder, neighbour.sortOrder] = [neighbour.sortOrder, current.sortOrder];
    current.updatedAt = neighbour.updatedAt = nowIso();
    if (await saveState()) closeContextMenu();
  }

  return { selectGroup, createGroup, renameGroup, deleteGroup, moveGroup };
}
