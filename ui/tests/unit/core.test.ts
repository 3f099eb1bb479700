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
