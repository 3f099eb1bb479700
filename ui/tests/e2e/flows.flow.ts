import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, expect, copyFixture, exists, storedEntry, storedState, FIXTURES, type App } from './harness';

const LNK = 'lnk/lnkparse3/microsoft_example.lnk';

/** Drops a file and confirms the form that opens, with the delete box as given. */
async function importByDrop(app: App, path: string, deleteAfter: boolean) {
  await app.drag('drop', [path]);
  const form = app.page.locator('.modal-import');
  await expect(form).toBeVisible();
  await form.locator('input[name="deleteAfter"]').setChecked(deleteAfter);
  await form.getByRole('button', { name: 'Import' }).click();
  await expect(form).toHaveCount(0);
}

test.describe('import flow', () => {
  test('a drop of several files imports the first .lnk and deletes it after saving', async ({ launch }) => {
    const app = await launch();
    const { page } = app;
    const text = join(app.desktop, 'notes.txt');
    writeFileSync(text, 'x');
    const first = copyFixture(app, LNK, 'Report.LNK');
    const second = copyFixture(app, LNK, 'Other.lnk');

    await app.drag('over', [first]);
    await expect(page.locator('.shell')).toHaveClass(/drag-over/);
    await app.shot('drag-over');
    await app.drag('drop', [text, first, second]);
    const form = page.locator('.modal-import');
    await expect(form).toBeVisible();
    await expect(page.locator('.shell')).not.toHaveClass(/drag-over/);
    expect(app.host.sent('parse_shortcut').map((r) => r.args.path)).toEqual([first]);
    await expect(form.locator('input[name="name"]')).toHaveValue('Report');
    await expect(form.locator('input[name="targetPath"]')).toHaveValue('C:\\test\\a.txt');
    await expect(form.locator('select[name="groupId"]')).toHaveValue('group-ungrouped');
    await expect(form.locator('input[name="deleteAfter"]')).toBeChecked();
    await expect(form.locator('.modal-icon')).toHaveText('R');
    await app.shot('import-form');

    // The name is required.
    await form.locator('input[name="name"]').fill('  ');
    await expect(form.getByRole('button', { name: 'Import' })).toBeDisabled();
    await form.locator('input[name="name"]').fill(' Quarterly report ');
    await form.locator('input[name="name"]').press('Enter');
    await expect(form).toHaveCount(0);
    await expect(page.locator('.shortcut-tile .visually-hidden')).toHaveText(['Quarterly report']);
    await expect(page.locator('.toast')).not.toHaveText('');
    expect(exists(first)).toBe(false);
    expect(exists(second)).toBe(true);
    const [saved] = app.readState().shortcuts;
    expect(saved).toMatchObject({ name: 'Quarterly report', originalShortcutPath: first, groupId: 'group-ungrouped', isFavorite: false, sortOrder: 10 });
    const names = app.host.requests.map((r) => r.cmd);
    expect(names.lastIndexOf('save_app_state')).toBeLessThan(names.indexOf('delete_shortcut_file'));
  });

  test("a game's .url imports with its icon, launches through the default handler and can be deleted", async ({ launch }) => {
    const bin = mkdtempSync(join(tmpdir(), 'velkaro-opener-'));
    const record = join(bin, 'record');
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}'\n`, { mode: 0o755 });
    const app = await launch({ pathFirst: bin });
    const url = join(app.desktop, 'Space Game.url');
    writeFileSync(url, `[InternetShortcut]\r\nURL=https://games.example/play?id=570\r\nIconFile=${join(FIXTURES, 'icons/ship.ico')}\r\nIconIndex=0\r\n`);
    await app.drag('drop', [url]);
    const form = app.page.locator('.modal-import');
    await expect(form).toBeVisible();
    await expect(form.locator('input[name="name"]')).toHaveValue('Space Game');
    await expect(form.locator('input[name="targetPath"]')).toHaveValue('https://games.example/play?id=570');
    await expect(form.locator('.modal-icon img')).toHaveCount(1);
    await form.locator('input[name="deleteAfter"]').setChecked(true);
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(form).toHaveCount(0);
    await expect.poll(() => exists(url)).toBe(false);
    await app.page.locator('.shortcut-tile').click();
    await expect(app.page.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => (exists(record) ? readFileSync(record, 'utf8') : '')).toBe('https://games.example/play?id=570\n');
  });

  test('a drop without any .lnk file only says so', async ({ launch }) => {
    const app = await launch();
    await app.drag('drop', [join(app.desktop, 'a.txt'), join(app.desktop, 'b.exe')]);
    await expect(app.page.locator('.toast')).toHaveText('Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported');
    expect(app.host.sent('parse_shortcut')).toHaveLength(0);
  });

  test('a typed path loses its quotes; a file that is no shortcut shows the host text', async ({ launch }) => {
    const app = await launch();
    // A shell without a file chooser: the path is typed into the app's own prompt.
    await app.host.call('sim.fail', { op: 'choose_file', error: 'no chooser here' });
    const path = copyFixture(app, LNK, 'Typed one.lnk');
    app.answers.push(`  "${path}"  `);
    await app.page.locator('.toolbar-add').click();
    await expect(app.page.locator('.modal-import input[name="name"]')).toHaveValue('Typed one');
    await app.page.keyboard.press('Escape');
    await expect(app.page.locator('.modal-import')).toHaveCount(0);
    expect(exists(path)).toBe(true);

    const bogus = join(app.desktop, 'bogus.lnk');
    writeFileSync(bogus, 'not a shortcut');
    app.answers.push(bogus);
    await app.page.locator('.empty .btn.primary').click();
    await expect(app.page.locator('.toast')).not.toHaveText('');
    await expect(app.page.locator('.modal-import')).toHaveCount(0);
  });

  test('re-importing the same path asks to overwrite and keeps identity; same target asks once', async ({ launch }) => {
    const app = await launch();
    const path = copyFixture(app, LNK, 'App.lnk');
    await importByDrop(app, path, false);
    await expect(app.page.locator('.toast')).toHaveText('Imported');
    expect(exists(path)).toBe(true);
    const first = app.readState().shortcuts[0];

    app.answers.push(true);
    await app.drag('drop', [path.toUpperCase() === path ? path : path.replace('App.lnk', 'App.lnk')]);
    await expect(app.page.locator('.modal-import')).toBeVisible();
    expect(app.dialogs.map((d) => d.message)).toEqual(['This shortcut already exists. Overwrite the existing entry?']);
    await expect(app.page.locator('.modal-import input[name="name"]')).toHaveValue('App');
    await app.page.locator('.modal-import input[name="deleteAfter"]').setChecked(false);
    await app.page.locator('.modal-import').getByRole('button', { name: 'Import' }).click();
    await expect(app.page.locator('.modal-import')).toHaveCount(0);
    await expect.poll(() => app.readState().shortcuts[0].updatedAt).not.toBe(first.updatedAt);
    const [again] = app.readState().shortcuts;
    expect(app.readState().shortcuts).toHaveLength(1);
    expect([again.id, again.createdAt, again.sortOrder]).toEqual([first.id, first.createdAt, first.sortOrder]);

    // A different file with the same target and arguments: one question, refused.
    const twin = copyFixture(app, LNK, 'Twin.lnk');
    app.answers.push(false);
    await app.drag('drop', [twin]);
    await expect.poll(() => app.dialogs.length).toBe(2);
    expect(app.dialogs[1].message).toBe('A shortcut with the same target and arguments already exists. Import it as a new entry anyway?');
    await app.page.waitForTimeout(200);
    await expect(app.page.locator('.modal-import')).toHaveCount(0);
  });

  test('names X, X 2, then X 3; Favorites as filter makes a favorite', async ({ launch }) => {
    const app = await launch();
    const paths = ['a', 'b', 'c'].map((dir) => {
      mkdirSync(join(app.desktop, dir));
      return copyFixture(app, LNK, `${dir}/X.lnk`);
    });
    await importByDrop(app, paths[0], false);
    app.answers.push(true);
    await importByDrop(app, paths[1], false);
    await app.page.locator('.group-tab[data-group-id="group-common"]').click();
    app.answers.push(true);
    await app.drag('drop', [paths[2]]);
    const form = app.page.locator('.modal-import');
    await expect(form.locator('input[name="name"]')).toHaveValue('X 3');
    await expect(form.locator('select[name="groupId"]')).toHaveValue('group-common');
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(form).toHaveCount(0);
    await expect(app.page.locator('.shortcut-tile:visible .tile-name')).toHaveText(['X 3']);
    await expect(app.page.locator('.shortcut-tile:visible .tile-star')).toHaveCount(1);
    expect(app.readState().shortcuts.map((s: any) => [s.name, s.groupId, s.isFavorite])).toEqual([
      ['X', 'group-ungrouped', false],
      ['X 2', 'group-ungrouped', false],
      ['X 3', 'group-common', true],
    ]);
    // The delete box starts ticked (the setting's default): that desktop shortcut is gone.
    expect(paths.map(exists)).toEqual([true, true, false]);
  });
});

test.describe('entry operations', () => {
  const launchable = (over: Record<string, unknown> = {}) =>
    storedEntry({ name: 'True', targetPath: '/bin/true', workingDirectory: '', ...over });

  test('a click launches; with hide-after-launch the window goes to the tray', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [launchable()] }) });
    await app.page.locator('.shortcut-tile').click();
    await expect(app.page.locator('.toast')).toHaveText('Launched');
    expect((await app.host.call<any>('sim.window')).visible).toBe(true);

    const hiding = await launch({ state: storedState({ shortcuts: [launchable({ workingDirectory: '/no/such/folder' })], settings: { hideAfterLaunch: true } }) });
    await hiding.page.locator('.shortcut-tile').click();
    await expect.poll(async () => (await hiding.host.call<any>('sim.window')).visible).toBe(false);
    // A warning replaces "Launched".
    await expect(hiding.page.locator('.toast')).not.toHaveText('Launched');
  });

  test('edit: a new name keeps the icon, a new target fetches one', async ({ launch }) => {
    const ico = join(FIXTURES, 'icons', 'ship.ico');
    const app = await launch({ state: storedState({ shortcuts: [launchable({ iconPath: ico, iconDataUrl: 'data:image/png;base64,iVBORw0KGgo=' })] }) });
    const { page } = app;
    await page.locator('.shortcut-tile').click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    const form = page.locator('.modal-edit');
    await expect(form.locator('.modal-subtitle')).toHaveText(app.readState().shortcuts[0].originalShortcutPath);
    await app.shot('edit-form');
    await form.locator('input[name="name"]').fill('Renamed');
    await form.locator('textarea[name="remark"]').fill(' line one\nline two ');
    await form.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('.toast')).toHaveText('Saved');
    expect(app.host.sent('extract_icon_data')).toHaveLength(0);
    expect(app.readState().shortcuts[0]).toMatchObject({ name: 'Renamed', remark: 'line one\nline two', iconDataUrl: 'data:image/png;base64,iVBORw0KGgo=' });

    await page.locator('.shortcut-tile').click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    await form.locator('input[name="targetPath"]').fill('/bin/false');
    await form.locator('input[name="targetPath"]').press('Enter');
    await expect(form).toHaveCount(0);
    expect(app.host.sent('extract_icon_data').map((r) => r.args.targetPath)).toEqual(['/bin/false']);
  });

  test('move to group lists the groups beside the menu, its own group puts it last', async ({ launch }) => {
    const app = await launch({
      state: storedState({
        shortcuts: [launchable({ name: 'A', sortOrder: 10 }), launchable({ name: 'B', sortOrder: 20 })],
      }),
    });
    const { page } = app;
    // The icons fetched at start-up are saved once, after the small ones were asked for again.
    await expect.poll(() => app.readState().shortcuts.every((s: any) => s.iconDataUrl !== '')).toBe(true);
    const saves = app.host.sent('save_app_state').length;
    await page.locator('.shortcut-tile').first().click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Move to group' }).click();
    const list = page.getByRole('menu', { name: 'Move to group' });
    await expect(list.getByRole('menuitemradio')).toHaveText(['Favorites', '✓Ungrouped']);
    await expect(page.locator('.app-dialog')).toHaveCount(0);
    expect(app.host.sent('save_app_state')).toHaveLength(saves);
    await list.getByRole('menuitemradio', { name: 'Ungrouped' }).click();
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['B', 'A']);
    expect(app.readState().shortcuts.map((s: any) => s.sortOrder)).toEqual([30, 20]);
  });

  test('favorite, move, reload of a deleted shortcut, remove', async ({ launch }) => {
    const app = await launch();
    const path = copyFixture(app, LNK, 'Gone.lnk');
    await importByDrop(app, path, true);
    expect(exists(path)).toBe(false);
    const { page } = app;
    const menu = async (label: string) => {
      await page.locator('.shortcut-tile').first().click({ button: 'right' });
      await page.locator('.menu-item', { hasText: label }).click();
    };
    await menu('Add to Favorites');
    await expect(page.locator('.tile-star')).toHaveCount(1);
    await page.locator('.shortcut-tile').first().click({ button: 'right' });
    await expect(page.locator('.menu-item').nth(2)).toHaveText('Remove from Favorites');
    await page.locator('.menu-item', { hasText: 'Move up' }).click();
    await expect(page.locator('.context-menu')).toBeVisible();
    await page.keyboard.press('Escape');

    const before = app.readState().shortcuts[0];
    await menu('Reload shortcut info');
    await expect(page.locator('.toast')).not.toHaveText('');
    await expect(page.locator('.context-menu')).toHaveCount(0);
    expect(app.readState().shortcuts[0]).toEqual(before);

    app.answers.push(false, true);
    await menu('Remove from list');
    await expect(page.locator('.shortcut-tile')).toHaveCount(1);
    await menu('Remove from list');
    await expect(page.locator('.toast')).toHaveText('Removed: Gone');
    await expect(page.locator('.empty')).toBeVisible();
    expect(app.dialogs.at(-1)?.message).toBe('Remove "Gone" from the list? The app itself will not be deleted.');
    expect(app.readState().shortcuts).toEqual([]);
  });
});

test.describe('settings and data', () => {
  test('the dialog edits the working copy; save applies, saves and switches the language', async ({ launch }) => {
    const app = await launch();
    const { page } = app;
    await page.locator('.title-btn.settings').click();
    const dialog = page.locator('.modal-settings');
    await expect(dialog.locator('select[name="language"]')).toHaveValue('system');
    await app.shot('settings-dialog');
    await dialog.locator('input[name="showGroupBar"]').uncheck();
    await expect(page.locator('.groupbar')).toHaveCount(0);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog).toHaveCount(0);
    expect(app.readState().settings.showGroupBar).toBe(true);

    await page.locator('.toolbar-settings').click();
    await dialog.locator('select[name="language"]').selectOption('de-DE');
    await dialog.locator('input[name="alwaysOnTop"]').check();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('.toast')).toHaveText('Einstellungen gespeichert');
    await expect(page.locator('.toolbar-settings')).toHaveText('Einstellungen');
    expect(app.readState().settings).toMatchObject({ language: 'de-DE', alwaysOnTop: true, showGroupBar: false });
    expect((await app.host.call<any>('sim.window')).alwaysOnTop).toBe(true);
    expect(app.host.sent('set_language').at(-1)?.args).toEqual({ locale: 'de-DE' });
  });

  test('export, then import of the exported file gives the same library', async ({ launch }) => {
    const state = storedState({
      shortcuts: [storedEntry({ name: 'Ünïcode "quoted"', iconDataUrl: 'data:image/png;base64,iVBORw0KGgo=' }), storedEntry({ name: 'B', isFavorite: true })],
      groups: [
        { id: 'group-common', name: 'Favorites', sortOrder: 10, createdAt: 't', updatedAt: 't' },
        { id: 'group-ungrouped', name: 'Ungrouped', sortOrder: 20, createdAt: 't', updatedAt: 't' },
        { id: 'u-1', name: 'Tools', sortOrder: 30, createdAt: 't', updatedAt: 't' },
      ],
    });
    const app = await launch({ state });
    const { page } = app;
    await page.locator('.toolbar-settings').click();
    const downloading = page.waitForEvent('download');
    await page.locator('[data-action="export"]').click();
    const download = await downloading;
    expect(download.suggestedFilename()).toBe(`velkaro-${new Date().toISOString().slice(0, 10)}.json`);
    const file = join(app.desktop, download.suggestedFilename());
    await download.saveAs(file);
    const text = readFileSync(file, 'utf8');
    expect(text).toContain('\n  "shortcuts": [\n    {\n      "id"');
    expect(JSON.parse(text)).toEqual(state);

    const before = readFileSync(app.stateFile(), 'utf8');
    await page.locator('.file-chooser').setInputFiles(file);
    await expect(page.locator('.toast')).toHaveText('Settings imported');
    await expect.poll(() => app.host.sent('save_app_state').length).toBe(1);
    expect(app.readState()).toEqual(state);
    expect(readFileSync(app.stateFile(), 'utf8')).toBe(before);
    // The same file chosen again imports again.
    await page.locator('.file-chooser').setInputFiles(file);
    await expect.poll(() => app.host.sent('save_app_state').length).toBe(2);
  });

  test('a damaged file changes nothing', async ({ launch }) => {
    const state = storedState({ shortcuts: [storedEntry({ name: 'Kept' })] });
    const app = await launch({ state });
    const { page } = app;
    const broken = join(app.desktop, 'broken.json');
    const bad = structuredClone(state) as any;
    delete bad.shortcuts[0].targetPath;
    bad.shortcuts.push(storedEntry({ name: 'New' }));
    writeFileSync(broken, JSON.stringify(bad));
    await page.locator('.toolbar-settings').click();
    await page.locator('.file-chooser').setInputFiles(broken);
    await expect(page.locator('.toast')).toHaveText('Import failed: shortcuts[0].targetPath is missing or invalid');
    writeFileSync(broken, '{ not json');
    await page.locator('.file-chooser').setInputFiles(broken);
    await expect(page.locator('.toast')).toHaveText('Import failed: the file is not valid JSON');
    expect(app.host.sent('save_app_state')).toHaveLength(0);
    await page.keyboard.press('Escape');
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Kept']);
    // The next save stores the library as it was.
    await page.locator('.title-btn.pin').click();
    await expect.poll(() => app.host.sent('save_app_state').length).toBe(1);
    expect(app.readState().shortcuts).toEqual(state.shortcuts);
  });

  test('clear empties the library and returns the settings to their defaults', async ({ launch }) => {
    const state = storedState({
      shortcuts: [storedEntry()],
      groups: [
        { id: 'group-common', name: 'Favorites', sortOrder: 10, createdAt: 't', updatedAt: 't' },
        { id: 'u-1', name: 'Tools', sortOrder: 30, createdAt: 't', updatedAt: 't' },
      ],
      settings: { alwaysOnTop: true, language: 'fr-FR', showGroupBar: true },
    });
    const app = await launch({ state });
    const { page } = app;
    await page.locator('.group-tab[data-group-id="u-1"]').click();
    await page.locator('.toolbar-settings').click();
    app.answers.push(true);
    await page.locator('[data-action="clear"]').click();
    expect(app.dialogs.at(-1)?.message).toBe('Effacer tous les raccourcis, groupes et paramètres ?');
    await expect(page.locator('.toast')).toHaveText('Cleared');
    await expect(page.locator('.modal-settings')).toBeVisible();
    const stored = app.readState();
    expect(stored.shortcuts).toEqual([]);
    expect(stored.groups.map((g: any) => g.id)).toEqual(['group-common', 'group-ungrouped']);
    expect(stored.settings).toEqual(storedState().settings);
    expect((await app.host.call<any>('sim.window')).alwaysOnTop).toBe(false);
    await page.keyboard.press('Escape');
    await expect(page.locator('.group-tab.active')).toHaveText('All');
  });
});

test.describe('docking with the simulated shell', () => {
  test('snap, leave hides, the band reveals, a drag over shows', async ({ launch }) => {
    const app = await launch();
    const { page, host } = app;
    await host.call('sim.set_window', { x: 300, y: 6 });
    await expect.poll(() => app.readState().settings.dockPosition, { timeout: 4000 }).toBe('top');
    const y = async () => (await host.call<any>('sim.window')).y;
    expect(await y()).toBe(0);

    await page.locator('.shell').dispatchEvent('mouseleave');
    await expect.poll(y).toBeLessThan(-600);

    await host.call('sim.set_pointer', { x: 500, y: 17 });
    await page.waitForTimeout(400);
    expect(await y()).toBeLessThan(-600);
    await host.call('sim.set_pointer', { x: 500, y: 16 });
    await expect.poll(y).toBe(0);

    await host.call('sim.set_pointer', { x: 1500, y: 500 });
    await page.locator('.shell').dispatchEvent('mouseleave');
    await expect.poll(y).toBeLessThan(-600);
    await app.drag('over', []);
    await expect.poll(y).toBe(0);
    await app.drag('leave', []);

    // Pinned: leaving the view no longer hides.
    await page.locator('.title-btn.pin').click();
    await page.locator('.shell').dispatchEvent('mouseleave');
    await page.waitForTimeout(300);
    expect(await y()).toBe(0);
  });

  test('a window tucked away near a corner stays tucked away at its edge', async ({ launch }) => {
    const app = await launch();
    const { page, host } = app;
    const place = async () => {
      const w = await host.call<any>('sim.window');
      return { x: w.x, y: w.y };
    };
    // Near the top-left corner: the top edge catches it first.
    await host.call('sim.set_window', { x: 10, y: 6 });
    await expect.poll(() => app.readState().settings.dockPosition, { timeout: 4000 }).toBe('top');
    expect(await place()).toEqual({ x: 10, y: 0 });

    await page.locator('.shell').dispatchEvent('mouseleave');
    await expect.poll(place).toEqual({ x: 10, y: -636 });
    // Well past the rest after a move: hiding is no move of the user's, and
    // the window, within reach of the left edge, is not snapped there.
    await page.waitForTimeout(1200);
    expect(await place()).toEqual({ x: 10, y: -636 });
    expect(app.readState().settings.dockPosition).toBe('top');
    expect(JSON.stringify(host.requests)).not.toContain('"dockPosition":"left"');

    // Brought out by the band and hidden again: still the same edge.
    await host.call('sim.set_pointer', { x: 100, y: 2 });
    await expect.poll(place).toEqual({ x: 10, y: 0 });
    await host.call('sim.set_pointer', { x: 1500, y: 500 });
    await page.locator('.shell').dispatchEvent('mouseleave');
    await expect.poll(place).toEqual({ x: 10, y: -636 });
    await page.waitForTimeout(1200);
    expect(await place()).toEqual({ x: 10, y: -636 });
    expect(app.readState().settings.dockPosition).toBe('top');
  });
});
