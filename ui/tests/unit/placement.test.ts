import { describe, expect, it } from 'vitest';
import { gridMove, placeMenu } from '../../src/model/placement';

describe('menu placement', () => {
  const view = { width: 420, height: 640 };
  const menu = { width: 180, height: 300 };
  it.each([
    ['fits at the pointer', { x: 10, y: 10 }, { x: 10, y: 10 }],
    ['flips left of the pointer at the right edge', { x: 400, y: 10 }, { x: 220, y: 10 }],
    ['flips above the pointer at the bottom edge', { x: 10, y: 600 }, { x: 10, y: 300 }],
    ['both at the bottom right corner', { x: 419, y: 639 }, { x: 239, y: 339 }],
    ['exactly touching the margin stays', { x: 236, y: 336 }, { x: 236, y: 336 }],
  ])('%s', (_label, at, expected) => {
    expect(placeMenu(at, menu, view)).toEqual(expected);
  });

  it('a menu taller than the room on both sides is pushed in from the edge', () => {
    expect(placeMenu({ x: 10, y: 200 }, { width: 180, height: 420 }, { width: 420, height: 460 })).toEqual({ x: 10, y: 36 });
    // Larger than the view: it starts at the margin.
    expect(placeMenu({ x: 10, y: 200 }, { width: 180, height: 900 }, { width: 420, height: 460 }).y).toBe(4);
  });
});

describe('grid focus moves', () => {
  // 7 items, 3 columns:  0 1 2 / 3 4 5 / 6
  it.each([
    [0, 'ArrowLeft', 0],
    [0, 'ArrowRight', 1],
    [2, 'ArrowRight', 3],
    [6, 'ArrowRight', 6],
    [4, 'ArrowUp', 1],
    [1, 'ArrowUp', 1],
    [1, 'ArrowDown', 4],
    [4, 'ArrowDown', 4],
    [3, 'ArrowDown', 6],
    [5, 'Home', 0],
    [1, 'End', 6],
  ] as const)('from %i %s goes to %i', (from, key, to) => {
    expect(gridMove(from, key, 3, 7)).toBe(to);
  });

  it('an empty grid has nowhere to go', () => {
    expect(gridMove(0, 'ArrowDown', 3, 0)).toBe(-1);
  });
});
