// Icons stored by older versions are drawn for a 32-pixel tile and look soft on a dense screen.
// After start-up they are read again from their source, one at a time in the background, and
// replaced only by a larger image; nothing else of an entry changes.
import { isPngDataUrl } from '../model/library';
import type { ShortcutRecord } from '../model/types';

/** The side the host stores an icon at when its source has images that large. */
export const ICON_STORE_SIZE = 128;

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** Width and height from a PNG data URL's header, or null when it holds no PNG header. */
export function pngSize(dataUrl: string): { width: number; height: number } | null {
  if (!isPngDataUrl(dataUrl)) return null;
  // The header's width and height are bytes 16 to 23: the first 32 Base64 characters.
  const text = dataUrl.slice(dataUrl.indexOf(',') + 1, dataUrl.indexOf(',') + 33);
  if (text.length < 32) return null;
  const bytes: number[] = [];
  for (let i = 0; i < text.length; i += 4) {
    let value = 0;
    for (let k = 0; k < 4; k++) {
      const digit = BASE64.indexOf(text[i + k]);
      if (digit < 0) return null;
      value = value * 64 + digit;
    }
    bytes.push((value >> 16) & 255, (value >> 8) & 255, value & 255);
  }
  if (String.fromCharCode(...bytes.slice(12, 16)) !== 'IHDR') return null;
  const word = (at: number) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  return { width: word(16), height: word(20) };
}

/** Entries whose stored icon is smaller than the stored size and that name a source. */
export function entriesWithSmallIcons(list: readonly ShortcutRecord[]): ShortcutRecord[] {
  return list.filter((entry) => {
    if (entry.iconPath === '' && entry.targetPath === '') return false;
    const size = pngSize(entry.iconDataUrl);
    return size !== null && Math.max(size.width, size.height) < ICON_STORE_SIZE;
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
    if (url === null) continue;
    const fresh = pngSize(url);
    const old = pngSize(before.url);
    if (!fresh || !old || Math.max(fresh.width, fresh.height) <= Math.max(old.width, old.height)) continue;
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
