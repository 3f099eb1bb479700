import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { locale, setLocale } from '../../src/i18n';
import { TOAST_MS } from '../../src/app/controller';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));
afterEach(() => vi.useRealTimers());

describe('start-up', () => {
  it('runs its steps in order and repairs missing built-in groups', async () => {
    const host = new FakeHost(stateWith({ groups: [group({ id: 'u', name: 'Mine', sortOrder: 1 })] }));
    host.languages = { preferred: ['de-AT'], display: 'fr' };
    const c = host.controller();
    await c.start();
    expect(host.names()).toEqual(['get_app_state', 'get_system_locale', 'set_language', 'shell.capabilities', 'get_usage', 'set_window_always_on_top', 'set_global_hot_key', 'snap_window_if_near_edge']);
    expect(host.calls[2].args).toEqual({ locale: 'de-DE' });
    // The missing groups are named in the language active at load time (English here).
    expect(c.state.data.groups.map((g) => [g.id, g.name, g.sortOrder])).toEqual([
      ['u', 'Mine', 1],
      ['group-common', 'Favorites', 10],
      ['group-ungrouped', 'Ungrouped', 20],
    ]);
    expect(locale.value).toBe('de-DE');
    c.destroy();
  });

  it('runs once when started twice (before the view is mounted and by the view)', async () => {
    const once = new FakeHost(stateWith());
    const single = once.controller();
    await single.start();
    single.destroy();
    const host = new FakeHost(stateWith());
    const c = host.controller();
    await Promise.all([c.start(), c.start()]);
    await c.start();
    expect(host.names()).toEqual(once.names());
    expect(host.names().filter((n) => n === 'get_app_state')).toHaveLength(1);
    c.destroy();
  });

  it('treats an empty stored language as "system" and never sends "system" to the host', async () => {
    const host = new FakeHost(stateWith());
    host.stored.settings.language = '';
    host.on('get_system_locale', () => 'ja-JP');
    const c = host.controller();
    await c.start();
    expect(c.state.data.settings.language).toBe('system');
    expect(host.calls.find((x) => x.cmd === 'set_language')!.args).toEqual({ locale: 'ja-JP' });
    c.destroy();
  });

  it('asks the host for the system language again only after an empty answer', async () => {
    const host = new FakeHost();
    const c = host.controller();
    await c.start();
    await c.applyLanguage();
    expect(host.count('get_system_locale')).toBe(2);
    host.on('get_system_locale', () => 'ko-KR');
    await c.applyLanguage();
    await c.applyLanguage();
    expect(host.count('get_system_locale')).toBe(3);
    expect(locale.value).toBe('ko-KR');
    c.destroy();
  });

  it('a failed load shows the host text, never saves, and a retry finishes the start-up', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ name: 'Kept' })] }));
    host.fail('get_app_state', 'The state file is damaged');
    const c = host.controller();
    await c.start();
    expect(c.state.loadError).toBe('The state file is damaged');
    expect(host.names()).toEqual(['get_app_state']);
    await c.togglePinned();
    await c.createGroup();
    host.prompts.push('New');
    await c.createGroup();
    expect(host.count('save_app_state')).toBe(0);

    host.on('get_app_state', () => JSON.parse(JSON.stringify(host.stored)));
    // A second press while the first retry is out changes nothing.
    await Promise.all([c.retryLoad(), c.retryLoad()]);
    expect(host.count('get_app_state')).toBe(2);
    expect(host.eventHandlers.size).toBe(1);
    expect(c.state.loadError).toBe('');
    expect(c.state.data.shortcuts.map((s) => s.name)).toEqual(['Kept']);
    const after = host.names().slice(host.names().lastIndexOf('get_app_state'));
    expect(after).toEqual(expect.arrayContaining(['get_system_locale', 'set_language', 'set_window_always_on_top']));
    c.destroy();
  });

  it('stops before listeners and timers when always-on-top fails', async () => {
    vi.useFakeTimers();
    const host = new FakeHost();
    host.fail('set_window_always_on_top', 'no window');
    const c = host.controller();
    await c.start();
    expect(host.eventHandlers.size).toBe(0);
    c.state.data.settings.dockPosition = 'top';
    await vi.advanceTimersByTimeAsync(2000);
    expect(host.count('snap_window_if_near_edge')).toBe(0);
    c.destroy();
  });

  it('installs and removes its listeners, timers and the drag subscription', async () => {
    vi.useFakeTimers();
    const host = new FakeHost();
    const c = host.controller();
    await c.start();
    expect(host.eventHandlers.size).toBe(1);
    c.state.contextMenu.open = true;
    host.events.dispatchEvent(new Event('click'));
    expect(c.state.contextMenu.open).toBe(false);
    c.destroy();
    expect(host.eventHandlers.size).toBe(0);
    c.state.settingsOpen = true;
    host.events.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Escape' }));
    expect(c.state.settingsOpen).toBe(true);
    const before = host.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.calls.length).toBe(before);
  });
});

describe('icon hydration', () => {
  it('asks one entry at a time, skips entries without a source, saves once', async () => {
    const a = entry({ id: 'a', iconPath: 'C:\\a.ico' });
    const host = new FakeHost(
      stateWith({
        shortcuts: [
          a,
          entry({ id: 'none', iconPath: '', targetPath: '' }),
          entry({ id: 'has', iconDataUrl: 'data:image/png;base64,QQ==' }),
          entry({ id: 'b', iconPath: '', targetPath: 'C:\\b.exe', iconIndex: 3 }),
        ],
      }),
    );
    const requests = host.slow('extract_icon_data', (args) => (args.iconIndex === 3 ? 'data:image/png;base64,Qg==' : ''));
    const c = host.controller();
    await c.start();
    await vi.waitFor(() => expect(host.count('save_app_state')).toBe(1));
    expect(host.calls.filter((x) => x.cmd === 'extract_icon_data').map((x) => x.args)).toEqual([
      { iconPath: 'C:\\a.ico', targetPath: a.targetPath, iconIndex: 0 },
      { iconPath: '', targetPath: 'C:\\b.exe', iconIndex: 3 },
    ]);
    expect(requests.most).toBe(1);
    expect(host.stored.shortcuts.map((s) => s.iconDataUrl)).toEqual(['', '', 'data:image/png;base64,QQ==', 'data:image/png;base64,Qg==']);
    c.destroy();
  });

  it('does not save when no entry received an icon', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ iconPath: 'x.ico' })] }));
    const c = host.controller();
    await c.start();
    await settle();
    expect(host.count('extract_icon_data')).toBe(1);
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });
});

describe('saving', () => {
  it('sends a plain deep copy of everything, extra members included', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [{ ...entry({ id: 'x' }), custom: 'kept' } as never] }));
    const c = host.controller();
    await c.start();
    await c.togglePinned();
    const sent = host.calls.find((x) => x.cmd === 'save_app_state')!.args.state as Record<string, unknown>;
    expect(sent).toEqual(JSON.parse(JSON.stringify(c.state.data)));
    expect((sent.shortcuts as Record<string, unknown>[])[0].custom).toBe('kept');
    expect(host.stored.settings.isPinned).toBe(true);
    c.destroy();
  });

  it('a failed save shows the host text and stops the operation there', async () => {
    vi.useFakeTimers();
    const host = new FakeHost(stateWith({ groups: [...builtInGroups(), group({ id: 'u', name: 'U', sortOrder: 30 })] }));
    const c = host.controller();
    await c.start();
    host.fail('save_app_state', 'Disk full');
    c.openGroupMenu(new MouseEvent('contextmenu'), c.state.data.groups[2]);
    await c.moveGroup(c.state.data.groups[2], -1);
    expect(c.state.toast).toBe('Disk full');
    expect(c.state.contextMenu.open).toBe(true);
    c.destroy();
  });
});

describe('toast', () => {
  it('a new message replaces the shown one and gets its own full time', async () => {
    vi.useFakeTimers();
    const c = new FakeHost().controller();
    c.notify('one');
    vi.advanceTimersByTime(3000);
    c.notify('two');
    expect(c.state.toast).toBe('two');
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(c.state.toast).toBe('two');
    vi.advanceTimersByTime(1);
    expect(c.state.toast).toBe('');
  });
});

describe('title bar and window buttons', () => {
  function press(target: Element, button = 0): MouseEvent {
    const e = new MouseEvent('mousedown', { button });
    Object.defineProperty(e, 'target', { value: target });
    return e;
  }

  it('starts a window drag only for a primary press outside controls', () => {
    const host = new FakeHost();
    const c = host.controller();
    const bar = document.createElement('header');
    bar.innerHTML = '<span class="brand">B</span><button><span class="glyph">x</span></button><input>';
    c.startWindowDrag(press(bar.querySelector('.brand')!));
    c.startWindowDrag(press(bar.querySelector('.glyph')!));
    c.startWindowDrag(press(bar.querySelector('input')!));
    c.startWindowDrag(press(bar, 2));
    expect(host.names()).toEqual(['shell.start_dragging']);
  });

  it('shows window command failures, except for exit', async () => {
    const host = new FakeHost().fail('minimize_window', 'no min').fail('hide_window_to_tray', 'no hide').fail('exit_app', 'no exit');
    const c = host.controller();
    await c.minimizeWindow();
    expect(c.state.toast).toBe('no min');
    await c.hideToTray();
    expect(c.state.toast).toBe('no hide');
    c.notify('');
    await c.exitApp();
    expect(c.state.toast).toBe('');
  });
});

describe('groups', () => {
  async function started(groups = builtInGroups(), shortcuts = [entry()]) {
    const host = new FakeHost(stateWith({ groups, shortcuts }));
    const c = host.controller();
    await c.start();
    return { host, c };
  }

  it('creates a group from a trimmed answer with the next order, and ignores blank answers', async () => {
    const { host, c } = await started();
    host.prompts.push('   ', '  Tools ');
    await c.createGroup();
    expect(c.state.data.groups).toHaveLength(2);
    await c.createGroup();
    const made = c.state.data.groups[2];
    expect([made.name, made.sortOrder]).toEqual(['Tools', 30]);
    expect(made.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(host.stored.groups).toHaveLength(3);
    expect(c.state.activeGroupId).toBe('all');
    c.destroy();
  });

  it('renames with the label as default text; the menu goes before the question', async () => {
    const host = new FakeHost(stateWith({ groups: [group({ id: 'group-common', name: 'Favorites', sortOrder: 10 }), builtInGroups()[1]] }));
    host.languages = { preferred: ['de-DE'], display: 'de-DE' };
    const c = host.controller();
    await c.start();
    const favorites = c.state.data.groups[0];
    c.openGroupMenu(new MouseEvent('contextmenu'), favorites);
    await c.renameGroup(favorites);
    expect(host.asked.at(-1)).toBe('Neuer Gruppenname');
    expect(host.promptDefaults.at(-1)).toBe('Favoriten');
    expect(c.state.contextMenu.open).toBe(false);
    host.prompts.push(' Work ');
    await c.renameGroup(favorites);
    expect(favorites.name).toBe('Work');
    expect(c.state.contextMenu.open).toBe(false);
    expect(host.stored.groups[0].name).toBe('Work');
    c.destroy();
  });

  it('refuses to delete built-in groups and the All tab', async () => {
    const { host, c } = await started();
    for (const g of [null, c.state.data.groups[0], c.state.data.groups[1]]) {
      await c.deleteGroup(g);
      expect(c.state.toast).toBe('Default groups cannot be deleted');
    }
    expect(c.state.data.groups).toHaveLength(2);
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });

  it('deleting moves entries to Ungrouped with their orders and moves the filter there', async () => {
    const { host, c } = await started(
      [...builtInGroups(), group({ id: 'u1', name: 'Games', sortOrder: 30 })],
      [entry({ id: 'e1', groupId: 'u1', sortOrder: 70 }), entry({ id: 'e2', groupId: 'group-ungrouped', sortOrder: 10 })],
    );
    c.selectGroup('u1');
    host.confirms.push(false, true);
    await c.deleteGroup(c.state.data.groups[2]);
    expect(c.state.data.groups).toHaveLength(3);
    await c.deleteGroup(c.state.data.groups[2]);
    expect(host.asked.at(-1)).toBe('Delete group "Games"? Its shortcuts will be moved to "Ungrouped".');
    expect(c.state.data.groups.map((g) => g.id)).toEqual(['group-common', 'group-ungrouped']);
    expect(c.state.data.shortcuts.map((s) => [s.groupId, s.sortOrder])).toEqual([
      ['group-ungrouped', 70],
      ['group-ungrouped', 10],
    ]);
    expect(c.state.activeGroupId).toBe('group-ungrouped');
    expect(host.stored.groups).toHaveLength(2);
    c.destroy();
  });

  it('moves a group by exchanging orders with its neighbour; at the ends nothing happens', async () => {
    const { host, c } = await started([
      group({ id: 'a', sortOrder: 10 }),
      group({ id: 'b', sortOrder: 20 }),
      group({ id: 'c', sortOrder: 20 }),
      ...builtInGroups().map((g) => ({ ...g, sortOrder: g.sortOrder + 100 })),
    ]);
    const [a, b, cc] = c.state.data.groups;
    await c.moveGroup(a, -1);
    expect(host.count('save_app_state')).toBe(0);
    await c.moveGroup(b, 1);
    expect([b.sortOrder, cc.sortOrder]).toEqual([20, 20]);
    expect(c.sortedGroups.value.map((g) => g.id).slice(0, 3)).toEqual(['a', 'b', 'c']);
    await c.moveGroup(a, 1);
    expect(c.sortedGroups.value.map((g) => g.id).slice(0, 3)).toEqual(['b', 'a', 'c']);
    await c.moveGroup(null, 1);
    expect(host.count('save_app_state')).toBe(2);
    c.destroy();
  });

  it('the visible list follows the filter and the language', async () => {
    const { c } = await started(builtInGroups(), [
      entry({ id: 'lat', name: 'apple', sortOrder: 1 }),
      entry({ id: 'cyr', name: 'яблоко', sortOrder: 1, isFavorite: true }),
    ]);
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(['lat', 'cyr']);
    setLocale('ru-RU');
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(['cyr', 'lat']);
    c.selectGroup('group-common');
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(['cyr']);
    c.destroy();
  });
});
