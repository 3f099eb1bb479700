// The shortcut grid's tiles as plain elements, kept by id. A first grid of a large library
// goes into the page as one piece of markup, which the browser builds as fast as a static
// page; afterwards a tile whose content changed is brought up to date in place (it stays the
// same element, so the focus and whoever holds on to it keep it), and the order is mended
// only when it changed. What changes per key press or group switch (hidden,
// tabindex, the group's style rule) is set on the existing tiles, never by rebuilding them.
import { iconText, isPngDataUrl } from '../model/library';
import type { ShortcutRecord } from '../model/types';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text made safe for element content and quoted attribute values. */
const SPECIAL = /[&<>"']/;

export function escapeHtml(text: string): string {
  // Most texts (names, paths, ids, icons) hold none of them: no new string then.
  return SPECIAL.test(text) ? text.replace(/[&<>"']/g, (c) => ESCAPES[c]) : text;
}

export interface TileTexts {
  /** The favorite star's tooltip, in the current language. */
  favorite: string;
  /** The name with soft hyphens where it may break, in the current language. */
  breakable: (name: string) => string;
}

/** One tile's markup; everything that varies is escaped. */
export function tileHtml(entry: ShortcutRecord, texts: TileTexts): string {
  const name = escapeHtml(entry.name);
  const favorite = entry.isFavorite;
  const label = favorite ? `${name}, ${escapeHtml(texts.favorite)}` : name;
  // The name shows in two lines at most, with soft hyphens in its long words; the tooltip and
  // the accessible name hold all of it as typed.
  const tooltip = `${name}\n${escapeHtml(entry.targetPath)}`;
  const png = isPngDataUrl(entry.iconDataUrl);
  const icon = png
    ? `<img src="${escapeHtml(entry.iconDataUrl)}" alt="" draggable="false">`
    : escapeHtml(iconText(entry.name));
  const id = escapeHtml(entry.id);
  return (
    `<button type="button" class="shortcut-tile" data-group="${escapeHtml(entry.groupId)}"` +
    `${favorite ? ' data-favorite=""' : ''} data-reorder-id="${id}" tabindex="-1"` +
    ` title="${tooltip}">` +
    `<span class="tile-icon${png ? ' has-image' : ''}" aria-hidden="true">${icon}</span>` +
    `<span class="tile-name" aria-hidden="true">${escapeHtml(texts.breakable(entry.name))}</span>` +
    `<span class="visually-hidden">${label}</span>` +
    (favorite ? `<span class="tile-star" title="${escapeHtml(texts.favorite)}" aria-hidden="true">★</span>` : '') +
    `</button>`
  );
}

/** The marks set on tiles from outside their markup: left as they are when a tile changes. */
const OWN_MARKS = new Set(['hidden', 'tabindex', 'data-default']);

/** Makes the element say what fresh says, keeping the element itself. */
function refresh(element: HTMLElement, fresh: HTMLElement): void {
  for (const name of element.getAttributeNames()) {
    if (!OWN_MARKS.has(name) && !fresh.hasAttribute(name)) element.removeAttribute(name);
  }
  for (const name of fresh.getAttributeNames()) {
    if (OWN_MARKS.has(name)) continue;
    const value = fresh.getAttribute(name)!;
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }
  if (element.innerHTML !== fresh.innerHTML) element.replaceChildren(...fresh.childNodes);
}

export interface TileModel {
  id: string;
  html: string;
}

/** The grid's tiles by id, and the markup each was made from. */
export class TileSet {
  private tiles = new Map<string, { element: HTMLElement; html: string }>();
  private order: string[] = [];

  constructor(private readonly grid: HTMLElement) {}

  element(id: string): HTMLElement | undefined {
    return this.tiles.get(id)?.element;
  }

  /** The ids of the tiles in the grid's order. */
  ids(): readonly string[] {
    return this.order;
  }

  /** Brings the grid to the models' tiles in the models' order; true when anything changed. */
  sync(models: readonly TileModel[]): boolean {
    const focusedId = this.focusedId();
    let changed: boolean;
    if (this.tiles.size === 0) {
      changed = this.buildAll(models);
    } else {
      changed = this.update(models);
    }
    // A tile that was made again or moved has lost the focus: it goes back to the new tile.
    if (focusedId !== null && this.focusedId() === null) this.element(focusedId)?.focus({ preventScroll: true });
    return changed;
  }

  private focusedId(): string | null {
    const active = document.activeElement as HTMLElement | null;
    if (!active || active.parentElement !== this.grid) return null;
    return active.dataset.reorderId ?? null;
  }

  private buildAll(models: readonly TileModel[]): boolean {
    if (models.length === 0 && this.grid.childElementCount === 0) return false;
    this.grid.innerHTML = models.map((m) => m.html).join('');
    this.tiles.clear();
    const elements = this.grid.children;
    models.forEach((m, i) => this.tiles.set(m.id, { element: elements[i] as HTMLElement, html: m.html }));
    this.order = models.map((m) => m.id);
    return true;
  }

  private update(models: readonly TileModel[]): boolean {
    let changed = false;
    const wanted = new Set<string>();
    const maker = document.createElement('template');
    for (const model of models) {
      wanted.add(model.id);
      const known = this.tiles.get(model.id);
      if (known && known.html === model.html) continue;
      maker.innerHTML = model.html;
      const fresh = maker.content.firstElementChild as HTMLElement;
      if (known) {
        refresh(known.element, fresh);
        known.html = model.html;
      } else {
        this.tiles.set(model.id, { element: fresh, html: model.html });
      }
      changed = true;
    }
    for (const [id, tile] of this.tiles) {
      if (wanted.has(id)) continue;
      tile.element.remove();
      this.tiles.delete(id);
      changed = true;
    }
    const order = models.map((m) => m.id);
    const sameOrder = order.length === this.order.length && order.every((id, i) => id === this.order[i]);
    if (!sameOrder || changed) {
      // Walk the grid once, moving only what stands in the wrong place.
      let at = this.grid.firstElementChild;
      for (const id of order) {
        const element = this.tiles.get(id)!.element;
        if (at === element) {
          at = at.nextElementSibling;
        } else {
          this.grid.insertBefore(element, at);
          changed = true;
        }
      }
      this.order = order;
    }
    return changed;
  }
}
