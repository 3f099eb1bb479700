import { describe, expect, it } from 'vitest';
import { mergeStates } from '../../src/model/merge';
import type { AppStateData, ShortcutRecord } from '../../src/model/types';
import { entry, group, stateWith } from './fixtures';

const T0 = '2026-01-01T00:00:00.000Z';
const T1 = '2026-01-02T00:00:00.000Z';
const T2 = '2026-01-03T00:00:00.000Z';

const a = entry({ id: 'a', name: 'Alpha', sortOrder: 10, updatedAt: T0 });
const b = entry({ id: 'b', name: 'Beta', sortOrder: 20, updatedAt: T0 });
const base = stateWith({ shortcuts: [a, b] });

function withEntries(...shortcuts: ShortcutRecord[]): AppStateData {
  return stateWith({ shortcuts });
}

const summary = (state: AppStateData) => state.shortcuts.map((s) => `${s.id}:${s.name}:${s.sortOrder}`);

describe('three-way merge of entries', () => {
  const cases: { what: string; mine: AppStateData; theirs: AppStateData; expected: string[]; bothChanged?: number }[] = [
    { what: 'nothing changed', mine: base, theirs: base, expected: ['a:Alpha:10', 'b:Beta:20'] },
    {
      what: 'added on either side: both kept',
      mine: withEntries(a, b, entry({ id: 'm', name: 'Mine', sortOrder: 30 })),
      theirs: withEntries(a, b, entry({ id: 't', name: 'Theirs', sortOrder: 40 })),
      expected: ['a:Alpha:10', 'b:Beta:20', 'm:Mine:30', 't:Theirs:40'],
    },
    {
      what: 'deleted there, unchanged here: deleted',
      mine: base,
      theirs: withEntries(a),
      expected: ['a:Alpha:10'],
    },
    {
      what: 'deleted here, unchanged there: deleted',
      mine: withEntries(b),
      theirs: base,
      expected: ['b:Beta:20'],
    },
    {
      what: 'deleted there, changed here: the change is kept',
      mine: withEntries({ ...a, name: 'Alpha 2', updatedAt: T1 }, b),
      theirs: withEntries(b),
      expected: ['a:Alpha 2:10', 'b:Beta:20'],
    },
    {
      what: 'changed there only: theirs taken, with its position',
      mine: base,
      theirs: withEntries({ ...a, sortOrder: 20, updatedAt: T1 }, { ...b, sortOrder: 10, updatedAt: T1 }),
      expected: ['a:Alpha:20', 'b:Beta:10'],
    },
    {
      what: 'a move here and a rename there of other records: both kept',
      mine: withEntries({ ...a, sortOrder: 50, updatedAt: T1 }, b),
      theirs: withEntries(a, { ...b, name: 'Beta 2', updatedAt: T1 }),
      expected: ['a:Alpha:50', 'b:Beta 2:20'],
    },
    {
      what: 'changed on both sides: the newer wins whole',
      mine: withEntries({ ...a, name: 'Mine', sortOrder: 11, updatedAt: T2 }, b),
      theirs: withEntries({ ...a, name: 'Theirs', sortOrder: 12, updatedAt: T1 }, b),
      expected: ['a:Mine:11', 'b:Beta:20'],
      bothChanged: 1,
    },
    {
      what: 'changed on both sides, theirs newer',
      mine: withEntries({ ...a, name: 'Mine', updatedAt: T1 }, b),
      theirs: withEntries({ ...a, name: 'Theirs', updatedAt: T2 }, b),
      expected: ['a:Theirs:10', 'b:Beta:20'],
      bothChanged: 1,
    },
    {
      what: 'the same change on both sides is no conflict',
      mine: withEntries({ ...a, name: 'Same', updatedAt: T1 }, b),
      theirs: withEntries({ ...a, name: 'Same', updatedAt: T1 }, b),
      expected: ['a:Same:10', 'b:Beta:20'],
    },
  ];
  it.each(cases)('$what', ({ mine, theirs, expected, bothChanged = 0 }) => {
    const outcome = mergeStates(base, mine, theirs);
    expect(summary(outcome.state)).toEqual(expected);
    expect(outcome.bothChanged).toBe(bothChanged);
  });

  it('picks the same record on both machines when the times are equal', () => {
    const mine = withEntries({ ...a, name: 'One', updatedAt: T1 }, b);
    const theirs = withEntries({ ...a, name: 'Two', updatedAt: T1 }, b);
    expect(summary(mergeStates(base, mine, theirs).state)).toEqual(summary(mergeStates(base, theirs, mine).state));
  });

  it('never changes its arguments', () => {
    const mine = withEntries({ ...a, name: 'Mine', updatedAt: T2 }, b);
    const theirs = withEntries(a);
    const before = JSON.stringify([base, mine, theirs]);
    mergeStates(base, mine, theirs).state.shortcuts[0].name = 'changed later';
    expect(JSON.stringify([base, mine, theirs])).toBe(before);
  });
});

describe('three-way merge of groups', () => {
  const games = group({ id: 'games', name: 'Games', sortOrder: 30 });
  const inGames = entry({ id: 'g1', name: 'Game', groupId: 'games', updatedAt: T0 });
  const groupBase = stateWith({ shortcuts: [inGames] });
  groupBase.groups.push(games);

  it('moves an entry to Ungrouped when the other side deleted its group', () => {
    const theirs = stateWith({ shortcuts: [inGames] });  // Games deleted, the entry left as it was
    const mine: AppStateData = { ...groupBase, shortcuts: [inGames, { ...inGames, id: 'g2', name: 'New game' }] };
    const merged = mergeStates(groupBase, mine, theirs).state;
    expect(merged.groups.map((g) => g.id)).toEqual(['group-common', 'group-ungrouped']);
    expect(merged.shortcuts.map((s) => `${s.id}:${s.groupId}`)).toEqual(['g1:group-ungrouped', 'g2:group-ungrouped']);
  });

  it('keeps the built-in groups even when one side lost them', () => {
    const theirs: AppStateData = { ...groupBase, groups: [games] };
    const merged = mergeStates(groupBase, groupBase, theirs).state;
    expect(merged.groups.map((g) => g.id).sort()).toEqual(['games', 'group-common', 'group-ungrouped']);
  });

  it('keeps a group renamed here and one added there', () => {
    const mine: AppStateData = { ...groupBase, groups: groupBase.groups.map((g) => (g.id === 'games' ? { ...g, name: 'Play' } : g)) };
    const theirs: AppStateData = { ...groupBase, groups: [...groupBase.groups, group({ id: 'work', name: 'Work', sortOrder: 40 })] };
    const merged = mergeStates(groupBase, mine, theirs).state;
    expect(merged.groups.map((g) => `${g.id}:${g.name}`)).toEqual([
      'group-common:Favorites',
      'group-ungrouped:Ungrouped',
      'games:Play',
      'work:Work',
    ]);
  });
});

describe('three-way merge of settings', () => {
  it('takes theirs where mine is unchanged and keeps mine where it changed', () => {
    const mine = stateWith();
    mine.settings = { ...base.settings, alwaysOnTop: true, theme: 'dark' };
    const theirs = stateWith();
    theirs.settings = { ...base.settings, alwaysOnTop: false, language: 'de-DE', theme: 'light', globalHotKey: '' };
    const merged = mergeStates(base, mine, theirs).state.settings;
    expect(merged).toMatchObject({ alwaysOnTop: true, theme: 'dark', language: 'de-DE', globalHotKey: '' });
  });

  it('drops an optional member the other side removed, when unchanged here', () => {
    const withTheme = stateWith();
    withTheme.settings = { ...base.settings, theme: 'dark' };
    const merged = mergeStates(withTheme, withTheme, base).state.settings;
    expect('theme' in merged).toBe(false);
  });
});
