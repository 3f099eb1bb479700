// Icons stored by older versions are drawn for a 32-pixel tile and look soft on a dense screen.
// After start-up they are read again from their source, one at a time in the background, and
// replaced only by a larger image; nothing else of an entry changes.
import { isPngDataUrl, PNG_DATA_URL_PREFIX } from '../model/library';
import type { ShortcutRecord } from '../model/types';

/** The side the host stores an icon at when its source has images that large. */
export const ICON_STORE_SIZE = 128;

/** Width and height from a PNG data URL's header, or null when it holds no PNG header. */
export function pngSize(dataUrl: string): { width: number; height: number } | null {
  if (!isPngDataUrl(dataUrl)) return null;
  // The header's width and height are bytes 16 to 23: the first 32 Base64 characters hold them.
  const at = PNG_DATA_URL_PREFIX.length;
  let head: string;
  try {
    head = atob(dataUrl.slice(at, at + 32));
  } catch {
    return null;
  }
  if (head.length < 24 || head.slice(12, 16) !== 'IHDR') return null;
  const word = (i: number) =>
    ((head.charCodeAt(i) << 24) | (head.charCodeAt(i + 1) << 16) | (head.charCodeAt(i + 2) << 8) | head.charCodeAt(i + 3)) >>> 0;
  return { width: word(16), height: word(20) };
}

/** The longer side of a PNG data URL's image; 0 for anything else. */
function side(dataUrl: string): number {
  const size = pngSize(dataUrl);
  return size ? Math.max(size.width, size.height) : 0;
}

/** Entries whose stored icon is smaller than the stored size and that name a source. */
export function entriesWithSmallIcons(list: readonly ShortcutRecord[]): ShortcutRecord[] {
  return list.filter((entry) => {
    if (entry.iconPath === '' && entry.targetPath === '') return false;
    const stored = side(entry.iconDataUrl);
    return stored > 0 && stored < ICON_STORE_SIZE;
  });
}

type Extract = (entry: ShortcutRecord) => Promise<string | null>;

/**
 * Asks for each small icon again, one request at a time, and puts a larger answer in place when
 * the entry still has the same icon source and icon as when it was asked for (the user may edit
 * it meanwhile). Answers whether any entry changed, so the caller saves once.
 */
export async function refreshSmallIcons(list: readonly ShortcutRecord[], extract: Extract): Promise<boolean> {
  let changed = false;
  for (const entry of entriesWithSmallIcons(list)) {
    const before = { iconPath: entry.iconPath, targetPath: entry.targetPath, iconIndex: entry.iconIndex, url: entry.iconDataUrl };
    const url = await extract(entry);
    if (url === null || side(url) <= side(before.url)) continue;
    const unchanged =
      entry.iconPath === before.iconPath &&
      entry.targetPath === before.targetPath &&
      entry.iconIndex === before.iconIndex &&
      entry.iconDataUrl === before.url;
    if (!unchanged) continue;
    entry.iconDataUrl = url;
    changed = true;
  }
  return changed;
}
