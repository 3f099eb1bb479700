import type { Point, Rect, Settings, Size } from './types';

/** Depth of the band along the docking edge, for both the hidden and the trigger test. */
export const TRIGGER_BAND = 16;

export function canAutoHide(settings: Settings): boolean {
  return settings.autoHideWhenDocked && !settings.isPinned && settings.dockPosition !== 'none';
}

/** At most TRIGGER_BAND pixels of the window remain on the monitor at its edge. */
export function isHiddenDockedWindow(position: string, at: Point, size: Size, monitor: Rect): boolean {
  const right = monitor.x + monitor.width;
  switch (position) {
    case 'top':
      return at.y + size.height <= monitor.y + TRIGGER_BAND;
    case 'left':
      return at.x + size.width <= monitor.x + TRIGGER_BAND;
    case 'right':
      return at.x >= right - TRIGGER_BAND;
    default:
      return false;
  }
}

export function isPointerInDockTrigger(
  position: string,
  pointer: Point,
  at: Point,
  size: Size,
  monitor: Rect,
): boolean {
  const right = monitor.x + monitor.width;
  const alongX = at.x <= pointer.x && pointer.x <= at.x + size.width;
  const alongY = at.y <= pointer.y && pointer.y <= at.y + size.height;
  switch (position) {
    case 'top':
      return pointer.y <= monitor.y + TRIGGER_BAND && alongX;
    case 'left':
      return pointer.x <= monitor.x + TRIGGER_BAND && alongY;
    case 'right':
      return pointer.x >= right - TRIGGER_BAND && alongY;
    default:
      return false;
  }
}
