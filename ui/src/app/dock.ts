// The UI's half of edge docking: when to ask the host to snap, hide and show the window.
import { canAutoHide, isHiddenDockedWindow, isPointerInDockTrigger } from '../model/dock';
import type { DockResult, Point, Rect, Size } from '../model/types';
import type { Core } from './core';

export const SNAP_MS = 900;
export const REVEAL_MS = 120;

export function createDock(core: Core) {
  const { state, deps, saveState } = core;
  const { invoke } = deps;

  async function checkDockSnap(): Promise<void> {
    const s = state.data.settings;
    if (s.isPinned || !s.autoHideWhenDocked) return;
    try {
      const answer = await invoke<DockResult>('snap_window_if_near_edge');
      if (answer?.docked && answer.position !== state.data.settings.dockPosition) {
        state.data.settings.dockPosition = answer.position;
        await saveState();
      }
    } catch {
      // Docking is best effort; the next check tries again.
    }
  }

  async function showDockedWindow(): Promise<void> {
    if (!canAutoHide(state.data.settings)) return;
    await invoke('show_docked_window', { position: state.data.settings.dockPosition }).catch(() => undefined);
  }

  async function hideDockedWindowNow(): Promise<void> {
    // The pointer left for the platform's file chooser, which belongs to this window.
    if (state.chooserOpen) return;
    if (!canAutoHide(state.data.settings)) return;
    await invoke('hide_docked_window', { position: state.data.settings.dockPosition }).catch(() => undefined);
  }

  async function checkDockReveal(): Promise<void> {
    if (!canAutoHide(state.data.settings) || state.revealInFlight) return;
    state.revealInFlight = true;
    try {
      const [pointer, monitor, at, size] = await Promise.all([
        invoke<Point>('shell.cursor_position'),
        invoke<Rect | null>('shell.current_monitor'),
        invoke<Point>('shell.outer_position'),
        invoke<Size>('shell.outer_size'),
      ]);
      const position = state.data.settings.dockPosition;
      if (!monitor || !isHiddenDockedWindow(position, at, size, monitor)) return;
      if (isPointerInDockTrigger(position, pointer, at, size, monitor)) await showDockedWindow();
    } catch {
      // Ignored; the next tick asks again.
    } finally {
      state.revealInFlight = false;
    }
  }

  return { checkDockSnap, showDockedWindow, hideDockedWindowNow, checkDockReveal };
}
