// Reordering by dragging with the pointer. Pointer events rather than the web view's own
// drag-and-drop: that one is the shells' channel for files dropped from the desktop, and a
// tile dragged inside the page must never look like one.
export const DRAG_THRESHOLD_PX = 6;

export interface ReorderOptions {
  /** The draggable items: each carries its id in `data-reorder-id`. */
  itemSelector: string;
  /** Called once per drop on another item. */
  drop(fromId: string, toId: string): void;
  enabled(): boolean;
}

/**
 * Attach to the container's pointerdown. Answers a function telling whether the click that
 * follows a pointer release belongs to a drag (and must not launch or select anything).
 */
export function pointerReorder(options: ReorderOptions) {
  let swallowClick = false;

  function itemAt(x: number, y: number): HTMLElement | null {
    const hit = document.elementFromPoint(x, y);
    return (hit?.closest?.(options.itemSelector) as HTMLElement | null) ?? null;
  }

  function onPointerDown(event: PointerEvent): void {
    if (event.button !== 0 || !options.enabled()) return;
    const source = (event.target as Element | null)?.closest?.(options.itemSelector) as HTMLElement | null;
    if (!source) return;
    const fromId = source.dataset.reorderId;
    if (!fromId) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let dragging = false;
    let target: HTMLElement | null = null;

    const mark = (next: HTMLElement | null) => {
      if (target === next) return;
      target?.classList.remove('drop-target');
      target = next && next !== source ? next : null;
      target?.classList.add('drop-target');
    };

    const move = (e: PointerEvent) => {
      if (!dragging) {
        if (Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_THRESHOLD_PX) return;
        dragging = true;
        source.classList.add('dragging');
        document.documentElement.classList.add('reordering');
      }
      mark(itemAt(e.clientX, e.clientY));
    };

    const end = (e: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      if (!dragging) return;
      const toId = e.type === 'pointerup' ? target?.dataset.reorderId : undefined;
      mark(null);
      source.classList.remove('dragging');
      document.documentElement.classList.remove('reordering');
      swallowClick = true;
      // The click of this release comes next; after it, clicks count again.
      setTimeout(() => (swallowClick = false), 0);
      if (toId && toId !== fromId) options.drop(fromId, toId);
    };

    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  }

  return {
    onPointerDown,
    /** True for the click that ends a drag. */
    clickBelongsToDrag: () => swallowClick,
  };
}
