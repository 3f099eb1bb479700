// The library rules: plain functions over the working copy, free of the DOM and the host.
import { allTranslations, collator, t } from '../i18n';
import {
  GROUP_COMMON,
  GROUP_UNGROUPED,
  ALL_GROUPS,
  type GroupRecord,
  type ShortcutRecord,
} from './types';

export const PNG_DATA_URL_PREFIX = 'data:image/png;base64,';

/** Current time as YYYY-MM-DDTHH:MM:SS.sssZ. */
export function nowIso(): string {
  return new Date().toISOString();
}

export function newUuid(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** Only a PNG data URL is ever put into an image element. */
export function isPngDataUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(PNG_DATA_URL_PREFIX);
}

/** Stable sort by a numeric key; ties keep their list order. */
function stableSortBy<T>(list: readonly T[], key: (item: T) => number): T[] {
  return list
    .map((item, index) => ({ item, index }))
    .sort((a, b) => key(a.item) - key(b.item) || a.index - b.index)
    .map((e) => e.item);
}

export function sortedGroups(groups: readonly GroupRecord[]): GroupRecord[] {
  return stableSortBy(groups, (g) => g.sortOrder);
}

export function normalizeShortcuts(list: readonly ShortcutRecord[]): ShortcutRecord[] {
  return list.map((entry) => (entry.iconDataUrl ? { ...entry } : { ...entry, iconDataUrl: '' }));
}

export function newGroup(name: string, id: string, sortOrder: number): GroupRecord {
  const now = nowIso();
  return { id, name, sortOrder, createdAt: now, updatedAt: now };
}

export function normalizeGroups(list: readonly GroupRecord[]): GroupRecord[] {
  const groups = list.map((g) => ({ ...g }));
  if (!groups.some((g) => g.id === GROUP_COMMON)) groups.push(newGroup(t('group.common'), GROUP_COMMON, 10));
  if (!groups.some((g) => g.id === GROUP_UNGROUPED)) groups.push(newGroup(t('group.ungrouped'), GROUP_UNGROUPED, 20));
  return groups;
}

/** Built-in groups keep a translated label while their stored name is one of the ten built-in texts. */
export function groupLabel(group: GroupRecord): string {
  if (group.id === GROUP_COMMON && allTranslations('group.common').includes(group.name)) return t('group.common');
  if (group.id === GROUP_UNGROUPED && allTranslations('group.ungrouped').includes(group.name)) {
    return t('group.ungrouped');
  }
  return group.name;
}

/** The display order: sortOrder, then the name in the UI locale, then list order. */
export function sortShortcuts(shortcuts: readonly ShortcutRecord[], localeCode?: string): ShortcutRecord[] {
  // The collation is made only when two entries share an order: making it loads the
  // locale's collation data, which a library of distinct orders never needs.
  let compare: ((x: string, y: string) => number) | undefined;
  const byName = (x: string, y: string) => (compare ??= collator(localeCode).compare)(x, y);
  return shortcuts
    .map((item, index) => ({ item, index, order: item.sortOrder, name: item.name }))
    .sort((a, b) => a.order - b.order || byName(a.name, b.name) || a.index - b.index)
    .map((e) => e.item);
}

/** Favorites shows every favorite plus the entries of its own group. */
export function matchesFilter(entry: ShortcutRecord, activeGroupId: string): boolean {
  if (activeGroupId === ALL_GROUPS) return true;
  if (activeGroupId === GROUP_COMMON) return entry.isFavorite || entry.groupId === GROUP_COMMON;
  return entry.groupId === activeGroupId;
}

export function visibleShortcuts(
  shortcuts: readonly ShortcutRecord[],
  activeGroupId: string,
  localeCode?: string,
): ShortcutRecord[] {
  return sortShortcuts(shortcuts, localeCode).filter((s) => matchesFilter(s, activeGroupId));
}

export function nextGroupOrder(groups: readonly GroupRecord[]): number {
  return Math.max(0, ...groups.map((g) => g.sortOrder)) + 10;
}

export function nextShortcutOrder(shortcuts: readonly ShortcutRecord[], groupId: string): number {
  return Math.max(0, ...shortcuts.filter((s) => s.groupId === groupId).map((s) => s.sortOrder)) + 10;
}

/** Two letters for a tile without an icon; upper case independent of the UI language. */
export function iconText(name: string): string {
  const trimmed = name.trim();
  return trimmed === '' ? 'VL' : trimmed.slice(0, 2).toUpperCase();
}

/** Paths compare ignoring case and outer white space, nothing else. */
export function samePath(left: string, right: string): boolean {
  return left.trim().toLowerCase() === right.trim().toLowerCase();
}

export function uniqueName(shortcuts: readonly ShortcutRecord[], name: string, skipId?: string): string {
  const taken = new Set(shortcuts.filter((s) => s.id !== skipId).map((s) => s.name));
  if (!taken.has(name)) return name;
  for (let n = 2; ; n++) {
    const candidate = `${name} ${n}`;
    if (!taken.has(candidate)) return candidate;
  }
}

/** Two entries exchange their sortOrder; the neighbour is taken within the entry's own group. */
export function shortcutNeighbour(
  shortcuts: readonly ShortcutRecord[],
  entry: ShortcutRecord,
  direction: -1 | 1,
): ShortcutRecord | undefined {
  const same = stableSortBy(
    shortcuts.filter((s) => s.groupId === entry.groupId),
    (s) => s.sortOrder,
  );
  const at = same.findIndex((s) => s.id === entry.id);
  return at < 0 ? undefined : same[at + direction];
}

export function groupNeighbour(
  groups: readonly GroupRecord[],
  group: GroupRecord,
  direction: -1 | 1,
): GroupRecord | undefined {
  const sorted = sortedGroups(groups);
  const at = sorted.findIndex((g) => g.id === group.id);
  return at < 0 ? undefined : sorted[at + direction];
}

interface Ordered {
  sortOrder: number;
  updatedAt: string;
}

/**
 * Puts the item at `from` of a displayed list at `to`, with the rules of Move up/down: a
 * neighbour exchanges orders with it; a longer move, or one between equal orders (where an
 * exchange would change nothing), numbers the whole list anew in steps of 10. Answers the
 * items whose order changed; they also get `updatedAt` := now.
 */
export function reorder<T extends Ordered>(list: readonly T[], from: number, to: number, now = nowIso()): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [];
  const moving = list[from];
  const other = list[to];
  if (Math.abs(from - to) === 1 && moving.sortOrder !== other.sortOrder) {
    [moving.sortOrder, other.sortOrder] = [other.sortOrder, moving.sortOrder];
    moving.updatedAt = other.updatedAt = now;
    return [moving, other];
  }
  const next = [...list];
  next.splice(from, 1);
  next.splice(to, 0, moving);
  const changed: T[] = [];
  next.forEach((item, i) => {
    const order = (i + 1) * 10;
    if (item.sortOrder !== order) {
      item.sortOrder = order;
      item.updatedAt = now;
      changed.push(item);
    }
  });
  return changed;
}
