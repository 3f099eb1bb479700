// Where floating things go and where the keyboard focus moves: pure geometry, no DOM.

export interface Box {
  width: number;
  height: number;
}

/** Margin kept between a menu and the window's edge. */
export const EDGE_GAP = 4;

function axis(at: number, size: number, room: number): number {
  if (at + size <= room - EDGE_GAP) return at;
  // Flipped to the other side of the pointer when it fits there, else pushed in.
  if (at - size >= EDGE_GAP) return at - size;
  return Math.max(EDGE_GAP, room - EDGE_GAP - size);
}

/** The top left corner of a menu opened at `at`, kept inside the view. */
export function placeMenu(at: { x: number; y: number }, menu: Box, view: Box): { x: number; y: number } {
  return { x: axis(at.x, menu.width, view.width), y: axis(at.y, menu.height, view.height) };
}

export type GridKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown' | 'Home' | 'End';

/** The index the focus moves to in a grid of `count` items laid out `columns` wide. */
export function gridMove(index: number, key: GridKey, columns: number, count: number): number {
  if (count === 0) return -1;
  const cols = Math.max(1, columns);
  const last = count - 1;
  switch (key) {
    case 'ArrowLeft':
      return Math.max(0, index - 1);
    case 'ArrowRight':
      return Math.min(last, index + 1);
    case 'ArrowUp':
      return index - cols >= 0 ? index - cols : index;
    case 'ArrowDown':
      return index + cols <= last ? index + cols : index;
    case 'Home':
      return 0;
    case 'End':
      return last;
  }
}
