import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { reorder } from '../../src/model/library';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

const items = (...orders: number[]) => orders.map((sortOrder, i) => ({ id: `i${i}`, sortOrder, updatedAt: 'then' }));

describe('order rules of a drop', () => {
  it.each([
    ['a neighbour exchanges orders', [10, 20, 30], 0, 1, [20, 10, 30], ['i0', 'i1']],
    ['upwards to the neighbour', [10, 25, 30], 2, 1, [10, 30, 25], ['i2', 'i1']],
    ['a longer move renumbers in steps of 10', [5, 7, 40, 90], 3, 0, [20, 30, 40, 10], ['i3', 'i0', 'i1']],
    ['equal neighbours are renumbered, an exchange would show nothing', [10, 10, 10], 0, 1, [20, 10, 30], ['i0', 'i2']],
    ['onto itself nothing', [10, 20], 1, 1, [10, 20], []],
    ['outside the list nothing', [10, 20], 0, 5, [10, 20], []],
  ])('%s', (_label, orders, from, to, after, changed) => {
    const list = items(...(orders as number[]));
    const result = reorder(list, from as number, to as number, 'now');
    expect(list.map((x) => x.sortOrder)).toEqual(after);
    expect(result.map((x) => x.id).sort()).toEqual([...(changed as string[])].sort());
    expect(list.filter((x) => x.updatedAt === 'now').map((x) => x.id).sort()).toEqual([...(changed as string[])].sort());
  });
});

describe('drag to reorder', () => {
  async function started() {
    const host = new FakeHost(
      stateWith({
        groups: [...builtInGroups(), group({ id: 'g', name: 'G', sortOrder: 30 })],
        shortcuts: [
          entry({ id: 'a', sortOrder: 10 }),
          entry({ id: 'b', sortOrder: 20 }),
          entry({ id: 'c', sortOrder: 30, groupId: 'g' }),
          entry({ id: 'd', sortOrder: 40 }),
        ],
      }),
    );
    const c = host.controller();
    await c.start();
    await settle();
    return { host, c };
  }

  it('a tile dropped in the visible list moves there with one save', async () => {
    const { host, c } = await started();
    c.selectGroup('group-ungrouped');
    expect(await c.dropShortcut('d', 'a')).toBe(true);
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(['d', 'a', 'b']);
    expect(host.count('save_app_state')).toBe(1);
    expect(host.stored.shortcuts.find((s) => s.id === 'c')!.sortOrder).toBe(30);
  });

  it('nothing moves or saves while searching or onto itself', async () => {
    const { host, c } = await started();
    expect(await c.dropShortcut('a', 'a')).toBe(false);
    c.setQuery('entry');
    expect(await c.dropShortcut('a', 'b')).toBe(false);
    expect(host.count('save_app_state')).toBe(0);
  });

  it('a tab dropped on another takes its place', async () => {
    const { host, c } = await started();
    expect(await c.dropGroup('g', 'group-common')).toBe(true);
    expect(c.sortedGroups.value.map((g) => g.id)).toEqual(['g', 'group-common', 'group-ungrouped']);
    expect(host.count('save_app_state')).toBe(1);
  });
});
