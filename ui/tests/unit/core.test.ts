// Every operation that stores the working copy tells the user when the host refuses the save.
import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import type { Controller } from '../../src/app/controller';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

type Step = (c: Controller, host: FakeHost) => Promise<unknown>;

const saving: [string, Step][] = [
  ['pin toggle', (c) => c.togglePinned()],
  ['favorite', (c) => c.toggleFavorite(c.state.data.shortcuts[0])],
  ['move up', (c) => c.moveShortcut(c.state.data.shortcuts[1], -1)],
  ['move to group', (c) => c.moveToGroup(c.state.data.shortcuts[0], 'u')],
  ['remove', (c, h) => (h.confirms.push(true), c.removeShortcut(c.state.data.shortcuts[0]))],
  ['edit', (c) => (c.startEdit(c.state.data.shortcuts[0]), c.saveShortcutEdit())],
  ['reload', (c) => c.reparse(c.state.data.shortcuts[0])],
  ['import form', async (c) => (await c.beginImport('x.lnk'), c.confirmImport())],
  ['new group', (c, h) => (h.prompts.push('New'), c.createGroup())],
  ['rename group', (c, h) => (h.prompts.push('Other'), c.renameGroup(c.state.data.groups[2]))],
  ['delete group', (c, h) => (h.confirms.push(true), c.deleteGroup(c.state.data.groups[2]))],
  ['move group', (c) => c.moveGroup(c.state.data.groups[2], -1)],
  ['settings', (c) => c.saveSettings()],
  ['clear', (c, h) => (h.confirms.push(true), c.clearData())],
  ['drop a tile', (c) => c.dropShortcut(c.state.data.shortcuts[0].id, c.state.data.shortcuts[1].id)],
  ['drop a tab', (c) => c.dropGroup(c.state.data.groups[2].id, c.state.data.groups[0].id)],
  ['icon hydration', (c) => (c.state.data.shortcuts[0].iconDataUrl = '', c.hydrateMissingShortcutIcons())],
  [
    'dock snap to a new edge',
    (c, h) => (h.on('snap_window_if_near_edge', () => ({ docked: true, position: 'left' })), c.checkDockSnap()),
  ],
];

describe('a refused save', () => {
  it.each(saving)('%s shows the host text as a toast', async (_label, step) => {
    const host = new FakeHost(
      stateWith({
        groups: [...builtInGroups(), group({ id: 'u', name: 'U', sortOrder: 30 })],
        shortcuts: [entry({ id: 'a', sortOrder: 10, iconPath: 'a.ico' }), entry({ id: 'b', sortOrder: 20 })],
      }),
    )
      .on('parse_shortcut', () => ({ ...entry(), originalShortcutPath: 'C:\\new.lnk' }))
      .on('extract_icon_data', () => 'data:image/png;base64,QQ==');
    const c = host.controller();
    await c.start();
    await settle();
    host.fail('save_app_state', 'Disk full');
    await step(c, host);
    await settle();
    expect(host.count('save_app_state')).toBeGreaterThan(0);
    expect(c.state.toast).toBe('Disk full');
    c.destroy();
  });

  it('while the stored file could not be read nothing is sent, and the reason shows', async () => {
    const host = new FakeHost().fail('get_app_state', 'Settings file is invalid: x');
    const c = host.controller();
    await c.start();
    await c.togglePinned();
    expect(host.count('save_app_state')).toBe(0);
    expect(c.state.toast).toBe('Settings file is invalid: x');
  });
});

describe('a library changed outside', () => {
  const T1 = '2026-02-01T00:00:00.000Z';

  /** A host whose file another machine replaced: the next save is answered with that version. */
  function hostWithOutsideVersion(theirs: () => ReturnType<typeof stateWith>) {
    const host = new FakeHost(
      stateWith({ shortcuts: [entry({ id: 'a', name: 'Alpha', sortOrder: 10 }), entry({ id: 'b', name: 'Beta', sortOrder: 20 })] }),
    );
    let outside: ReturnType<typeof stateWith> | null = null;
    host.on('save_app_state', (a) => {
      if (outside) {
        const answer = { changedOutside: outside };
        host.stored = JSON.parse(JSON.stringify(outside));
        outside = null;
        return answer;
      }
      host.stored = JSON.parse(JSON.stringify(a.state));
      return null;
    });
    return { host, change: () => (outside = theirs()) };
  }

  it('keeps an outside addition and the local move when a save finds the file changed', async () => {
    const { host, change } = hostWithOutsideVersion(() => {
      const theirs = stateWith({
        shortcuts: [
          entry({ id: 'a', name: 'Alpha', sortOrder: 10 }),
          entry({ id: 'b', name: 'Beta', sortOrder: 20 }),
          entry({ id: 'c', name: 'From the laptop', sortOrder: 30, updatedAt: T1 }),
        ],
      });
      return theirs;
    });
    const c = host.controller();
    await c.start();
    await settle();
    change();
    await c.moveShortcut(c.state.data.shortcuts[1], -1);
    await settle();
    const stored = host.stored.shortcuts.map((s) => `${s.id}:${s.sortOrder}`).sort();
    expect(stored).toEqual(['a:20', 'b:10', 'c:30']);
    expect(c.state.data.shortcuts.map((s) => s.name)).toContain('From the laptop');
    expect(host.count('save_app_state')).toBe(2);
    c.destroy();
  });

  it('respects an outside deletion of an entry left alone here', async () => {
    const { host, change } = hostWithOutsideVersion(() =>
      stateWith({ shortcuts: [entry({ id: 'a', name: 'Alpha', sortOrder: 10 })] }),
    );
    const c = host.controller();
    await c.start();
    await settle();
    change();
    await c.togglePinned();
    await settle();
    expect(host.stored.shortcuts.map((s) => s.id)).toEqual(['a']);
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['a']);
    expect(host.stored.settings.isPinned).toBe(true);
    c.destroy();
  });

  it('merges a change the host reports while idle, and saves only what the file lacks', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Alpha' })] }));
    const c = host.controller();
    await c.start();
    await settle();
    const saves = host.count('save_app_state');
    host.stored = stateWith({ shortcuts: [entry({ id: 'a', name: 'Alpha' }), entry({ id: 'n', name: 'New there' })] });
    host.emit({ event: 'library', kind: 'changed' });
    await settle();
    expect(c.state.data.shortcuts.map((s) => s.name)).toEqual(['Alpha', 'New there']);
    expect(host.count('save_app_state')).toBe(saves);
    c.destroy();
  });

  it('leaves an unreadable outside version for the next change', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Alpha' })] }));
    const c = host.controller();
    await c.start();
    await settle();
    host.fail('get_app_state', 'Settings file is invalid: cut short');
    host.emit({ event: 'library', kind: 'changed' });
    await settle();
    expect(c.state.data.shortcuts.map((s) => s.name)).toEqual(['Alpha']);
    expect(c.state.toast).toBe('');
    c.destroy();
  });

  it('says once where an unreadable outside version was kept', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })] }));
    const c = host.controller();
    await c.start();
    await settle();
    host.on('save_app_state', () => ({ keptAs: '/data/velkaro.json.unreadable-20261214-101010' }));
    await c.togglePinned();
    expect(c.state.toast).toContain('velkaro.json.unreadable-20261214-101010');
    c.destroy();
  });

  it('gives up with a message when the file changes at every try', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })] }));
    const c = host.controller();
    await c.start();
    await settle();
    host.on('save_app_state', () => ({ changedOutside: stateWith({ shortcuts: [entry({ id: 'a' })] }) }));
    await c.togglePinned();
    expect(host.count('save_app_state')).toBe(3);
    expect(c.state.toast).toBe('Another program keeps changing the library file; try again in a moment');
    c.destroy();
  });
});
