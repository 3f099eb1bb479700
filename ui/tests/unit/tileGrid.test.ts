import { afterEach, describe, expect, it } from 'vitest';
import { TileSet, escapeHtml, tileHtml, type TileModel } from '../../src/components/tileGrid';
import type { ShortcutRecord } from '../../src/model/types';
import { entry } from './fixtures';

const texts = { favorite: 'Favorite', breakable: (name: string) => name };
const models = (entries: ShortcutRecord[]): TileModel[] => entries.map((e) => ({ id: e.id, html: tileHtml(e, texts) }));

function makeGrid(): HTMLElement {
  const grid = document.createElement('div');
  document.body.appendChild(grid);
  return grid;
}
const ids = (grid: HTMLElement) => Array.from(grid.children).map((t) => (t as HTMLElement).dataset.reorderId);

afterEach(() => document.body.replaceChildren());

describe('tile markup', () => {
  it('escapes every text an entry brings', () => {
    expect(escapeHtml(`<a href="x" title='y'>&</a>`)).toBe('&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;');
    const hostile = entry({
      id: 'x" onfocus="alert(1)',
      name: '<img src=x onerror=alert(1)>',
      targetPath: '"><script>alert(1)</script>',
      groupId: 'g"]{}',
      iconDataUrl: 'data:image/png;base64,AA" onload="alert(1)',
      isFavorite: true,
    });
    const grid = makeGrid();
    new TileSet(grid).sync(models([hostile]));
    const tile = grid.firstElementChild as HTMLElement;
    expect(grid.children).toHaveLength(1);
    expect(tile.querySelector('script')).toBeNull();
    expect(tile.getAttribute('onfocus')).toBeNull();
    expect(tile.dataset.reorderId).toBe(hostile.id);
    expect(tile.dataset.group).toBe(hostile.groupId);
    expect(tile.title).toBe(`${hostile.name}\n${hostile.targetPath}`);
    expect(tile.querySelector('.tile-name')!.textContent).toBe(hostile.name);
    expect(tile.querySelector('.visually-hidden')!.textContent).toBe(`${hostile.name}, Favorite`);
    const img = tile.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(hostile.iconDataUrl);
    expect(img.getAttribute('onload')).toBeNull();
  });

  it('shows only PNG data URLs as images, otherwise the name\'s first letters', () => {
    const grid = makeGrid();
    const png = entry({ name: 'Png', iconDataUrl: 'data:image/png;base64,iVBORw0KGgo=' });
    const svg = entry({ name: 'svg', iconDataUrl: 'data:image/svg+xml;base64,PHN2Zz4=' });
    new TileSet(grid).sync(models([png, svg]));
    const [a, b] = Array.from(grid.children);
    expect(a.querySelector('.tile-icon.has-image img')).not.toBeNull();
    expect(b.querySelector('img')).toBeNull();
    expect(b.querySelector('.tile-icon')!.textContent).toBe('SV');
    expect(a.querySelector('.tile-star')).toBeNull();
    expect(a.hasAttribute('data-favorite')).toBe(false);
  });
});

describe('keeping the tiles', () => {
  it('brings a changed tile up to date in place and leaves the others untouched', () => {
    const grid = makeGrid();
    const list = [entry({ name: 'A' }), entry({ name: 'B' }), entry({ name: 'C' })];
    const set = new TileSet(grid);
    expect(set.sync(models(list))).toBe(true);
    const before = Array.from(grid.children);
    before[1].setAttribute('hidden', '');
    before[1].setAttribute('tabindex', '0');
    expect(set.sync(models(list))).toBe(false);

    list[1] = { ...list[1], name: 'Renamed', isFavorite: true, groupId: 'group-common' };
    expect(set.sync(models(list))).toBe(true);
    const after = Array.from(grid.children);
    expect(after).toEqual(before);
    expect(after[1].querySelector('.tile-name')!.textContent).toBe('Renamed');
    expect(after[1].querySelector('.tile-star')).not.toBeNull();
    expect(after[1].getAttribute('data-group')).toBe('group-common');
    expect(after[1].hasAttribute('data-favorite')).toBe(true);
    // The marks set from outside the markup stay.
    expect(after[1].hasAttribute('hidden')).toBe(true);
    expect(after[1].getAttribute('tabindex')).toBe('0');

    list[1] = { ...list[1], isFavorite: false };
    set.sync(models(list));
    expect(after[1].hasAttribute('data-favorite')).toBe(false);
    expect(after[1].querySelector('.tile-star')).toBeNull();
  });

  it('follows a new order, additions and removals, and keeps the focus on a moved tile', () => {
    const grid = makeGrid();
    const [a, b, c, d] = [entry(), entry(), entry(), entry()];
    const set = new TileSet(grid);
    set.sync(models([a, b, c]));
    const tileC = set.element(c.id)!;
    tileC.focus();
    expect(set.sync(models([c, a, b]))).toBe(true);
    expect(ids(grid)).toEqual([c.id, a.id, b.id]);
    expect(set.element(c.id)).toBe(tileC);
    expect(document.activeElement).toBe(tileC);

    set.sync(models([c, d, b]));
    expect(ids(grid)).toEqual([c.id, d.id, b.id]);
    expect(set.element(a.id)).toBeUndefined();

    set.sync([]);
    expect(grid.children).toHaveLength(0);
    set.sync(models([b, a]));
    expect(ids(grid)).toEqual([b.id, a.id]);
  });
});
