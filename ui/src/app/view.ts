// The view's own small operations: the one context menu, the title bar and the window buttons.
import { errorText } from '../host/bridge';
import type { GroupRecord, ShortcutRecord } from '../model/types';
import type { Core } from './core';

/** A pointer event, or the place of the element a keyboard opened the menu for. */
export interface MenuAnchor {
  clientX: number;
  clientY: number;
  fromKeyboard?: boolean;
}

export function createView(core: Core) {
  const { state, deps, notify, closeContextMenu, saveState } = core;

  function openShortcutMenu(at: MenuAnchor, entry: ShortcutRecord): void {
    Object.assign(state.contextMenu, {
      open: true,
      x: at.clientX,
      y: at.clientY,
      type: 'shortcut',
      shortcut: entry,
      group: null,
      fromKeyboard: at.fromKeyboard === true,
    });
  }

  function openGroupMenu(at: MenuAnchor, group: GroupRecord | null): void {
    Object.assign(state.contextMenu, {
      open: true,
      x: at.clientX,
      y: at.clientY,
      type: 'group',
      shortcut: null,
      group,
      fromKeyboard: at.fromKeyboard === true,
    });
  }

  function startWindowDrag(event: MouseEvent): void {
    if (event.button !== 0) return;
    const target = event.target as Element | null;
    if (target?.closest?.('button, input, select, textarea, a')) return;
    deps.invoke('shell.start_dragging').catch(() => undefined);
  }

  async function togglePinned(): Promise<void> {
    state.data.settings.isPinned = !state.data.settings.isPinned;
    await saveState();
  }

  async function windowCommand(cmd: string): Promise<void> {
    try {
      await deps.invoke(cmd);
    } catch (error) {
      notify(errorText(error));
    }
  }

  const minimizeWindow = () => windowCommand('minimize_window');
  const hideToTray = () => windowCommand('hide_window_to_tray');

  async function exitApp(): Promise<void> {
    try {
      await deps.invoke('exit_app');
    } catch {
      // Not reported.
    }
  }

  return {
    openShortcutMenu,
    openGroupMenu,
    closeContextMenu,
    startWindowDrag,
    togglePinned,
    minimizeWindow,
    hideToTray,
    exitApp,
  };
}

export type View = ReturnType<typeof createView>;
