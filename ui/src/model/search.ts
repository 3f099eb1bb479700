// What the search looks through for an entry: its name first, then the target's file name,
// the description and the notes, in that order of weight (./match). The target's folders are
// left out: every program under the same folder would match its name.
import { prepare, type Prepared } from './match';
import type { ShortcutRecord } from './types';

export interface EntryTexts {
  name: Prepared;
  others: Prepared[];
}

/** The last part of a path or an address. */
export function fileName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  return trimmed.slice(Math.max(trimmed.lastIndexOf('\\'), trimmed.lastIndexOf('/')) + 1);
}

export function entryTexts(entry: Pick<ShortcutRecord, 'name' | 'targetPath' | 'description' | 'remark'>): EntryTexts {
  return {
    name: prepare(entry.name),
    others: [prepare(fileName(entry.targetPath)), prepare(entry.description ?? ''), prepare(entry.remark ?? '')],
  };
}
