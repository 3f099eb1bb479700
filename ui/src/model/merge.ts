// Three-way merge of the library: the version this view last loaded or saved (base), the
// working copy (mine) and the file as another machine or program left it (theirs). The file
// keeps no record of deletions, so a record missing on one side counts as deleted there only
// when the base had it.
import { GROUP_UNGROUPED, type AppStateData, type GroupRecord, type Settings, type ShortcutRecord } from './types';
import { normalizeGroups } from './library';

interface Dated {
  id: string;
  updatedAt: string;
}

export interface MergeOutcome {
  state: AppStateData;
  /** Records changed on both sides, where the newer one replaced the other whole. */
  bothChanged: number;
}

function sameValue(left: unknown, right: unknown): boolean {
  if (left === right) return true;
  if (typeof left !== 'object' || typeof right !== 'object' || left === null || right === null) return false;
  if (Array.isArray(left) !== Array.isArray(right)) return false;
  const leftKeys = Object.keys(left);
  const rightKeys = Object.keys(right);
  if (leftKeys.length !== rightKeys.length) return false;
  const r = right as Record<string, unknown>;
  const l = left as Record<string, unknown>;
  return leftKeys.every((key) => Object.prototype.hasOwnProperty.call(r, key) && sameValue(l[key], r[key]));
}

// Both sides changed one record: the later change wins whole. Equal times fall to the record
// whose text sorts last, so two machines merging the same pair pick the same one.
function newer<T extends Dated>(mine: T, theirs: T): T {
  if (mine.updatedAt !== theirs.updatedAt) return mine.updatedAt > theirs.updatedAt ? mine : theirs;
  return JSON.stringify(mine) >= JSON.stringify(theirs) ? mine : theirs;
}

function mergeRecords<T extends Dated>(
  base: readonly T[],
  mine: readonly T[],
  theirs: readonly T[],
  counts: { bothChanged: number },
): T[] {
  const byId = (list: readonly T[]) => new Map(list.map((r) => [r.id, r]));
  const baseById = byId(base);
  const mineById = byId(mine);
  const theirsById = byId(theirs);
  // Mine's order first, then what only theirs holds, in theirs' order.
  const ids = [...mineById.keys()];
  for (const id of theirsById.keys()) if (!mineById.has(id)) ids.push(id);

  const out: T[] = [];
  for (const id of ids) {
    const b = baseById.get(id);
    const m = mineById.get(id);
    const t = theirsById.get(id);
    let kept: T | undefined;
    if (m && t) {
      if (sameValue(m, t) || (b && sameValue(t, b))) kept = m;
      else if (b && sameValue(m, b)) kept = t;
      else {
        kept = newer(m, t);
        counts.bothChanged += 1;
      }
    } else if (m) {
      // Missing from theirs: deleted there when the base had it, unless changed here since.
      kept = b && sameValue(m, b) ? undefined : m;
    } else if (t) {
      kept = b && sameValue(t, b) ? undefined : t;
    }
    if (kept) out.push({ ...kept });
  }
  return out;
}

function mergeSettings(base: Settings, mine: Settings, theirs: Settings): Settings {
  const out: Record<string, unknown> = { ...mine };
  const b = base as unknown as Record<string, unknown>;
  const m = mine as unknown as Record<string, unknown>;
  const t = theirs as unknown as Record<string, unknown>;
  for (const key of new Set([...Object.keys(t), ...Object.keys(b)])) {
    if (!sameValue(m[key], b[key])) continue;  // changed here: mine stands
    if (key in t) out[key] = t[key];
    else delete out[key];
  }
  return out as unknown as Settings;
}

/**
 * Merges per record (entries and groups by id, settings by member): additions on either side
 * are kept; a record deleted on one side and unchanged on the other is deleted; a record
 * changed on one side only is taken from that side, its position (sortOrder) with it; changed
 * on both, the newer updatedAt wins. The result keeps the library's rules: the built-in groups
 * exist and an entry whose group is gone moves to Ungrouped.
 */
export function mergeStates(base: AppStateData, mine: AppStateData, theirs: AppStateData): MergeOutcome {
  const counts = { bothChanged: 0 };
  const groups = normalizeGroups(mergeRecords<GroupRecord>(base.groups, mine.groups, theirs.groups, counts));
  const groupIds = new Set(groups.map((g) => g.id));
  const shortcuts = mergeRecords<ShortcutRecord>(base.shortcuts, mine.shortcuts, theirs.shortcuts, counts).map(
    (entry) => (groupIds.has(entry.groupId) ? entry : { ...entry, groupId: GROUP_UNGROUPED }),
  );
  const settings = mergeSettings(base.settings, mine.settings, theirs.settings);
  return { state: { shortcuts, groups, settings }, bothChanged: counts.bothChanged };
}
