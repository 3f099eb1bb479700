// The UI's half of edge docking: when to ask the host to snap, hide and show the window.
// Nothing here runs on a clock while nothing moves: the host says when the window moved and
// when the pointer reached the band of a window tucked away at its edge, and the controller
// decides what to ask for then.
import { watch } from 'vue';
import { canAutoHide } from '../model/dock';
import type { DockResult } from '../model/types';
import type { HostEvent } from '../host/bridge';
import type { Core } from './core';

/**
 * A window counts as at rest once it has not moved for this long; one left near an edge is
 * snapped there well within the snap period (900 ms) after it came to rest.
 */
export const REST_MS = 400;

export function createDock(core: Core) {
  const { state, deps, saveState } = core;
  const { invoke } = deps;
  let restTimer: ReturnType<typeof setTimeout> | undefined;
  let stopWatchingSettings: (() => void) | undefined;

  function suspended(): boolean {
    const s = state.data.settings;
    return s.isPinned || !s.autoHideWhenDocked;
  }

  async function checkDockSnap(): Promise<void> {
    if (suspended()) return;
    try {
      const answer = await invoke<DockResult>('snap_window_if_near_edge');
      if (answer?.docked && answer.position !== state.data.settings.dockPosition) {
        state.data.settings.dockPosition = answer.position;
        await saveState();
      }
    } catch {
      // Docking is best effort; the next move tries again.
    }
  }

  /** The window moved: once it has come to rest, see whether it sits near an edge. */
  function windowMoved(): void {
    if (suspended()) return;
    if (restTimer !== undefined) clearTimeout(restTimer);
    restTimer = setTimeout(() => {
      restTimer = undefined;
      void checkDockSnap();
    }, REST_MS);
  }

  async function showDockedWindow(): Promise<void> {
    if (!canAutoHide(state.data.settings)) return;
    await invoke('show_docked_window', { position: state.data.settings.dockPosition }).catch(() => undefined);
  }

  async function hideDockedWindowNow(): Promise<void> {
    // The pointer left for the platform's file chooser, which belongs to this window.
    if (state.chooserOpen) return;
    if (!canAutoHide(state.data.settings)) return;
    const position = state.data.settings.dockPosition;
    try {
      await invoke('hide_docked_window', { position });
      // Tucked away: the host watches for the pointer reaching the band and says so.
      await invoke('watch_dock_band', { position });
    } catch {
      // Entering the view still shows the window.
    }
  }

  function handleDockEvent(event: HostEvent): void {
    if (event.event === 'window' && event.kind === 'moved') windowMoved();
    else if (event.event === 'dock' && event.kind === 'band') void showDockedWindow();
  }

  /**
   * Starts listening: one check for a window that starts near an edge, and one whenever
   * docking comes back from being suspended (unpinned, auto-hide switched on), for a window
   * moved meanwhile.
   */
  function startDock(): void {
    void checkDockSnap();
    stopWatchingSettings = watch(suspended, (now) => {
      if (!now) void checkDockSnap();
    });
  }

  function stopDock(): void {
    if (restTimer !== undefined) clearTimeout(restTimer);
    restTimer = undefined;
    stopWatchingSettings?.();
    stopWatchingSettings = undefined;
  }

  return { checkDockSnap, showDockedWindow, hideDockedWindowNow, handleDockEvent, startDock, stopDock };
}
