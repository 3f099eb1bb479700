import type { AppStateData, GroupRecord, ShortcutRecord } from '../../src/model/types';
import { defaultSettings } from '../../src/model/types';

let counter = 0;

export function entry(over: Partial<ShortcutRecord> = {}): ShortcutRecord {
  counter += 1;
  return {
    id: `id-${counter}`,
    name: `Entry ${counter}`,
    originalShortcutPath: `C:\\Users\\u\\Desktop\\Entry ${counter}.lnk`,
    targetPath: `C:\\Apps\\entry${counter}.exe`,
    arguments: '',
    workingDirectory: '',
    iconPath: '',
    iconIndex: 0,
    iconDataUrl: '',
    groupId: 'group-ungrouped',
    isFavorite: false,
    sortOrder: 10,
    remark: '',
    description: '',
    hotkey: '',
    showCommand: 'normal',
    createdAt: '2024-01-01T00:00:00.000Z',
    updatedAt: '2024-01-01T00:00:00.000Z',
    ...over,
  };
}

export function group(over: Partial<GroupRecord> = {}): GroupRecord {
  return { id: 'g', name: 'G', sortOrder: 10, createdAt: 't', updatedAt: 't', ...over };
}

export function builtInGroups(): GroupRecord[] {
  return [
    group({ id: 'group-common', name: 'Favorites', sortOrder: 10 }),
    group({ id: 'group-ungrouped', name: 'Ungrouped', sortOrder: 20 }),
  ];
}

export function stateWith(over: Partial<AppStateData> = {}): AppStateData {
  return { shortcuts: [], groups: builtInGroups(), settings: defaultSettings(), ...over };
}
