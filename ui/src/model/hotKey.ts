// The global hot key as the settings hold it: a text such as "Ctrl+Alt+Shift+V", the empty
// text for off, and no member at all for the default. The host reads the same texts.
import type { Settings } from './types';

export const DEFAULT_HOT_KEY = 'Ctrl+Alt+Shift+V';

/** The combination in force: the stored one, or the default when none is stored. */
export function effectiveHotKey(settings: Settings): string {
  return settings.globalHotKey ?? DEFAULT_HOT_KEY;
}

/** What a key press means while a new combination is being recorded. */
export type RecordedKey =
  | { kind: 'combination'; text: string }
  /** Escape alone: recording ends and nothing changes. */
  | { kind: 'cancel' }
  /** Tab alone: the focus moves on, as it always does; recording ends. */
  | { kind: 'leave' }
  /** A modifier on its own, or a key no combination can use: keep listening. */
  | { kind: 'wait' };

export interface KeyPress {
  key: string;
  /** The physical key, so that the letter is the same on every keyboard layout. */
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The name of the key the host accepts (A–Z, 0–9, F1–F24, Space), or null. */
function keyName(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (m) return `F${m[1]}`;
  return code === 'Space' ? 'Space' : null;
}

export function recordKey(press: KeyPress): RecordedKey {
  const modifiers = [
    press.ctrlKey && 'Ctrl',
    press.altKey && 'Alt',
    press.shiftKey && 'Shift',
    press.metaKey && 'Win',
  ].filter((m): m is string => m !== false);
  if (modifiers.length === 0 && press.key === 'Escape') return { kind: 'cancel' };
  if (modifiers.length === 0 && press.key === 'Tab') return { kind: 'leave' };
  const name = keyName(press.code);
  if (name === null || modifiers.length === 0) return { kind: 'wait' };
  return { kind: 'combination', text: [...modifiers, name].join('+') };
}
