import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLocale, locale } from '../../src/i18n';
import { REST_MS } from '../../src/app/controller';
import type { ShortcutInfo } from '../../src/model/types';
import { defaultSettings } from '../../src/model/types';
import { validateImport } from '../../src/model/validate';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));
afterEach(() => vi.useRealTimers());

function reading(over: Partial<ShortcutInfo> = {}): ShortcutInfo {
  return {
    name: 'X',
    originalShortcutPath: 'C:\\Users\\u\\Desktop\\X.lnk',
    targetPath: 'C:\\Apps\\x.exe',
    arguments: '--a',
    workingDirectory: 'C:\\Apps',
    iconPath: 'C:\\Apps\\x.exe',
    iconIndex: 2,
    iconDataUrl: 'data:image/png;base64,QQ==',
    description: 'desc',
    hotkey: '1601',
    showCommand: 'maximized',
    ...over,
  };
}

async function started(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  return c;
}

describe('import flow', () => {
  it('takes the first dropped path ending in .lnk or .url, ignoring case, or tells that none was', async () => {
    const host = new FakeHost().on('parse_shortcut', (a) => reading({ originalShortcutPath: String(a.path) }));
    const c = await started(host);
    host.emit({ event: 'drag', kind: 'over', paths: [] });
    expect(c.state.isDragOver).toBe(true);
    host.emit({ event: 'drag', kind: 'drop', paths: ['C:\\a.txt', 'C:\\B.LNK', 'C:\\c.lnk'] });
    expect(c.state.isDragOver).toBe(false);
    await settle();
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual(['C:\\B.LNK']);
    expect(c.state.pendingImport?.originalShortcutPath).toBe('C:\\B.LNK');
    host.emit({ event: 'drag', kind: 'drop', paths: ['C:\\notes.txt', 'C:\\Game.URL', 'C:\\c.lnk'] });
    await settle();
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual(['C:\\B.LNK', 'C:\\Game.URL']);
    host.emit({ event: 'drag', kind: 'drop' });
    expect(c.state.toast).toBe('Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported');
    c.destroy();
  });

  it('strips white space and one pair of quotes from a typed path; cancel or empty ends', async () => {
    const host = new FakeHost().on('parse_shortcut', () => reading());
    const c = await started(host);
    host.prompts.push(null, '', '  " C:\\My Links\\a.lnk "  ', 'C:\\no-quote.lnk"');
    for (let i = 0; i < 4; i++) await c.promptShortcutPath();
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual([' C:\\My Links\\a.lnk ', 'C:\\no-quote.lnk']);
    c.destroy();
  });

  it('shows the host text when the shortcut cannot be read', async () => {
    const host = new FakeHost().fail('parse_shortcut', 'Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported');
    const c = await started(host);
    await c.beginImport('C:\\a.txt');
    expect(c.state.toast).toBe('Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported');
    expect(c.state.pendingImport).toBeNull();
    c.destroy();
  });

  it('asks at most one question: overwrite wins over duplicate target', async () => {
    const stored = entry({ id: 'old', name: 'X', originalShortcutPath: ' c:\\users\\u\\desktop\\x.LNK', targetPath: 'C:\\Apps\\x.exe', arguments: '--a' });
    const host = new FakeHost(stateWith({ shortcuts: [stored] })).on('parse_shortcut', () => reading());
    const c = await started(host);
    host.confirms.push(false);
    await c.beginImport('x');
    expect(host.asked).toEqual(['This shortcut already exists. Overwrite the existing entry?']);
    expect(c.state.pendingImport).toBeNull();
    host.confirms.push(true);
    await c.beginImport('x');
    // The overwritten entry's own name doesn't count as taken.
    expect(c.state.pendingImport).toMatchObject({ name: 'X', overwriteId: 'old', groupId: 'group-ungrouped' });
    expect(host.asked).toHaveLength(2);
    c.destroy();
  });

  it.each([
    ['--a', true],
    ['--A', false],
    ['--a ', false],
  ])('same target with arguments %j counts as duplicate: %s', async (args, duplicate) => {
    const stored = entry({ originalShortcutPath: 'elsewhere.lnk', targetPath: ' c:\\apps\\X.EXE', arguments: args });
    const host = new FakeHost(stateWith({ shortcuts: [stored] })).on('parse_shortcut', () => reading());
    const c = await started(host);
    host.confirms.push(true);
    await c.beginImport('x');
    expect(host.asked).toEqual(duplicate ? ['A shortcut with the same target and arguments already exists. Import it as a new entry anyway?'] : []);
    expect(c.state.pendingImport?.overwriteId).toBeUndefined();
    c.destroy();
  });

  it('offers a free name and the filter group, resetting the delete box from the settings', async () => {
    const host = new FakeHost(
      stateWith({
        shortcuts: [entry({ name: 'X' }), entry({ name: 'X 2' })],
        settings: { ...defaultSettings(), autoDeleteDesktopShortcut: false },
      }),
    ).on('parse_shortcut', () => reading());
    const c = await started(host);
    c.state.deleteAfterImport = true;
    c.selectGroup('group-common');
    await c.beginImport('x');
    expect(c.state.pendingImport).toMatchObject({ name: 'X 3', groupId: 'group-common' });
    expect(c.state.deleteAfterImport).toBe(false);
    c.destroy();
  });

  it('builds a new record: trimmed fields, favorite in Favorites, next order, then deletes the link', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ groupId: 'group-common', sortOrder: 40 })] }))
      .on('parse_shortcut', () => reading())
      .on('delete_shortcut_file', () => ({ deleted: true, message: 'Desktop shortcut deleted' }));
    const c = await started(host);
    c.selectGroup('group-common');
    await c.beginImport('x');
    Object.assign(c.state.pendingImport!, { name: '  Named ', targetPath: ' C:\\t.exe ', arguments: ' -x ', workingDirectory: ' C:\\w ' });
    await c.confirmImport();
    const record = c.state.data.shortcuts[1];
    expect(Object.keys(record)).toEqual([
      'id', 'name', 'originalShortcutPath', 'targetPath', 'arguments', 'workingDirectory', 'iconPath', 'iconIndex', 'iconDataUrl',
      'groupId', 'isFavorite', 'sortOrder', 'remark', 'description', 'hotkey', 'showCommand', 'createdAt', 'updatedAt',
    ]);
    expect(record).toMatchObject({
      name: 'Named', targetPath: 'C:\\t.exe', arguments: ' -x ', workingDirectory: 'C:\\w',
      originalShortcutPath: 'C:\\Users\\u\\Desktop\\X.lnk', iconPath: 'C:\\Apps\\x.exe', iconIndex: 2, iconDataUrl: 'data:image/png;base64,QQ==',
      description: 'desc', hotkey: '1601', showCommand: 'maximized',
      groupId: 'group-common', isFavorite: true, sortOrder: 50, remark: '',
    });
    expect(record.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(record.createdAt).toBe(record.updatedAt);
    const order = host.names().filter((n) => n === 'save_app_state' || n === 'delete_shortcut_file');
    expect(order).toEqual(['save_app_state', 'delete_shortcut_file']);
    expect(host.sent('delete_shortcut_file')[0].args).toEqual({ path: 'C:\\Users\\u\\Desktop\\X.lnk', expectedPath: 'C:\\Users\\u\\Desktop\\X.lnk' });
    expect(c.state.toast).toBe('Desktop shortcut deleted');
    expect(c.state.pendingImport).toBeNull();
    c.destroy();
  });

  it('an overwrite keeps identity, favorite flag, order, notes, creation time and place', async () => {
    const old = entry({ id: 'old', name: 'Old', originalShortcutPath: 'C:\\Users\\u\\Desktop\\X.lnk', isFavorite: true, sortOrder: 70, remark: 'note', createdAt: 'c0', groupId: 'g1' });
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'first' }), old, entry({ id: 'last' })] })).on('parse_shortcut', () => reading());
    const c = await started(host);
    host.confirms.push(true);
    await c.beginImport('x');
    c.state.deleteAfterImport = false;
    await c.confirmImport();
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['first', 'old', 'last']);
    expect(c.state.data.shortcuts[1]).toMatchObject({
      id: 'old', name: 'X', isFavorite: true, sortOrder: 70, remark: 'note', createdAt: 'c0', groupId: 'group-ungrouped', arguments: '--a',
    });
    expect(c.state.toast).toBe('Imported');
    expect(host.count('delete_shortcut_file')).toBe(0);
    c.destroy();
  });

  it('a failed save keeps the form open and the link; confirming again doesn\'t duplicate', async () => {
    const host = new FakeHost().on('parse_shortcut', () => reading()).fail('save_app_state', 'disk full');
    const c = await started(host);
    await c.beginImport('x');
    await c.confirmImport();
    expect(c.state.pendingImport).not.toBeNull();
    expect(c.state.toast).toBe('disk full');
    await c.confirmImport();
    expect(c.state.data.shortcuts).toHaveLength(1);
    expect(host.count('delete_shortcut_file')).toBe(0);
    c.destroy();
  });

  it('a failed delete still keeps the saved entry and says so', async () => {
    const host = new FakeHost().on('parse_shortcut', () => reading()).fail('delete_shortcut_file', 'Access is denied');
    const c = await started(host);
    await c.beginImport('x');
    await c.confirmImport();
    expect(c.state.toast).toBe('Imported, but the shortcut could not be deleted: Access is denied');
    expect(host.stored.shortcuts).toHaveLength(1);
    c.destroy();
  });
});

describe('entry operations', () => {
  it('launch shows the warning or "Launched" and hides only after a success when asked', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })], settings: { ...defaultSettings(), hideAfterLaunch: true } }))
      .on('launch_shortcut', () => ({ launched: true, warning: '' }));
    const c = await started(host);
    await c.launch(c.state.data.shortcuts[0]);
    expect(c.state.toast).toBe('Launched');
    expect(host.names().slice(-2)).toEqual(['launch_shortcut', 'hide_window_to_tray']);
    host.on('launch_shortcut', () => ({ launched: true, warning: 'Start folder missing' }));
    await c.launch(c.state.data.shortcuts[0]);
    expect(c.state.toast).toBe('Start folder missing');
    host.fail('launch_shortcut', 'No such file');
    await c.launch(c.state.data.shortcuts[0]);
    expect(c.state.toast).toBe('No such file');
    expect(host.count('hide_window_to_tray')).toBe(2);
    c.destroy();
  });

  it('a link of a scheme not yet allowed opens only after the user says so, and "Always allow" keeps the scheme', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Space Game', targetPath: 'steam://rungameid/1' })] }));
    // The host asks unless the scheme is allowed for this launch or in the stored settings.
    host.on('launch_shortcut', (a) =>
      a.allowScheme === 'steam' || host.stored.settings.allowedSchemes?.includes('steam')
        ? { launched: true, warning: '' }
        : { launched: false, warning: '', consentScheme: 'steam', handler: 'Steam' },
    );
    const c = await started(host);
    const tile = () => c.state.data.shortcuts[0];
    const launches = () => host.sent('launch_shortcut').map((r) => r.args);

    // Cancelled: nothing more is sent, nothing is said or stored.
    await c.launch(tile());
    expect(host.asked).toEqual(['"Space Game" opens a steam: link with Steam. Open it?']);
    expect(host.consentBoxes).toEqual(['Always allow steam: links']);
    expect(launches()).toEqual([{ shortcutId: 'a', allowScheme: '' }]);
    expect(c.state.toast).toBe('');
    expect(host.count('save_app_state')).toBe(0);

    // Open: once, for this launch alone.
    host.consents.push('once');
    await c.launch(tile());
    expect(launches().slice(1)).toEqual([{ shortcutId: 'a', allowScheme: '' }, { shortcutId: 'a', allowScheme: 'steam' }]);
    expect(c.state.toast).toBe('Launched');
    expect(host.count('save_app_state')).toBe(0);
    expect(c.state.data.settings.allowedSchemes).toBeUndefined();

    // Always allow: stored before the launch that opens it; later launches ask no more.
    host.consents.push('always');
    await c.launch(tile());
    expect(host.stored.settings.allowedSchemes).toEqual(['steam']);
    expect(host.names().slice(-3)).toEqual(['launch_shortcut', 'save_app_state', 'launch_shortcut']);
    const asked = host.asked.length;
    await c.launch(tile());
    expect(host.asked).toHaveLength(asked);
    expect(launches().at(-1)).toEqual({ shortcutId: 'a', allowScheme: '' });
    expect(c.state.toast).toBe('Launched');
    c.destroy();
  });

  it('an import takes allowed schemes only as the state file keeps them', () => {
    const schemes = ['steam', 'com.epicgames.launcher', 'a+b-c.9'];
    expect(validateImport({ settings: { allowedSchemes: schemes } }).settings.allowedSchemes).toEqual(schemes);
    const hundredAndOne = Array.from({ length: 101 }, (_, i) => `s${i}`);
    for (const bad of [['Steam'], ['steam', 'steam'], ['s'], ['steam:'], [''], 'steam', [1], null, hundredAndOne]) {
      expect(() => validateImport({ settings: { allowedSchemes: bad } })).toThrow('settings.allowedSchemes');
    }
  });

  it('a host that asks again after the user allowed the link is not asked about twice', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Game' })] })).on('launch_shortcut', () => ({
      launched: false,
      warning: '',
      consentScheme: 'com.example.game',
      handler: '',
    }));
    const c = await started(host);
    host.consents.push('once', 'once');
    await c.launch(c.state.data.shortcuts[0]);
    expect(host.asked).toEqual(['"Game" opens a com.example.game: link with the program set up for it. Open it?']);
    expect(host.count('launch_shortcut')).toBe(2);
    expect(c.state.toast).toBe('');
    c.destroy();
  });

  it('run as administrator is offered only where the host says so, and a declined prompt says nothing', async () => {
    const plainHost = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })] }));
    const plain = await started(plainHost);
    await settle();
    expect(plainHost.count('shell.capabilities')).toBe(1);
    expect(plain.state.capabilities.runAsAdministrator).toBe(false);
    plain.state.contextMenu = { open: true, x: 0, y: 0, type: 'shortcut', shortcut: plain.state.data.shortcuts[0], group: null, fromKeyboard: false };
    await plain.menuLaunchAsAdministrator();
    expect(plainHost.count('launch_shortcut_as_admin')).toBe(0);
    plain.destroy();

    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })], settings: { ...defaultSettings(), hideAfterLaunch: true } }))
      .on('shell.capabilities', () => ({ runAsAdministrator: true }))
      .on('launch_shortcut_as_admin', () => ({ launched: false, warning: '' }));
    const c = await started(host);
    await vi.waitFor(() => expect(c.state.capabilities.runAsAdministrator).toBe(true));
    const open = (): void => {
      c.state.contextMenu = { open: true, x: 0, y: 0, type: 'shortcut', shortcut: c.state.data.shortcuts[0], group: null, fromKeyboard: false };
    };
    open();
    await c.menuLaunchAsAdministrator();
    expect(c.state.toast).toBe('');
    expect(c.state.contextMenu.open).toBe(false);
    expect(host.count('hide_window_to_tray')).toBe(0);

    host.on('launch_shortcut_as_admin', () => ({ launched: true, warning: '' }));
    open();
    await c.menuLaunchAsAdministrator();
    expect(c.state.toast).toBe('Launched');
    expect(host.sent('launch_shortcut_as_admin').map((s) => s.args)).toEqual([{ shortcutId: 'a' }, { shortcutId: 'a' }]);
    expect(host.count('hide_window_to_tray')).toBe(1);

    host.fail('launch_shortcut_as_admin', 'No such file');
    open();
    await c.menuLaunchAsAdministrator();
    expect(c.state.toast).toBe('No such file');
    c.destroy();
  });

  it('an edit of the name alone keeps the icon; a new target empties and refetches it', async () => {
    const icon = 'data:image/png;base64,QQ==';
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', iconDataUrl: icon, iconIndex: 4, iconPath: 'C:\\i.ico' })] }))
      .on('extract_icon_data', () => 'data:image/png;base64,Tk VX'.replace(' ', ''));
    const c = await started(host);
    c.startEdit(c.state.data.shortcuts[0]);
    c.state.editingShortcut!.name = '  Renamed ';
    c.state.editingShortcut!.remark = ' note ';
    await c.saveShortcutEdit();
    expect(c.state.data.shortcuts[0]).toMatchObject({ name: 'Renamed', remark: 'note', iconDataUrl: icon });
    expect(host.count('extract_icon_data')).toBe(0);
    expect(c.state.toast).toBe('Saved');
    expect(c.state.editingShortcut).toBeNull();

    c.startEdit(c.state.data.shortcuts[0]);
    c.state.editingShortcut!.targetPath = 'C:\\new.exe';
    c.state.editingShortcut!.groupId = 'group-common';
    await c.saveShortcutEdit();
    expect(host.sent('extract_icon_data')[0].args).toEqual({ iconPath: 'C:\\i.ico', targetPath: 'C:\\new.exe', iconIndex: 4 });
    expect(c.state.data.shortcuts[0]).toMatchObject({ iconDataUrl: 'data:image/png;base64,TkVX', groupId: 'group-common', isFavorite: false, sortOrder: 10 });
    expect(host.stored.shortcuts[0].iconDataUrl).toBe('data:image/png;base64,TkVX');
    c.destroy();
  });

  it('an edit of an entry removed meanwhile only closes the form', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' })] }));
    const c = await started(host);
    c.startEdit(c.state.data.shortcuts[0]);
    c.state.data.shortcuts = [];
    await c.saveShortcutEdit();
    expect(c.state.editingShortcut).toBeNull();
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });

  it('moves within the entry\'s own group by sortOrder; at the ends the menu stays open', async () => {
    const host = new FakeHost(
      stateWith({
        shortcuts: [
          entry({ id: 'a', groupId: 'g', sortOrder: 30 }),
          entry({ id: 'other', groupId: 'h', sortOrder: 15 }),
          entry({ id: 'b', groupId: 'g', sortOrder: 10 }),
          entry({ id: 'c', groupId: 'g', sortOrder: 20 }),
        ],
      }),
    );
    const c = await started(host);
    const [a, , b] = c.state.data.shortcuts;
    c.openShortcutMenu(new MouseEvent('contextmenu'), a);
    await c.moveShortcut(a, 1);
    expect(c.state.contextMenu.open).toBe(true);
    await c.moveShortcut(b, -1);
    expect(host.count('save_app_state')).toBe(0);
    await c.moveShortcut(a, -1);
    expect(c.state.data.shortcuts.map((s) => s.sortOrder)).toEqual([20, 15, 10, 30]);
    expect(c.state.contextMenu.open).toBe(false);
    c.destroy();
  });

  it.each([
    ['a group removed meanwhile', 'gone', null],
    ['its own group', 'u1', 'u1'],
    ['another group', 'group-ungrouped', 'group-ungrouped'],
  ])('move to group: %s', async (_label, picked, target) => {
    const host = new FakeHost(
      stateWith({
        groups: [...builtInGroups(), group({ id: 'u1', name: 'Games', sortOrder: 30 })],
        shortcuts: [entry({ id: 'a', groupId: 'u1', sortOrder: 50, isFavorite: true }), entry({ groupId: 'group-ungrouped', sortOrder: 70 })],
      }),
    );
    const c = await started(host);
    const a = c.state.data.shortcuts[0];
    c.openShortcutMenu(new MouseEvent('contextmenu'), a);
    await c.moveToGroup(a, picked);
    // The menu goes whatever the outcome, and no question is asked.
    expect(c.state.contextMenu.open).toBe(false);
    expect(host.asked).toEqual([]);
    if (target === null) {
      expect(a.groupId).toBe('u1');
      expect(host.count('save_app_state')).toBe(0);
    } else {
      // Its own previous order counts among the group's values: own group gives 60.
      expect([a.groupId, a.sortOrder, a.isFavorite]).toEqual([target, target === 'u1' ? 60 : 80, true]);
      expect(host.stored.shortcuts[0].groupId).toBe(target);
    }
    c.destroy();
  });

  it('reload writes the reading over the entry and keeps its own fields; failure changes nothing', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Mine', remark: 'r', groupId: 'g', isFavorite: true, sortOrder: 5, createdAt: 'c0' })] }))
      .fail('parse_shortcut', 'The file was not found');
    const c = await started(host);
    const a = c.state.data.shortcuts[0];
    c.openShortcutMenu(new MouseEvent('contextmenu'), a);
    await c.reparse(a);
    expect(c.state.toast).toBe('The file was not found');
    expect(a.name).toBe('Mine');
    expect(c.state.contextMenu.open).toBe(false);
    host.on('parse_shortcut', () => reading());
    await c.reparse(a);
    expect(a).toMatchObject({ ...reading(), id: 'a', remark: 'r', groupId: 'g', isFavorite: true, sortOrder: 5, createdAt: 'c0' });
    expect(c.state.toast).toBe('Shortcut info reloaded');
    c.destroy();
  });

  it('remove asks first; favorite toggles without a toast; open location shows failures', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Calc' })] })).fail('open_target_folder', 'gone');
    const c = await started(host);
    const a = c.state.data.shortcuts[0];
    await c.toggleFavorite(a);
    expect(host.stored.shortcuts[0].isFavorite).toBe(true);
    expect(c.state.toast).toBe('');
    await c.openTarget(a);
    expect(c.state.toast).toBe('gone');
    host.confirms.push(false, true);
    await c.removeShortcut(a);
    expect(host.asked.at(-1)).toBe('Remove "Calc" from the list? The app itself will not be deleted.');
    expect(c.state.data.shortcuts).toHaveLength(1);
    await c.removeShortcut(a);
    expect(host.stored.shortcuts).toHaveLength(0);
    expect(c.state.toast).toBe('Removed: Calc');
    c.destroy();
  });
});

describe('settings and data', () => {
  it('save applies always-on-top and start-up, saves, applies the language, then closes', async () => {
    const host = new FakeHost();
    const c = await started(host);
    c.openSettings();
    c.state.data.settings.language = 'fr-FR';
    const before = host.calls.length;
    await c.saveSettings();
    expect(host.names().slice(before)).toEqual(['set_window_always_on_top', 'set_launch_at_startup', 'save_app_state', 'set_language']);
    expect(c.state.settingsOpen).toBe(false);
    expect(c.state.toast).toBe('Paramètres enregistrés');
    c.destroy();
  });

  it('a failing step keeps the dialog open and stops there', async () => {
    const host = new FakeHost().fail('set_launch_at_startup', 'denied');
    const c = await started(host);
    c.openSettings();
    await c.saveSettings();
    expect(c.state.settingsOpen).toBe(true);
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });

  it('exports the whole working copy with the UTC date in the name and two-space indentation', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-03-01T23:30:00.000Z'));
    const host = new FakeHost(stateWith({ shortcuts: [entry({ name: 'Ünïcode "q"' })] }));
    const c = await started(host);
    c.exportConfig();
    const [file] = host.downloads;
    expect(file.name).toBe('velkaro-2024-03-01.json');
    expect(file.text).toBe(JSON.stringify({ shortcuts: c.state.data.shortcuts, groups: c.state.data.groups, settings: c.state.data.settings }, null, 2));
    expect(file.text).toContain('Ünïcode \\"q\\"');
    c.destroy();
  });

  it("says so when the host could not open its Save dialog for the export", async () => {
    const host = new FakeHost();
    const c = await started(host);
    c.openSettings();
    c.exportConfig();
    host.emit({ event: 'download', kind: 'failed', error: 'The Save dialog could not be opened: Access is denied.' });
    expect(c.state.toast).toBe('Export failed: The Save dialog could not be opened: Access is denied.');
    expect(c.state.settingsOpen).toBe(true);
    c.destroy();
  });

  it('imports a file aside: icons fetched, one save, then taken over and the language applied', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'mine' })] })).on('extract_icon_data', () => 'data:image/png;base64,QQ==');
    const c = await started(host);
    c.selectGroup('gone');
    const savesBefore = host.count('save_app_state');
    const file = { shortcuts: [entry({ id: 'in', iconPath: 'x.ico', iconDataUrl: undefined as never })], settings: { language: 'de-DE', extra: 1 } };
    await c.importConfig(JSON.stringify(file));
    expect(c.state.data.shortcuts.map((s) => [s.id, s.iconDataUrl])).toEqual([['in', 'data:image/png;base64,QQ==']]);
    expect(c.state.data.groups.map((g) => g.id)).toEqual(['group-common', 'group-ungrouped']);
    expect(c.state.data.settings).toMatchObject({ ...defaultSettings(), language: 'de-DE', extra: 1 });
    expect(host.count('save_app_state') - savesBefore).toBe(1);
    expect(locale.value).toBe('de-DE');
    expect(c.state.toast).toBe('Einstellungen importiert');
    expect(c.state.activeGroupId).toBe('gone');
    c.destroy();
  });

  it.each([
    ['not json {', 'Import failed: the file is not valid JSON'],
    ['[1]', 'Import failed: the file holds no Velkaro data'],
    ['{"shortcuts": {}}', 'Import failed: shortcuts is missing or invalid'],
    ['{"groups": [{"id": "g", "name": "G", "sortOrder": 1.5, "createdAt": "", "updatedAt": ""}]}', 'Import failed: groups[0].sortOrder is missing or invalid'],
    ['{"shortcuts": [{"id": "x"}]}', 'Import failed: shortcuts[0].name is missing or invalid'],
    ['{"settings": {"isPinned": "yes"}}', 'Import failed: settings.isPinned is missing or invalid'],
    ['{"settings": {"windowWidth": 2147483648}}', 'Import failed: settings.windowWidth is missing or invalid'],
  ])('a damaged file %s changes nothing', async (text, message) => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'mine' })] }));
    const c = await started(host);
    const before = JSON.stringify(c.state.data);
    await c.importConfig(text);
    expect(c.state.toast).toBe(message);
    expect(JSON.stringify(c.state.data)).toBe(before);
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });

  it('an import the host refuses to store leaves the working copy as it was', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'mine' })] }));
    const c = await started(host);
    host.fail('save_app_state', 'disk full');
    const before = JSON.stringify(c.state.data);
    await c.importConfig(JSON.stringify({ shortcuts: [] }));
    expect(c.state.toast).toBe('Import failed: disk full');
    expect(JSON.stringify(c.state.data)).toBe(before);
    c.destroy();
  });

  it('clear empties the library, rebuilds the groups, restores and applies the default settings', async () => {
    setLocale('en-US');
    const host = new FakeHost(
      stateWith({
        shortcuts: [entry()],
        groups: [...builtInGroups(), group({ id: 'u' })],
        settings: { ...defaultSettings(), alwaysOnTop: true, launchAtStartup: true, language: 'ja-JP', showGroupBar: false },
      }),
    );
    const c = await started(host);
    c.selectGroup('u');
    host.confirms.push(false);
    await c.clearData();
    expect(c.state.data.shortcuts).toHaveLength(1);
    host.confirms.push(true);
    const before = host.calls.length;
    await c.clearData();
    expect(host.stored.shortcuts).toEqual([]);
    expect(host.stored.groups.map((g) => [g.id, g.sortOrder])).toEqual([['group-common', 10], ['group-ungrouped', 20]]);
    expect(host.stored.settings).toEqual(defaultSettings());
    expect(c.state.activeGroupId).toBe('all');
    expect(host.calls.slice(before).map((x) => [x.cmd, x.args.enabled])).toEqual([
      ['save_app_state', undefined], ['set_window_always_on_top', false], ['set_launch_at_startup', false],
      ['get_system_locale', undefined], ['set_language', undefined], ['set_global_hot_key', undefined],
    ]);
    expect(c.state.toast).toBe('Cleared');
    c.destroy();
  });

  it('Escape closes every form and the menu without saving', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry()] })).on('parse_shortcut', () => reading());
    const c = await started(host);
    await c.beginImport('x');
    c.startEdit(c.state.data.shortcuts[0]);
    c.openSettings();
    c.openGroupMenu(new MouseEvent('contextmenu'), null);
    host.events.dispatchEvent(Object.assign(new Event('keydown'), { key: 'Escape' }));
    expect([c.state.pendingImport, c.state.editingShortcut, c.state.settingsOpen, c.state.contextMenu.open]).toEqual([null, null, false, false]);
    expect(host.count('save_app_state')).toBe(0);
    c.destroy();
  });
});

describe('dock controller', () => {
  function dockHost(settings: Partial<ReturnType<typeof defaultSettings>>) {
    const host = new FakeHost(stateWith({ settings: { ...defaultSettings(), ...settings } }));
    host.on('watch_dock_band', () => null);
    return host;
  }
  const dockCalls = (host: FakeHost) =>
    host.names().filter((n) => n.includes('dock') || n.startsWith('snap') || (n.startsWith('shell.') && n !== 'shell.capabilities'));
  const moved = { event: 'window', kind: 'moved' };
  const band = { event: 'dock', kind: 'band' };

  it.each([
    [{ autoHideWhenDocked: false, dockPosition: 'top' }],
    [{ isPinned: true, dockPosition: 'top' }],
  ])('suspended (%j): no dock request of any kind', async (settings) => {
    vi.useFakeTimers();
    const host = dockHost(settings);
    const c = await started(host);
    host.emit(moved);
    host.emit(band);
    await vi.advanceTimersByTimeAsync(REST_MS * 3);
    await c.showDockedWindow();
    await c.hideDockedWindowNow();
    expect(dockCalls(host)).toEqual([]);
    c.destroy();
  });

  it('asks nothing on a clock: one snap check at start, then none while nothing moves', async () => {
    vi.useFakeTimers();
    const host = dockHost({ dockPosition: 'top' });
    const c = await started(host);
    expect(dockCalls(host)).toEqual(['snap_window_if_near_edge']);
    const before = host.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(host.calls.length).toBe(before);
    c.destroy();
  });

  it('watching: a move is checked once the window is at rest; a new edge is recorded and saved once', async () => {
    vi.useFakeTimers();
    const host = dockHost({ dockPosition: 'none' });
    const c = await started(host);
    await c.showDockedWindow();
    await c.hideDockedWindowNow();
    expect(dockCalls(host)).toEqual(['snap_window_if_near_edge']);
    host.on('snap_window_if_near_edge', () => ({ docked: true, position: 'left' }));
    // Still moving: every move puts the check off.
    for (let i = 0; i < 5; i++) {
      host.emit(moved);
      await vi.advanceTimersByTimeAsync(REST_MS - 50);
    }
    expect(host.count('snap_window_if_near_edge')).toBe(1);
    await vi.advanceTimersByTimeAsync(50);
    expect(host.count('snap_window_if_near_edge')).toBe(2);
    expect(c.state.data.settings.dockPosition).toBe('left');
    expect(host.count('save_app_state')).toBe(1);
    // The same edge again: nothing to save.
    host.emit(moved);
    await vi.advanceTimersByTimeAsync(REST_MS);
    expect(host.count('snap_window_if_near_edge')).toBe(3);
    expect(host.count('save_app_state')).toBe(1);
    c.destroy();
  });

  it('leaving the suspended state checks the place once, for a window moved while pinned', async () => {
    vi.useFakeTimers();
    const host = dockHost({ isPinned: true });
    const c = await started(host);
    host.emit(moved);
    await vi.advanceTimersByTimeAsync(REST_MS);
    expect(host.count('snap_window_if_near_edge')).toBe(0);
    c.state.data.settings.isPinned = false;
    await vi.advanceTimersByTimeAsync(0);
    expect(host.count('snap_window_if_near_edge')).toBe(1);
    c.destroy();
  });

  it('docked: leaving hides and has the host watch the band; the band and a drag over show', async () => {
    const host = dockHost({ dockPosition: 'right' });
    const c = await started(host);
    await c.hideDockedWindowNow();
    expect(dockCalls(host).slice(1)).toEqual(['hide_docked_window', 'watch_dock_band']);
    expect(host.sent('watch_dock_band').map((r) => r.args)).toEqual([{ position: 'right' }]);
    host.emit(band);
    await settle();
    expect(host.sent('show_docked_window').map((r) => r.args)).toEqual([{ position: 'right' }]);
    await c.showDockedWindow();
    host.emit({ event: 'drag', kind: 'over' });
    await settle();
    expect(host.count('show_docked_window')).toBe(3);
    c.destroy();
  });

  it('a hide that fails leaves no watch behind', async () => {
    const host = dockHost({ dockPosition: 'top' }).fail('hide_docked_window', 'no window');
    const c = await started(host);
    await c.hideDockedWindowNow();
    expect(host.count('watch_dock_band')).toBe(0);
    c.destroy();
  });
});
