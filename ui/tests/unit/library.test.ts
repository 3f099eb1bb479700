import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import {
  groupLabel,
  iconText,
  isPngDataUrl,
  nextGroupOrder,
  nextShortcutOrder,
  normalizeGroups,
  normalizeShortcuts,
  samePath,
  uniqueName,
  visibleShortcuts,
} from '../../src/model/library';
import type { GroupRecord, ShortcutRecord } from '../../src/model/types';
import { entry, group } from './fixtures';

afterEach(() => setLocale('en-US'));

const names = (list: ShortcutRecord[]) => list.map((s) => s.name);

describe('visible list', () => {
  it('orders by sortOrder, then by name in the UI locale, then by list order', () => {
    const list = [
      entry({ id: 'a', name: 'App 2', sortOrder: 10 }),
      entry({ id: 'b', name: 'App 10', sortOrder: 10 }),
      entry({ id: 'c', name: 'Zed', sortOrder: 5 }),
      entry({ id: 'd', name: 'App 2', sortOrder: 10 }),
    ];
    // Digits compare as characters: "App 10" before "App 2"; the two "App 2" keep list order.
    expect(visibleShortcuts(list, 'all', 'en-US').map((s) => s.id)).toEqual(['c', 'b', 'a', 'd']);
  });

  it('reorders entries that share a sortOrder when the language changes', () => {
    // Russian collation puts Cyrillic before Latin letters; English does the opposite.
    const mixed = [entry({ id: 'cyr', name: 'яблоко', sortOrder: 1 }), entry({ id: 'lat', name: 'apple', sortOrder: 1 })];
    expect(visibleShortcuts(mixed, 'all', 'en-US').map((s) => s.id)).toEqual(['lat', 'cyr']);
    expect(visibleShortcuts(mixed, 'all', 'ru-RU').map((s) => s.id)).toEqual(['cyr', 'lat']);
  });

  it('filters: all, Favorites (favorites of any group plus its own), other groups', () => {
    const list = [
      entry({ id: 'fav-elsewhere', groupId: 'g1', isFavorite: true, sortOrder: 1 }),
      entry({ id: 'common-plain', groupId: 'group-common', isFavorite: false, sortOrder: 2 }),
      entry({ id: 'g1-plain', groupId: 'g1', sortOrder: 3 }),
      entry({ id: 'ungrouped', groupId: 'group-ungrouped', sortOrder: 4 }),
    ];
    const ids = (g: string) => visibleShortcuts(list, g, 'en-US').map((s) => s.id);
    expect(ids('all')).toEqual(['fav-elsewhere', 'common-plain', 'g1-plain', 'ungrouped']);
    expect(ids('group-common')).toEqual(['fav-elsewhere', 'common-plain']);
    expect(ids('g1')).toEqual(['fav-elsewhere', 'g1-plain']);
    expect(ids('missing-group')).toEqual([]);
  });
});

describe('numbers', () => {
  it.each([
    [[10, 20], 30],
    [[-5, -20], 10],
    [[], 10],
    [[7], 17],
  ])('nextGroupOrder of %j is %d', (orders, expected) => {
    expect(nextGroupOrder(orders.map((o, i) => group({ id: `g${i}`, sortOrder: o })))).toBe(expected);
  });

  it('nextShortcutOrder looks only at the given group', () => {
    const list = [entry({ groupId: 'a', sortOrder: 40 }), entry({ groupId: 'b', sortOrder: 90 }), entry({ groupId: 'a', sortOrder: -3 })];
    expect(nextShortcutOrder(list, 'a')).toBe(50);
    expect(nextShortcutOrder(list, 'empty')).toBe(10);
    expect(nextShortcutOrder([entry({ groupId: 'n', sortOrder: -30 })], 'n')).toBe(10);
  });
});

describe('group labels', () => {
  const common = (name: string): GroupRecord => group({ id: 'group-common', name });

  it('translates a built-in group stored under any of the ten names', () => {
    setLocale('en-US');
    expect(groupLabel(common('Favoriten'))).toBe('Favorites');
    setLocale('zh-CN');
    expect(groupLabel(common('Favoriten'))).toBe('常用');
    expect(groupLabel(group({ id: 'group-ungrouped', name: 'Sin grupo' }))).toBe('未分组');
  });

  it('shows a renamed built-in group and any user group exactly as stored', () => {
    setLocale('de-DE');
    expect(groupLabel(common('Tools'))).toBe('Tools');
    expect(groupLabel(group({ id: 'u1', name: 'Favorites' }))).toBe('Favorites');
  });
});

describe('normalisation', () => {
  it('adds the missing built-in groups in the current language with orders 10 and 20', () => {
    setLocale('fr-FR');
    const result = normalizeGroups([group({ id: 'u1', name: 'Mine', sortOrder: 5 })]);
    expect(result.map((g) => [g.id, g.name, g.sortOrder])).toEqual([
      ['u1', 'Mine', 5],
      ['group-common', 'Favoris', 10],
      ['group-ungrouped', 'Sans groupe', 20],
    ]);
    expect(result[1].createdAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(result[1].updatedAt).toBe(result[1].createdAt);
  });

  it('keeps stored built-in groups untouched', () => {
    const stored = [
      group({ id: 'group-ungrouped', name: 'Ohne Gruppe', sortOrder: 3, createdAt: 'c', updatedAt: 'u' }),
      group({ id: 'group-common', name: 'X', sortOrder: 99 }),
    ];
    expect(normalizeGroups(stored)).toEqual(stored);
  });

  it('gives an entry without an icon an empty one and keeps every other field', () => {
    const raw = { ...entry({ id: 'x' }), extra: 1 } as ShortcutRecord;
    delete (raw as Partial<ShortcutRecord>).iconDataUrl;
    const [out] = normalizeShortcuts([raw]);
    expect(out).toEqual({ ...raw, iconDataUrl: '' });
  });
});

describe('small rules', () => {
  it.each([
    ['  notepad ', 'NO'],
    ['a', 'A'],
    ['   ', 'VL'],
    ['', 'VL'],
    ['ärger', 'ÄR'],
    ['🎮game', '🎮'],
  ])('iconText(%j) is %j', (name, expected) => {
    expect(iconText(name)).toBe(expected);
  });

  it('only accepts PNG data URLs as icons', () => {
    expect(isPngDataUrl('data:image/png;base64,AAAA')).toBe(true);
    expect(isPngDataUrl('data:image/svg+xml;base64,AAAA')).toBe(false);
    expect(isPngDataUrl('javascript:alert(1)')).toBe(false);
    expect(isPngDataUrl('')).toBe(false);
  });

  it.each([
    [' C:\\Users\\U\\Desktop\\App.LNK ', 'c:\\users\\u\\desktop\\app.lnk', true],
    ['C:/a/App.lnk', 'C:\\a\\App.lnk', false],
    ['C:\\a\\..\\b.lnk', 'C:\\b.lnk', false],
    ['ÄPFEL.lnk', 'äpfel.lnk', true],
  ])('samePath(%j, %j) is %s', (a, b, expected) => {
    expect(samePath(a, b)).toBe(expected);
  });

  it('uniqueName adds the first free number and ignores the overwritten entry', () => {
    const list = [entry({ id: '1', name: 'X' }), entry({ id: '2', name: 'X 2' }), entry({ id: '3', name: 'x 3' })];
    expect(uniqueName(list, 'X')).toBe('X 3');
    expect(uniqueName(list, 'X', '1')).toBe('X');
    expect(uniqueName(list, 'Y')).toBe('Y');
    expect(uniqueName(list, 'X 2', '1')).toBe('X 2 2');
  });
});
