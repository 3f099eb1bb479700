// Checks an imported document against the rules the host applies to the state file, so a
// file the host would refuse never replaces the working copy.
import { t } from '../i18n';
import { isStoredScheme, MAX_ALLOWED_SCHEMES, type AppStateData, type GroupRecord, type Settings, type ShortcutRecord } from './types';

type Kind = 'text' | 'boolean' | 'int32' | 'schemes';

const SHORTCUT_MEMBERS: [keyof ShortcutRecord, Kind][] = [
  ['id', 'text'],
  ['name', 'text'],
  ['originalShortcutPath', 'text'],
  ['targetPath', 'text'],
  ['arguments', 'text'],
  ['workingDirectory', 'text'],
  ['iconPath', 'text'],
  ['iconIndex', 'int32'],
  ['iconDataUrl', 'text'],
  ['groupId', 'text'],
  ['isFavorite', 'boolean'],
  ['sortOrder', 'int32'],
  ['remark', 'text'],
  ['description', 'text'],
  ['hotkey', 'text'],
  ['showCommand', 'text'],
  ['createdAt', 'text'],
  ['updatedAt', 'text'],
];

const GROUP_MEMBERS: [keyof GroupRecord, Kind][] = [
  ['id', 'text'],
  ['name', 'text'],
  ['sortOrder', 'int32'],
  ['createdAt', 'text'],
  ['updatedAt', 'text'],
];

const SETTINGS_MEMBERS: [keyof Settings, Kind][] = [
  ['autoDeleteDesktopShortcut', 'boolean'],
  ['autoHideWhenDocked', 'boolean'],
  ['alwaysOnTop', 'boolean'],
  ['launchAtStartup', 'boolean'],
  ['hideAfterLaunch', 'boolean'],
  ['showGroupBar', 'boolean'],
  ['dockPosition', 'text'],
  ['isPinned', 'boolean'],
  ['windowWidth', 'int32'],
  ['windowHeight', 'int32'],
  ['language', 'text'],
  ['globalHotKey', 'text'],
  ['theme', 'text'],
  ['allowedSchemes', 'schemes'],
];

function fits(value: unknown, kind: Kind): boolean {
  switch (kind) {
    case 'text':
      return typeof value === 'string';
    case 'boolean':
      return typeof value === 'boolean';
    case 'int32':
      return typeof value === 'number' && Number.isInteger(value) && value >= -2147483648 && value <= 2147483647;
    case 'schemes':
      return (
        Array.isArray(value) &&
        value.length <= MAX_ALLOWED_SCHEMES &&
        value.every((s) => typeof s === 'string' && isStoredScheme(s)) &&
        new Set(value).size === value.length
      );
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export class ImportError extends Error {}

function fail(member: string): never {
  throw new ImportError(t('error.invalidMember', { member }));
}

function checkRecord(
  value: unknown,
  where: string,
  members: [string, Kind][],
  optional: Record<string, unknown>,
  partial = false,
): Record<string, unknown> {
  if (!isObject(value)) fail(where);
  for (const [name, kind] of members) {
    if (!(name in value)) {
      if (partial || name in optional) continue;
      fail(`${where}.${name}`);
    }
    if (!fits(value[name], kind)) fail(`${where}.${name}`);
  }
  return partial ? { ...value } : { ...optional, ...value };
}

export interface ImportedContent {
  shortcuts: ShortcutRecord[];
  groups: GroupRecord[];
  /** Only the members the file holds; the caller writes them over the current settings. */
  settings: Partial<Settings> & Record<string, unknown>;
}

/**
 * Reads the parsed file. Missing top-level members are allowed (the import keeps or rebuilds
 * them); every record present must be complete and typed as the state file requires.
 * Members the state file doesn't know are carried along; the host ignores them.
 */
export function validateImport(data: unknown): ImportedContent {
  if (!isObject(data)) throw new ImportError(t('error.notState'));
  const out: ImportedContent = { shortcuts: [], groups: [], settings: {} };
  if ('shortcuts' in data) {
    if (!Array.isArray(data.shortcuts)) fail('shortcuts');
    out.shortcuts = data.shortcuts.map(
      (s, i) => checkRecord(s, `shortcuts[${i}]`, SHORTCUT_MEMBERS, { iconDataUrl: '' }) as unknown as ShortcutRecord,
    );
  }
  if ('groups' in data) {
    if (!Array.isArray(data.groups)) fail('groups');
    out.groups = data.groups.map((g, i) => checkRecord(g, `groups[${i}]`, GROUP_MEMBERS, {}) as unknown as GroupRecord);
  }
  if ('settings' in data) {
    out.settings = checkRecord(data.settings, 'settings', SETTINGS_MEMBERS, {}, true) as ImportedContent['settings'];
  }
  return out;
}

export function exportFileName(nowIsoText: string): string {
  return `velkaro-${nowIsoText.slice(0, 10)}.json`;
}

export function exportText(state: AppStateData): string {
  const { shortcuts, groups, settings } = state;
  return JSON.stringify({ shortcuts, groups, settings }, null, 2);
}
