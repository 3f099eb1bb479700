export type DockPosition = 'none' | 'top' | 'left' | 'right';

export interface ShortcutInfo {
  name: string;
  originalShortcutPath: string;
  targetPath: string;
  arguments: string;
  workingDirectory: string;
  iconPath: string;
  iconIndex: number;
  iconDataUrl: string;
  description: string;
  hotkey: string;
  showCommand: string;
}

export interface ShortcutRecord extends ShortcutInfo {
  id: string;
  groupId: string;
  isFavorite: boolean;
  sortOrder: number;
  remark: string;
  createdAt: string;
  updatedAt: string;
}

export interface GroupRecord {
  id: string;
  name: string;
  sortOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface Settings {
  autoDeleteDesktopShortcut: boolean;
  autoHideWhenDocked: boolean;
  alwaysOnTop: boolean;
  launchAtStartup: boolean;
  hideAfterLaunch: boolean;
  showGroupBar: boolean;
  dockPosition: string;
  isPinned: boolean;
  windowWidth: number;
  windowHeight: number;
  language: string;
  /** Absent: the default combination; the empty text: off (see ./hotKey). */
  globalHotKey?: string;
  /** Absent: follow the system; "light" or "dark"; a value this version doesn't know is kept. */
  theme?: string;
  /**
   * URL schemes ("steam") whose links open without asking, as the user allowed them; absent
   * when none. Lower case, each once, at most MAX_ALLOWED_SCHEMES (the host refuses others).
   */
  allowedSchemes?: string[];
}

/** The most schemes the state file keeps allowed. */
export const MAX_ALLOWED_SCHEMES = 100;

/** A scheme as the state file keeps it: a lower-case letter, then letters, digits, '+', '-', '.'. */
export function isStoredScheme(text: string): boolean {
  return /^[a-z][a-z0-9+.-]{1,63}$/.test(text);
}

export interface AppStateData {
  shortcuts: ShortcutRecord[];
  groups: GroupRecord[];
  settings: Settings;
}

export interface DeleteResult {
  deleted: boolean;
  message: string;
}

export interface LaunchResult {
  launched: boolean;
  warning: string;
  /** Present when nothing started because links of this scheme open only once the user allows them. */
  consentScheme?: string;
  /** With consentScheme: the program that would open the link; empty when the system names none. */
  handler?: string;
}

export interface DockResult {
  docked: boolean;
  position: string;
}

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect extends Point, Size {}

export const GROUP_COMMON = 'group-common';
export const GROUP_UNGROUPED = 'group-ungrouped';
export const ALL_GROUPS = 'all';

export function defaultSettings(): Settings {
  return {
    autoDeleteDesktopShortcut: true,
    autoHideWhenDocked: true,
    alwaysOnTop: false,
    launchAtStartup: false,
    hideAfterLaunch: false,
    showGroupBar: true,
    dockPosition: 'none',
    isPinned: false,
    windowWidth: 420,
    windowHeight: 640,
    language: 'system',
  };
}
