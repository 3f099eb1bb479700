// Keyboard focus for modal layers: the focus moves in when one opens, Tab and Shift+Tab stay
// inside it, and when it closes the focus goes back to where it was.
import { nextTick, onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusableIn(root: Element): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((e) => !e.hidden && e.offsetParent !== null);
}

/** Keeps Tab inside root; answers true when it moved the focus itself. */
export function trapTab(event: KeyboardEvent, root: Element): boolean {
  if (event.key !== 'Tab') return false;
  const items = focusableIn(root);
  if (items.length === 0) {
    event.preventDefault();
    return true;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  const inside = active instanceof Node && root.contains(active);
  if (event.shiftKey && (active === first || !inside)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (active === last || !inside)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

/** The element the open context menu was opened from: a layer asked from the menu returns there. */
let menuOpener: HTMLElement | null = null;

export function rememberMenuOpener(element: HTMLElement | null): void {
  menuOpener = element;
}

/**
 * What a layer that opens now gives the focus back to: the element that has it, or, when the
 * layer was asked from a menu item (which goes with its menu), the element the menu was
 * opened from.
 */
export function focusOwner(active: Element | null): HTMLElement | null {
  const usable = active instanceof HTMLElement && active !== document.body && active.isConnected;
  if (usable && !active.closest('.context-menu')) return active;
  return menuOpener?.isConnected ? menuOpener : null;
}

function shown(element: HTMLElement): boolean {
  return element.isConnected && !element.hidden && element.offsetParent !== null;
}

/** A focusable element's place among the tabs of the group bar, to find its neighbour later. */
export interface FocusReturn {
  element: HTMLElement | null;
  tabIndex: number;
}

export function focusReturn(active: Element | null): FocusReturn {
  const element = focusOwner(active);
  const tabs = Array.from(document.querySelectorAll<HTMLElement>('.group-tab'));
  return { element, tabIndex: element ? tabs.indexOf(element) : -1 };
}

/**
 * Gives the focus back once a layer has closed. An element that is gone or hidden since (a
 * removed entry, a deleted group, an entry moved out of the group shown) hands it to its
 * neighbour: the grid's tab stop, which the removal has moved on, or the tab now in its place.
 */
export function giveFocusBack(back: FocusReturn): void {
  const element = back.element;
  const layers = document.querySelectorAll<HTMLElement>('.modal');
  if (layers.length > 0) {
    // A layer is still open (the one a question was asked from): the focus stays in it, on
    // the control that asked when that is there.
    const layer = layers[layers.length - 1];
    if (layer.contains(document.activeElement)) return;
    if (element && shown(element) && layer.contains(element)) element.focus();
    else (focusableIn(layer)[0] ?? layer).focus();
    return;
  }
  if (element && shown(element)) {
    element.focus();
    return;
  }
  if (back.tabIndex >= 0) {
    const tabs = Array.from(document.querySelectorAll<HTMLElement>('.group-tab'));
    const neighbour = tabs[Math.min(back.tabIndex, tabs.length - 1)];
    if (neighbour) return neighbour.focus();
  }
  const stop = document.querySelector<HTMLElement>('.shortcut-grid .shortcut-tile[tabindex="0"]');
  if (stop && shown(stop)) return stop.focus();
  if (element?.closest('.shortcut-grid') || back.tabIndex >= 0) {
    document.querySelector<HTMLElement>('.group-tab.active, .toolbar-add')?.focus();
  }
}

/**
 * For a modal component: focuses `[autofocus]` or the first control on mount, and gives the
 * focus back to the element that had it when the component goes.
 */
export function useModalFocus(root: Ref<HTMLElement | null>): void {
  let back: FocusReturn = { element: null, tabIndex: -1 };
  onMounted(async () => {
    back = focusReturn(document.activeElement);
    await nextTick();
    const el = root.value;
    if (!el) return;
    const wanted = el.querySelector<HTMLElement>('[autofocus]') ?? focusableIn(el)[0] ?? el;
    wanted.focus();
    if (wanted instanceof HTMLInputElement && wanted.type === 'text') wanted.select();
  });
  onBeforeUnmount(() => {
    // After the operation the layer answered has changed the library (a removal, a move), so
    // that the focus lands on what is there now rather than on what is about to go.
    setTimeout(() => giveFocusBack(back), 0);
  });
}
