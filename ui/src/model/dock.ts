import type { Settings } from './types';

export function canAutoHide(settings: Settings): boolean {
  return settings.autoHideWhenDocked && !settings.isPinned && settings.dockPosition !== 'none';
}
