import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLocale } from '../../src/i18n';
import { UNDO_TOAST_MS } from '../../src/app/controller';
import { defaultSettings, type AppStateData } from '../../src/model/types';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));
afterEach(() => vi.useRealTimers());

/** A library with an icon, a favourite, groups and settings away from their defaults. */
function library(): AppStateData {
  const work = group({ id: 'g-work', name: 'Work', sortOrder: 30, updatedAt: '2024-02-02T00:00:00.000Z' });
  return stateWith({
    shortcuts: [
      entry({ id: 'a', name: 'A', groupId: 'g-work', sortOrder: 10, updatedAt: '2024-03-01T00:00:00.000Z' }),
      entry({ id: 'b', name: 'B', groupId: 'g-work', sortOrder: 20, isFavorite: true, iconDataUrl: 'data:image/png;base64,QQ==', updatedAt: '2024-03-02T00:00:00.000Z' }),
      entry({ id: 'c', name: 'C', groupId: 'group-ungrouped', sortOrder: 30, updatedAt: '2024-03-03T00:00:00.000Z' }),
    ],
    groups: [...builtInGroups(), work, group({ id: 'g-games', name: 'Games', sortOrder: 40 })],
    settings: { ...defaultSettings(), alwaysOnTop: true, language: 'de-DE', theme: 'dark', globalHotKey: '' },
  });
}

async function started(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  return c;
}

const saves = (host: FakeHost) => host.count('save_app_state');

describe('undo', () => {
  const cases: [string, (c: Awaited<ReturnType<typeof started>>, host: FakeHost) => Promise<void>][] = [
    ['removing an entry', (c) => c.removeShortcut(c.state.data.shortcuts[1])],
    ['deleting a group', (c) => c.deleteGroup(c.state.data.groups.find((g) => g.id === 'g-work')!)],
    ['clearing the library', (c) => c.clearData()],
  ];

  it.each(cases)('%s: the toast offers Undo, which brings back exactly what was there and saves once', async (_label, act) => {
    const before = library();
    const host = new FakeHost(JSON.parse(JSON.stringify(before)));
    const c = await started(host);
    c.selectGroup('g-work');
    host.confirms.push(true);
    await act(c, host);
    expect(c.state.toastUndo).toBe(true);
    expect(host.stored).not.toEqual(before);
    const saved = saves(host);
    await c.undo();
    await settle();
    expect(saves(host)).toBe(saved + 1);
    expect(host.stored).toEqual(before);
    expect(c.state.data).toEqual(before);
    expect(c.state.activeGroupId).toBe('g-work');
    // The library's own language is back in force too.
    expect([c.state.toast, c.state.toastUndo]).toEqual(['Wiederhergestellt', false]);
    // Once only: a second undo has nothing to take back.
    await c.undo();
    expect(saves(host)).toBe(saved + 1);
    c.destroy();
  });

  it('clearing and its undo put the settings in force each time', async () => {
    const host = new FakeHost(library());
    const c = await started(host);
    host.confirms.push(true);
    await c.clearData();
    expect(host.sent('set_window_always_on_top').at(-1)!.args).toEqual({ enabled: false });
    await c.undo();
    expect(host.sent('set_window_always_on_top').at(-1)!.args).toEqual({ enabled: true });
    expect(host.sent('set_language').at(-1)!.args).toEqual({ locale: 'de-DE' });
    expect(c.state.toast).toBe('Wiederhergestellt');
    c.destroy();
  });

  it('is offered only while the toast shows, and another message takes the offer away', async () => {
    vi.useFakeTimers();
    const host = new FakeHost(library());
    const c = await started(host);
    host.confirms.push(true, true);
    await c.removeShortcut(c.state.data.shortcuts[0]);
    c.notify('Something else');
    expect(c.state.toastUndo).toBe(false);
    await c.undo();
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['b', 'c']);

    await c.removeShortcut(c.state.data.shortcuts[0]);
    vi.advanceTimersByTime(UNDO_TOAST_MS);
    expect([c.state.toast, c.state.toastUndo]).toEqual(['', false]);
    const saved = saves(host);
    await c.undo();
    expect(saves(host)).toBe(saved);
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['c']);
    c.destroy();
  });

  it('the toast stays while the pointer or the focus is on it, and then has its full time again', async () => {
    vi.useFakeTimers();
    const host = new FakeHost(library());
    const c = await started(host);
    host.confirms.push(true);
    await c.removeShortcut(c.state.data.shortcuts[0]);
    c.holdToast(true);
    vi.advanceTimersByTime(UNDO_TOAST_MS * 3);
    expect(c.state.toastUndo).toBe(true);
    c.holdToast(false);
    vi.advanceTimersByTime(UNDO_TOAST_MS - 1);
    expect(c.state.toastUndo).toBe(true);
    vi.advanceTimersByTime(1);
    expect([c.state.toast, c.state.toastUndo]).toEqual(['', false]);
    // Nothing to hold once it is gone.
    c.holdToast(false);
    vi.advanceTimersByTime(UNDO_TOAST_MS);
    expect(c.state.toast).toBe('');
    c.destroy();
  });

  it('undoing a group deletion leaves alone the entries changed since', async () => {
    const host = new FakeHost(library());
    const c = await started(host);
    host.confirms.push(true);
    await c.deleteGroup(c.state.data.groups.find((g) => g.id === 'g-work')!);
    const [a, b] = c.state.data.shortcuts;
    expect([a.groupId, b.groupId]).toEqual(['group-ungrouped', 'group-ungrouped']);
    b.groupId = 'g-games';
    await c.undo();
    expect(c.state.data.shortcuts.map((s) => s.groupId)).toEqual(['g-work', 'g-games', 'group-ungrouped']);
    expect(c.state.data.groups.map((g) => g.id)).toEqual(['group-common', 'group-ungrouped', 'g-work', 'g-games']);
    c.destroy();
  });

  it('a failed removal offers nothing to take back', async () => {
    const host = new FakeHost(library()).fail('save_app_state', 'disk full');
    const c = await started(host);
    host.confirms.push(true);
    await c.removeShortcut(c.state.data.shortcuts[0]);
    expect([c.state.toast, c.state.toastUndo]).toEqual(['disk full', false]);
    c.destroy();
  });

  it('Ctrl+Z takes back while the toast shows, except in a text field, where it is the typing\'s', async () => {
    const host = new FakeHost(library());
    host.events = document;
    const c = await started(host);
    host.confirms.push(true);
    await c.removeShortcut(c.state.data.shortcuts[0]);
    const field = document.createElement('input');
    document.body.appendChild(field);
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true }));
    expect(c.state.toastUndo).toBe(true);
    const press = new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(press);
    await settle();
    expect(press.defaultPrevented).toBe(true);
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['a', 'b', 'c']);
    field.remove();
    c.destroy();
  });

  it('a removed tile hands the keyboard focus to its neighbour, the last one to the one before', async () => {
    const host = new FakeHost(library());
    const c = await started(host);
    c.selectGroup('g-work');
    c.state.focusedId = 'a';
    host.confirms.push(true, true);
    await c.removeShortcut(c.state.data.shortcuts[0]);
    expect(c.state.focusedId).toBe('b');
    c.selectGroup('all');
    await c.removeShortcut(c.state.data.shortcuts[1]);
    expect(c.state.focusedId).toBe('b');
    c.destroy();
  });
});
