import { beforeEach, describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import App from '../../src/App.vue';
import { setLocale } from '../../src/i18n';
import { createDialogService } from '../../src/app/dialogs';
import { ICON_REQUESTS_AT_ONCE } from '../../src/app/startMenu';
import { HostError } from '../../src/host/bridge';
import {
  filterStartMenuApps,
  iconSource,
  readStartMenuApps,
  readStartMenuListing,
  sortStartMenuApps,
  type StartMenuApp,
} from '../../src/model/startMenu';
import type { ShortcutInfo, ShortcutRecord } from '../../src/model/types';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

const PROGRAMS = 'C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs';

function app(name: string, over: Partial<StartMenuApp> = {}): StartMenuApp {
  return {
    name,
    path: `${PROGRAMS}\\${name}.lnk`,
    targetPath: `C:\\Apps\\${name}.exe`,
    arguments: '',
    iconPath: '',
    iconIndex: 0,
    ...over,
  };
}

/** What parse_shortcut answers for a Start menu item. */
function readingOf(item: StartMenuApp): ShortcutInfo {
  return {
    name: item.name,
    originalShortcutPath: item.path,
    targetPath: item.targetPath,
    arguments: item.arguments,
    workingDirectory: 'C:\\Apps',
    iconPath: item.iconPath,
    iconIndex: item.iconIndex,
    iconDataUrl: 'data:image/png;base64,QQ==',
    description: '',
    hotkey: '',
    showCommand: 'normal',
  };
}

/** A host whose Start menu holds the given apps and reads each of their shortcuts. */
/** The listing answer of a host that looked at the whole menu. */
function listing(apps: StartMenuApp[]) {
  return { apps: apps.map((a) => ({ ...a })), stopped: null };
}

function hostWith(apps: StartMenuApp[], shortcuts: ShortcutRecord[] = []) {
  const byPath = new Map(apps.map((a) => [a.path, a]));
  return new FakeHost(stateWith({ shortcuts, groups: [...builtInGroups(), group({ id: 'g-tools', name: 'Tools', sortOrder: 30 })] }))
    .on('list_start_menu_apps', () => listing(apps))
    .on('parse_shortcut', (args) => {
      const item = byPath.get(String(args.path));
      if (!item) throw new HostError('The file cannot be read');
      return readingOf(item);
    });
}

async function openedPicker(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  await c.openStartMenu();
  return c;
}

function tick(c: Awaited<ReturnType<typeof openedPicker>>, ...names: string[]) {
  for (const name of names) {
    const found = c.state.picker!.apps.find((a) => a.name === name);
    if (!found) throw new Error(`no app ${name}`);
    c.togglePickedApp(found.path);
  }
}

const OVERWRITE = 'This shortcut already exists. Overwrite the existing entry?';
const DUPLICATE = 'A shortcut with the same target and arguments already exists. Import it as a new entry anyway?';

describe('adding apps from the Start menu', () => {
  it('adds the ticked apps in list order into the chosen group with one save, touching no file', async () => {
    const host = hostWith([app('Zeta'), app('alpha'), app('Beta'), app('Gamma')], [entry({ groupId: 'g-tools', sortOrder: 40 })]);
    const c = await openedPicker(host);
    expect(c.state.picker!.apps.map((a) => a.name)).toEqual(['alpha', 'Beta', 'Gamma', 'Zeta']);
    tick(c, 'Zeta', 'alpha', 'Beta');
    c.state.picker!.groupId = 'g-tools';
    const savesBefore = host.count('save_app_state');
    await c.addPickedApps();
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual([app('alpha').path, app('Beta').path, app('Zeta').path]);
    expect(host.count('save_app_state') - savesBefore).toBe(1);
    expect(host.count('delete_shortcut_file')).toBe(0);
    const added = host.stored.shortcuts.slice(1);
    expect(added.map((s) => [s.name, s.groupId, s.sortOrder, s.isFavorite, s.originalShortcutPath])).toEqual([
      ['alpha', 'g-tools', 50, false, app('alpha').path],
      ['Beta', 'g-tools', 60, false, app('Beta').path],
      ['Zeta', 'g-tools', 70, false, app('Zeta').path],
    ]);
    expect(added[0]).toMatchObject({ workingDirectory: 'C:\\Apps', iconDataUrl: 'data:image/png;base64,QQ==', remark: '' });
    expect(new Set(added.map((s) => s.id)).size).toBe(3);
    expect(host.asked).toEqual([]);
    expect(c.state.toast).toBe('Added: 3');
    expect(c.state.picker).toBeNull();
    c.destroy();
  });

  // Each app is asked about once at most; a Cancel leaves out that app only.
  it.each([
    {
      case: 'the same shortcut file, declined',
      stored: () => entry({ id: 'old', name: 'Old', originalShortcutPath: ` ${PROGRAMS.toUpperCase()}\\BETA.LNK`, targetPath: 'C:\\Apps\\Beta.exe' }),
      answer: false,
      asked: [OVERWRITE],
      names: ['Old', 'alpha', 'Gamma'],
    },
    {
      case: 'the same shortcut file, accepted: the entry is overwritten in place',
      stored: () => entry({ id: 'old', name: 'Old', originalShortcutPath: `${PROGRAMS}\\Beta.lnk`, isFavorite: true, sortOrder: 5 }),
      answer: true,
      asked: [OVERWRITE],
      names: ['Beta', 'alpha', 'Gamma'],
    },
    {
      case: 'the same target and arguments, declined',
      stored: () => entry({ name: 'Old', originalShortcutPath: 'C:\\Users\\u\\Desktop\\B.lnk', targetPath: 'c:\\apps\\beta.EXE' }),
      answer: false,
      asked: [DUPLICATE],
      names: ['Old', 'alpha', 'Gamma'],
    },
    {
      case: 'the same target and arguments, accepted: a second entry',
      stored: () => entry({ name: 'Old', originalShortcutPath: 'C:\\Users\\u\\Desktop\\B.lnk', targetPath: 'C:\\Apps\\Beta.exe' }),
      answer: true,
      asked: [DUPLICATE],
      names: ['Old', 'alpha', 'Beta', 'Gamma'],
    },
    {
      case: 'the same target with other arguments: no duplicate',
      stored: () => entry({ name: 'Old', originalShortcutPath: 'C:\\Users\\u\\Desktop\\B.lnk', targetPath: 'C:\\Apps\\Beta.exe', arguments: '-x' }),
      answer: true,
      asked: [],
      names: ['Old', 'alpha', 'Beta', 'Gamma'],
    },
  ])('a duplicate of $case', async ({ stored, answer, asked, names }) => {
    const host = hostWith([app('alpha'), app('Beta'), app('Gamma')], [stored()]);
    const c = await openedPicker(host);
    tick(c, 'alpha', 'Beta', 'Gamma');
    host.confirms.push(answer);
    await c.addPickedApps();
    expect(host.asked).toEqual(asked);
    expect(host.stored.shortcuts.map((s) => s.name)).toEqual(names);
    expect(host.count('save_app_state')).toBe(1);
    c.destroy();
  });

  it('an overwrite keeps the entry\'s identity, favorite flag and order', async () => {
    const host = hostWith([app('Beta')], [entry({ id: 'old', originalShortcutPath: `${PROGRAMS}\\Beta.lnk`, isFavorite: true, sortOrder: 5, remark: 'note', createdAt: 'c0' })]);
    const c = await openedPicker(host);
    tick(c, 'Beta');
    c.state.picker!.groupId = 'g-tools';
    host.confirms.push(true);
    await c.addPickedApps();
    expect(host.stored.shortcuts).toEqual([
      expect.objectContaining({ id: 'old', name: 'Beta', isFavorite: true, sortOrder: 5, remark: 'note', createdAt: 'c0', groupId: 'g-tools' }),
    ]);
    expect(c.state.toast).toBe('Added: 1');
    c.destroy();
  });

  it('makes names unique against the library and the apps added before in the same batch', async () => {
    const apps = [
      app('Tool', { path: `${PROGRAMS}\\A\\Tool.lnk`, targetPath: 'C:\\A\\tool.exe' }),
      app('Tool', { path: `${PROGRAMS}\\B\\Tool.lnk`, targetPath: 'C:\\B\\tool.exe' }),
      app('Tool', { path: `${PROGRAMS}\\C\\Tool.lnk`, targetPath: 'C:\\C\\tool.exe' }),
    ];
    const host = hostWith(apps, [entry({ name: 'Tool' })]);
    const c = await openedPicker(host);
    for (const a of apps) c.togglePickedApp(a.path);
    await c.addPickedApps();
    expect(host.stored.shortcuts.map((s) => s.name)).toEqual(['Tool', 'Tool 2', 'Tool 3', 'Tool 4']);
    c.destroy();
  });

  it.each([
    { filter: 'all', start: 'group-ungrouped', favorite: false },
    { filter: 'g-tools', start: 'g-tools', favorite: false },
    { filter: 'group-common', start: 'group-common', favorite: true },
  ])('with the filter at $filter the group starts at $start; favorites: $favorite', async ({ filter, start, favorite }) => {
    const host = hostWith([app('alpha'), app('Beta')]);
    const c = host.controller();
    await c.start();
    await settle();
    c.selectGroup(filter);
    await c.openStartMenu();
    expect(c.state.picker!.groupId).toBe(start);
    tick(c, 'alpha', 'Beta');
    await c.addPickedApps();
    expect(host.stored.shortcuts.map((s) => [s.groupId, s.isFavorite])).toEqual([
      [start, favorite],
      [start, favorite],
    ]);
    c.destroy();
  });

  it('an app that can\'t be read is left out and told; the others are added', async () => {
    const host = hostWith([app('alpha'), app('Beta'), app('Gamma'), app('Delta')]);
    host.on('parse_shortcut', (args) => {
      if (String(args.path).endsWith('Beta.lnk')) throw new HostError('The shortcut file is damaged');
      if (String(args.path).endsWith('Delta.lnk')) throw new HostError('Access is denied');
      return readingOf(app(String(args.path).split('\\').pop()!.replace('.lnk', '')));
    });
    const c = await openedPicker(host);
    tick(c, 'alpha', 'Beta', 'Gamma', 'Delta');
    await c.addPickedApps();
    expect(host.stored.shortcuts.map((s) => s.name)).toEqual(['alpha', 'Gamma']);
    expect(c.state.toast).toBe('Added: 2. Could not be read: 2 (The shortcut file is damaged)');
    c.destroy();
  });

  it('a reading without a target is left out like an unreadable one', async () => {
    const host = hostWith([app('alpha'), app('Broken', { targetPath: '  ' })]);
    const c = await openedPicker(host);
    tick(c, 'alpha', 'Broken');
    await c.addPickedApps();
    expect(host.stored.shortcuts.map((s) => s.name)).toEqual(['alpha']);
    expect(c.state.toast).toBe('Added: 1. Could not be read: 1 (The shortcut names no program or address)');
    c.destroy();
  });

  it('saves nothing when nothing is ticked or every app was declined', async () => {
    const host = hostWith([app('alpha')], [entry({ originalShortcutPath: app('alpha').path })]);
    const c = await openedPicker(host);
    expect(c.canAddPicked(c.state.picker)).toBe(false);
    await c.addPickedApps();
    expect(host.count('parse_shortcut')).toBe(0);
    expect(c.state.picker).not.toBeNull();
    tick(c, 'alpha');
    host.confirms.push(false);
    await c.addPickedApps();
    expect(host.count('save_app_state')).toBe(0);
    expect(c.state.toast).toBe('Added: 0');
    c.destroy();
  });

  it('a failed save shows its text and keeps the picker, without the ticks that would only repeat', async () => {
    const host = hostWith([app('alpha'), app('Beta')]).fail('save_app_state', 'Disk full');
    const c = await openedPicker(host);
    tick(c, 'alpha', 'Beta');
    await c.addPickedApps();
    expect(c.state.toast).toBe('Disk full');
    expect(c.state.picker?.selected.size).toBe(0);
    expect(c.state.data.shortcuts).toHaveLength(2);
    c.destroy();
  });
});

describe('the picker', () => {
  it('shows the listing\'s failure in its own words and drops an answer for a picker closed meanwhile', async () => {
    const host = hostWith([]).fail('list_start_menu_apps', 'Access is denied. (os error 5)');
    const c = await openedPicker(host);
    expect(c.state.picker).toMatchObject({ status: 'failed', error: 'The Start menu could not be read: Access is denied. (os error 5)' });

    let answer: (v: unknown) => void = () => undefined;
    host.on('list_start_menu_apps', () => new Promise((r) => (answer = r)));
    const first = c.openStartMenu();
    expect(c.state.picker?.status).toBe('loading');
    c.handleKeydown('Escape');
    expect(c.state.picker).toBeNull();
    answer(listing([app('alpha')]));
    await first;
    expect(c.state.picker).toBeNull();
    c.destroy();
  });

  it('lists an empty Start menu as empty', async () => {
    const c = await openedPicker(hostWith([]));
    expect(c.state.picker).toMatchObject({ status: 'ready', apps: [] });
    c.destroy();
  });

  it('asks for icons only for rows in sight, a few at a time, once per source; a failure keeps the letter', async () => {
    const apps = Array.from({ length: 8 }, (_, i) => app(`App ${i}`, { iconPath: `C:\\icons\\${i}.ico` }));
    apps.push(app('Twin', { iconPath: 'C:\\icons\\0.ico', targetPath: 'C:\\Apps\\App 0.exe' }), app('Site', { path: `${PROGRAMS}\\Site.url`, targetPath: 'https://example.org/' }));
    apps.push(app('Bad', { iconPath: 'C:\\icons\\bad.ico' }));
    const host = hostWith(apps);
    const pending: { args: Record<string, unknown>; answer: (v: unknown) => void }[] = [];
    host.on('extract_icon_data', (args) => new Promise((answer) => pending.push({ args, answer })));
    const c = await openedPicker(host);
    const byName = (name: string) => apps.find((a) => a.name === name)!;
    for (let i = 0; i < 6; i++) c.wantAppIcon(byName(`App ${i}`), true);
    c.wantAppIcon(byName('App 5'), false);
    await settle();
    expect(pending.map((p) => p.args.iconPath)).toEqual(['C:\\icons\\0.ico', 'C:\\icons\\1.ico', 'C:\\icons\\2.ico']);
    expect(pending).toHaveLength(ICON_REQUESTS_AT_ONCE);

    pending[0].answer('data:image/png;base64,MA==');
    await settle();
    expect(c.appIcon(byName('App 0'))).toBe('data:image/png;base64,MA==');
    // The twin shares its source: answered from the cache, never asked for.
    c.wantAppIcon(byName('Twin'), true);
    expect(c.appIcon(byName('Twin'))).toBe('data:image/png;base64,MA==');
    expect(pending.map((p) => p.args.iconPath).slice(3)).toEqual(['C:\\icons\\3.ico']);
    for (const p of pending.slice(1)) p.answer('data:image/png;base64,MQ==');
    await settle();
    for (const p of pending.slice(4)) p.answer('data:image/png;base64,MQ==');
    await settle();
    // App 5 left before its turn.
    expect(pending.map((p) => p.args.iconPath)).not.toContain('C:\\icons\\5.ico');

    // An Internet shortcut's address is never taken for a file.
    const asked = pending.length;
    c.wantAppIcon(byName('Site'), true);
    expect(iconSource(byName('Site'))).toBeNull();
    await settle();
    expect(pending).toHaveLength(asked);

    host.fail('extract_icon_data', 'no icon');
    c.wantAppIcon(byName('Bad'), true);
    await settle();
    expect(c.appIcon(byName('Bad'))).toBeUndefined();
    c.wantAppIcon(byName('Bad'), true);
    await settle();
    expect(host.sent('extract_icon_data').filter((r) => r.args.iconPath === 'C:\\icons\\bad.ico')).toHaveLength(1);
    c.destroy();
  });

  it('drops icon requests still waiting when the picker closes, and the icons it had', async () => {
    const apps = Array.from({ length: 5 }, (_, i) => app(`App ${i}`, { iconPath: `C:\\icons\\${i}.ico` }));
    const host = hostWith(apps);
    const pending: ((v: unknown) => void)[] = [];
    host.on('extract_icon_data', () => new Promise((answer) => pending.push(answer)));
    const c = await openedPicker(host);
    for (const a of apps) c.wantAppIcon(a, true);
    await settle();
    c.handleKeydown('Escape');
    for (const answer of pending) answer('data:image/png;base64,MA==');
    await settle();
    expect(host.count('extract_icon_data')).toBe(ICON_REQUESTS_AT_ONCE);
    // Answers that came after the close are not kept either.
    for (const a of apps) expect(c.appIcon(a)).toBeUndefined();
    c.destroy();
  });
});

describe('Start menu list', () => {
  it('keeps only well-formed items, each path once', () => {
    const good = app('Good');
    const answer = [
      good,
      { ...good, name: 'Again' },
      { ...app('NoIndex'), iconIndex: 1.5 },
      { ...app('Nameless'), name: 7 },
      { ...app('NoPath'), path: '' },
      null,
      'text',
    ];
    expect(readStartMenuApps(answer)).toEqual([good]);
    expect(readStartMenuApps({ apps: [good] })).toEqual([]);
  });

  // A list cut short never passes for the whole menu, whatever the stop looks like.
  it.each([
    [{ apps: [app('A')], stopped: null }, null],
    [{ apps: [app('A')] }, null],
    [{ apps: [app('A')], stopped: { leftOut: 3, exact: true } }, { leftOut: 3, exact: true }],
    [{ apps: [app('A')], stopped: { leftOut: 12, exact: false } }, { leftOut: 12, exact: false }],
    [{ apps: [app('A')], stopped: { leftOut: -1, exact: true } }, { leftOut: 0, exact: false }],
    [{ apps: [app('A')], stopped: { leftOut: '3', exact: true } }, { leftOut: 0, exact: false }],
    [{ apps: [app('A')], stopped: true }, { leftOut: 0, exact: false }],
  ])('reads the listing %j as stopped %j', (answer, stopped) => {
    expect(readStartMenuListing(answer)).toEqual({ apps: [app('A')], stopped });
  });

  it('reads no apps from an answer that is no listing', () => {
    for (const answer of [null, 'text', [app('A')], { apps: 'x' }]) expect(readStartMenuListing(answer).apps).toEqual([]);
  });

  it('sorts by name in the language\'s collation, equal names by path', () => {
    const apps = [app('Zeitung'), app('Ärger'), app('apple', { path: 'b' }), app('apple', { path: 'a' }), app('Öl')];
    expect(sortStartMenuApps(apps, 'de-DE').map((a) => `${a.name} ${a.path}`)).toEqual([
      'apple a', 'apple b', 'Ärger ' + app('Ärger').path, 'Öl ' + app('Öl').path, 'Zeitung ' + app('Zeitung').path,
    ]);
    expect(sortStartMenuApps([app('ö'), app('z')], 'sv-SE').map((a) => a.name)).toEqual(['z', 'ö']);
  });

  it.each([
    ['', ['Notepad++', 'Visual Studio Code', 'Paint']],
    ['  ', ['Notepad++', 'Visual Studio Code', 'Paint']],
    ['NOTE', ['Notepad++']],
    ['code visual', ['Visual Studio Code']],
    // Ranked: the name that begins with it first.
    ['pa', ['Paint', 'Notepad++']],
    ['exe', []],
    ['vsc', ['Visual Studio Code']],
  ])('the search %j finds %j by name only, in any case', (query, names) => {
    const apps = [app('Notepad++'), app('Visual Studio Code'), app('Paint')];
    expect(filterStartMenuApps(apps, query).map((a) => a.name)).toEqual(names);
  });
});

describe('the picker in the view', () => {
  async function mounted(host: FakeHost) {
    const controller = host.controller();
    const wrapper = mount(App, { props: { controller, dialogs: createDialogService() }, attachTo: document.body });
    await flushPromises();
    return { wrapper, controller };
  }

  it('opens from the toolbar and the empty view, and says what the list holds', async () => {
    const host = hostWith([app('Notepad'), app('Paint')]);
    let answer: (v: unknown) => void = () => undefined;
    host.on('list_start_menu_apps', () => new Promise((r) => (answer = r)));
    const { wrapper, controller } = await mounted(host);
    await wrapper.find('.empty .empty-start-menu').trigger('click');
    await flushPromises();
    const picker = () => wrapper.find('.modal-picker');
    expect(picker().attributes('aria-labelledby')).toBe(picker().find('h2').attributes('id'));
    expect(picker().find('.picker-list').attributes('aria-label')).toBe('Apps in the Start menu');
    expect(picker().find('.picker-notice').text()).toBe('Looking for apps…');
    answer(listing([app('Paint'), app('Notepad')]));
    await flushPromises();
    expect(picker().findAll('.picker-row .picker-name').map((r) => r.text())).toEqual(['Notepad', 'Paint']);
    expect(picker().findAll('.picker-row .picker-icon').map((r) => r.text())).toEqual(['N', 'P']);
    expect(picker().find('button[type="submit"]').attributes('disabled')).toBeDefined();
    await picker().find('.picker-row input').setValue(true);
    expect(picker().find('.picker-count').text()).toBe('Selected: 1');
    expect(picker().find('button[type="submit"]').attributes('disabled')).toBeUndefined();
    await picker().find('.picker-search').setValue('zz');
    expect(picker().find('.picker-notice').text()).toBe('No app matches "zz"');
    await picker().find('.action-row .btn').trigger('click');
    expect(wrapper.find('.modal-picker').exists()).toBe(false);

    host.on('list_start_menu_apps', () => listing([]));
    await wrapper.find('.toolbar-start-menu').trigger('click');
    await flushPromises();
    expect(picker().find('.picker-notice').text()).toBe('No apps were found in the Start menu');
    expect(controller.state.picker?.status).toBe('ready');
    expect(picker().find('.picker-stopped').exists()).toBe(false);
    wrapper.unmount();
  });

  it.each([
    [{ leftOut: 3, exact: true }, 'Only part of the menu is listed: it is very large, and 3 more entries were left unread.'],
    [{ leftOut: 0, exact: false }, 'Only part of the menu is listed: it holds more entries than can be looked through.'],
  ])('says in a line of its own that the host stopped before the end of the menu (%j)', async (stopped, line) => {
    const host = hostWith([]).on('list_start_menu_apps', () => ({ apps: [app('Paint')], stopped }));
    const { wrapper } = await mounted(host);
    await wrapper.find('.toolbar-start-menu').trigger('click');
    await flushPromises();
    const picker = wrapper.find('.modal-picker');
    expect(picker.findAll('.picker-row .picker-name').map((r) => r.text())).toEqual(['Paint']);
    expect(picker.find('.picker-stopped').text()).toBe(line);
    expect(picker.find('.picker-stopped').attributes('role')).toBe('status');
    wrapper.unmount();
  });
});

describe('the edit form of a desktop entry', () => {
  it.each([
    [
      'shows the command the entry runs as text',
      (host: FakeHost) => host.on('desktop_entry_command', () => 'sh -c "rm -rf <b>x</b>" %U'),
      'sh -c "rm -rf <b>x</b>" %U',
      false,
    ],
    [
      'says why an entry from elsewhere would not run',
      (host: FakeHost) => host.fail('desktop_entry_command', '"invoice.desktop" is not in an application folder of the menu'),
      '"invoice.desktop" is not in an application folder of the menu',
      true,
    ],
  ])('%s', async (_case, answer, text, failed) => {
    const stored = entry({ id: 'd', name: 'Invoice', targetPath: '/home/u/.local/share/applications/invoice.desktop' });
    const host = answer(new FakeHost(stateWith({ shortcuts: [stored, entry({ id: 'p', name: 'Plain', targetPath: '/usr/bin/true' })] })));
    const controller = host.controller();
    const wrapper = mount(App, { props: { controller, dialogs: createDialogService() }, attachTo: document.body });
    await flushPromises();
    controller.startEdit(controller.state.data.shortcuts[0]);
    await flushPromises();
    expect(host.sent('desktop_entry_command').map((r) => r.args)).toEqual([{ path: stored.targetPath }]);
    const line = wrapper.find('.modal-edit .entry-command');
    expect(line.text()).toBe(text);
    expect(line.find('b').exists()).toBe(false);
    expect(line.classes('failed')).toBe(failed);
    controller.cancelEdit();
    await flushPromises();
    controller.startEdit(controller.state.data.shortcuts[1]);
    await flushPromises();
    expect(wrapper.find('.modal-edit .entry-command').exists()).toBe(false);
    expect(host.count('desktop_entry_command')).toBe(1);
    wrapper.unmount();
  });
});
