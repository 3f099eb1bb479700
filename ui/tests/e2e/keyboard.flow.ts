// Keyboard-first use, the app's own dialogs, search, drag to reorder and the file chooser.
import { readFileSync } from 'node:fs';
import { test, expect, copyFixture, storedEntry, storedState, type App } from './harness';

const LNK = 'lnk/lnkparse3/microsoft_example.lnk';
const tile = (name: string, over: Record<string, unknown> = {}) =>
  storedEntry({ name, targetPath: '/bin/true', workingDirectory: '', ...over });
const group = (id: string, name: string, sortOrder: number) => ({ id, name, sortOrder, createdAt: 't', updatedAt: 't' });
const builtIn = [group('group-common', 'Favorites', 10), group('group-ungrouped', 'Ungrouped', 20)];

const focusedClass = (app: App) =>
  app.page.evaluate(() => (document.activeElement as HTMLElement | null)?.className ?? '');

test.describe('the app\'s own dialogs', () => {
  test('modal, Enter confirms, Escape cancels, Tab stays inside, the focus comes back', async ({ launch }) => {
    const app = await launch();
    app.manualDialogs = true;
    const { page } = app;
    const add = page.locator('.group-add');
    await add.focus();
    await page.keyboard.press('Enter');
    const dialog = page.locator('.app-dialog');
    await expect(dialog).toBeVisible();
    await expect(dialog).toHaveAttribute('aria-modal', 'true');
    await expect(dialog.locator('input[name="answer"]')).toBeFocused();
    await page.keyboard.type('Games');
    await app.shot('dialog-prompt');
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('.app-dialog'))).toBe(true);
    }
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => !!document.activeElement?.closest('.app-dialog'))).toBe(true);
    await dialog.locator('input[name="answer"]').focus();
    await page.keyboard.press('Enter');
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('.group-tab', { hasText: 'Games' })).toHaveCount(1);
    await expect(add).toBeFocused();

    await page.keyboard.press('Enter');
    await expect(dialog).toBeVisible();
    await page.keyboard.type('Never');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('.group-tab', { hasText: 'Never' })).toHaveCount(0);
    await expect(add).toBeFocused();
    expect(app.dialogs.map((d) => d.type)).toEqual(['prompt', 'prompt']);
    expect(app.pageErrors).toEqual([]);
  });

  test('move to group from the keyboard: the list, arrows and Enter', async ({ launch }) => {
    const entry = tile('Mover');
    const app = await launch({ state: storedState({ shortcuts: [entry], groups: [...builtIn, group('g-work', 'Work', 30)] }) });
    app.manualDialogs = true;
    const { page } = app;
    await page.locator('.shortcut-tile').focus();
    await page.keyboard.press('Shift+F10');
    await expect(page.locator('.context-menu .menu-item').first()).toBeFocused();
    // This host has no elevation prompt, so the menu does not offer one.
    await expect(page.getByRole('menuitem', { name: 'Run as administrator' })).toHaveCount(0);
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
    await expect(page.getByRole('menuitem', { name: 'Move to group' })).toBeFocused();
    await page.keyboard.press('Enter');
    const list = page.getByRole('menu', { name: 'Move to group' });
    await expect(list).toBeVisible();
    // The entry's own group is marked and holds the focus.
    await expect(list.locator('[aria-checked="true"]')).toHaveText(/Ungrouped/);
    await expect(list.locator('[aria-checked="true"]')).toBeFocused();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expect.poll(() => app.readState().shortcuts[0].groupId).toBe('g-work');
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await expect(page.locator('.shortcut-tile')).toBeFocused();
  });
});

test.describe('keyboard-first', () => {
  const names = ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo', 'Foxtrot', 'Golf'];
  const state = () => storedState({ shortcuts: names.map((n, i) => tile(n, { sortOrder: 10 * (i + 1) })) });

  test('arrows move over the tiles in grid order; Enter, menu keys, F2 and Delete', async ({ launch }) => {
    const app = await launch({ state: state() });
    app.manualDialogs = true;
    const { page } = app;
    const tiles = page.locator('.shortcut-tile');
    const columns = await tiles.evaluateAll((all) => all.filter((t) => (t as HTMLElement).offsetTop === (all[0] as HTMLElement).offsetTop).length);
    await tiles.first().focus();
    await page.keyboard.press('ArrowRight');
    await expect(tiles.nth(1)).toBeFocused();
    await page.keyboard.press('ArrowDown');
    await expect(tiles.nth(1 + columns)).toBeFocused();
    await page.keyboard.press('ArrowLeft');
    await expect(tiles.nth(columns)).toBeFocused();
    await page.keyboard.press('End');
    await expect(tiles.last()).toBeFocused();
    await page.keyboard.press('Home');
    await expect(tiles.first()).toBeFocused();
    await app.shot('tile-focus');
    // Only one tile is a Tab stop: the one last focused.
    await expect(page.locator('.shortcut-tile[tabindex="0"]')).toHaveCount(1);

    for (const key of ['Shift+F10', 'ContextMenu']) {
      await page.keyboard.press(key);
      await expect(page.locator('.context-menu')).toBeVisible();
      await expect(page.locator('.context-menu .menu-item').first()).toBeFocused();
      await page.keyboard.press('Escape');
      await expect(page.locator('.context-menu')).toHaveCount(0);
      await expect(tiles.first()).toBeFocused();
    }

    await page.keyboard.press('F2');
    await expect(page.locator('.modal-edit [name="name"]')).toHaveValue('Alpha');
    await expect(page.locator('.modal-edit [name="name"]')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(page.locator('.modal-edit')).toHaveCount(0);
    await expect(tiles.first()).toBeFocused();

    await page.keyboard.press('Delete');
    await expect(page.locator('.app-dialog')).toContainText('Remove "Alpha" from the list?');
    await page.keyboard.press('Escape');
    await expect(tiles).toHaveCount(names.length);
    // The focus comes back once the dialog has gone; Enter before that would reach nothing.
    await expect(tiles.first()).toBeFocused();

    await page.keyboard.press('Enter');
    await expect(page.locator('.toast')).toHaveText('Launched');
    expect(app.host.sent('launch_shortcut')).toHaveLength(1);
  });

  test('every control is reached with Tab, shows a focus ring and has a name', async ({ launch }) => {
    const app = await launch({ state: state() });
    const { page } = app;
    await page.locator('.title-btn.pin').focus();
    const seen: { cls: string; name: string; ring: boolean }[] = [];
    for (let i = 0; i < 20; i++) {
      seen.push(
        await page.evaluate(() => {
          const e = document.activeElement as HTMLElement;
          const style = getComputedStyle(e);
          const ring = style.outlineStyle !== 'none' || style.boxShadow.includes('rgba(47, 125, 128, 0.35)');
          const name = e.getAttribute('aria-label') || e.textContent?.trim() || '';
          return { cls: e.className, name, ring };
        }),
      );
      await page.keyboard.press('Tab');
    }
    for (const wanted of ['title-btn pin', 'title-btn settings', 'title-btn minimize', 'title-btn hide', 'title-btn exit', 'group-tab', 'group-add', 'shortcut-tile', 'toolbar-add', 'toolbar-start-menu', 'search-field', 'toolbar-settings']) {
      const hit = seen.find((s) => s.cls.includes(wanted));
      expect(hit, wanted).toBeTruthy();
      expect(hit!.ring, `${wanted} shows a focus ring`).toBe(true);
      expect(hit!.name, `${wanted} has a name`).not.toBe('');
    }
    await expect(page.getByRole('button', { name: 'Minimize' })).toHaveCount(1);
    await expect(page.getByRole('button', { name: 'Alpha' })).toHaveCount(1);
    await expect(page.getByRole('searchbox', { name: 'Search shortcuts' })).toHaveCount(1);
  });

  test('a long list: tiles far out of view are in the page\'s find and in the keyboard\'s reach', async ({ launch }) => {
    const many = Array.from({ length: 120 }, (_, i) => tile(`Entry ${String(i).padStart(3, '0')}`, { sortOrder: 10 * (i + 1) }));
    const app = await launch({ state: storedState({ shortcuts: many }) });
    const { page } = app;
    const tiles = page.locator('.shortcut-tile');
    await expect(tiles).toHaveCount(120);
    // The browser's own find reaches a tile that has never been on screen.
    expect(await page.evaluate(() => (window as unknown as { find(text: string): boolean }).find('Entry 117'))).toBe(true);
    await tiles.first().focus();
    await page.keyboard.press('End');
    await expect(tiles.last()).toBeFocused();
    await expect(tiles.last()).toBeInViewport();
    await page.keyboard.press('ArrowUp');
    await expect(page.locator('.shortcut-tile:focus .tile-name')).toHaveText(/^Entry 1[01]\d$/);
    expect(app.pageErrors).toEqual([]);
  });

  test('search as you type across every group; Escape clears; Enter launches the first match', async ({ launch }) => {
    const app = await launch({
      state: storedState({
        groups: [...builtIn, group('g-mail', 'Mail', 30)],
        shortcuts: [
          tile('Mail client', { groupId: 'g-mail', sortOrder: 10 }),
          tile('Calculator', { sortOrder: 20 }),
          tile('Pad', { sortOrder: 30, remark: 'Meeting NOTES' }),
        ],
      }),
    });
    const { page } = app;
    // The names as typed (the shown ones may hold soft hyphens).
    const names = page.locator('.shortcut-tile:visible .visually-hidden');
    await page.locator('.group-tab', { hasText: 'Mail' }).click();
    await expect(names).toHaveText(['Mail client']);
    await page.locator('.content').click({ position: { x: 5, y: 5 } });
    await page.keyboard.type('calc');
    await expect(page.locator('.search-field')).toHaveValue('calc');
    await expect(page.locator('.search-field')).toBeFocused();
    await expect(names).toHaveText(['Calculator']);
    await app.shot('search');
    await page.keyboard.press('Escape');
    await expect(page.locator('.search-field')).toHaveValue('');
    await expect(names).toHaveText(['Mail client']);

    await page.locator('.shortcut-tile:visible').first().focus();
    await page.keyboard.press('Control+f');
    await expect(page.locator('.search-field')).toBeFocused();
    await page.keyboard.type('notes');
    await expect(names).toHaveText(['Pad']);
    await page.keyboard.type('zzz');
    await expect(page.locator('.no-match')).toHaveText('No shortcut matches "noteszzz"');
    await app.shot('search-no-match');
    await page.locator('.search-field').fill('pad');
    await page.keyboard.press('Enter');
    await expect(page.locator('.toast')).toHaveText('Launched');
  });
});

test.describe('drag to reorder', () => {
  async function drag(app: App, from: string, to: string) {
    const a = (await app.page.locator(from).boundingBox())!;
    const b = (await app.page.locator(to).boundingBox())!;
    await app.page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await app.page.mouse.down();
    await app.page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 10, { steps: 3 });
    await app.page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 5 });
    await app.page.mouse.up();
  }

  test('tiles and tabs move with one save per drop; a file drop still imports', async ({ launch }) => {
    const app = await launch({
      // No icon to fetch, so the only saves are the drops'.
      state: storedState({ shortcuts: ['A', 'B', 'C', 'D'].map((n, i) => tile(n, { sortOrder: 10 * (i + 1), targetPath: '' })) }),
    });
    const { page } = app;
    const saves = () => app.host.sent('save_app_state').length;
    const before = saves();
    await drag(app, '.shortcut-tile:has-text("D")', '.shortcut-tile:has-text("A")');
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['D', 'A', 'B', 'C']);
    await expect.poll(saves).toBe(before + 1);
    // The request is counted when the page sends it; the file changes once the host has answered.
    await expect
      .poll(() => app.readState().shortcuts.map((s: any) => [s.name, s.sortOrder]))
      .toEqual([['A', 20], ['B', 30], ['C', 40], ['D', 10]]);
    // The drag launched nothing.
    expect(app.host.sent('launch_shortcut')).toHaveLength(0);

    // A neighbour exchanges orders, as Move down does.
    await drag(app, '.shortcut-tile:has-text("A")', '.shortcut-tile:has-text("B")');
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['D', 'B', 'A', 'C']);
    await expect.poll(saves).toBe(before + 2);

    await drag(app, '.group-tab:has-text("Ungrouped")', '.group-tab:has-text("Favorites")');
    await expect(page.locator('.group-tab')).toHaveText(['All', 'Ungrouped', 'Favorites']);
    await expect.poll(saves).toBe(before + 3);
    await expect(page.locator('.group-tab.active')).toHaveText('All');

    const path = copyFixture(app, LNK, 'Dropped.lnk');
    await app.drag('drop', [path]);
    await expect(page.locator('.modal-import input[name="name"]')).toHaveValue('Dropped');
  });
});

test.describe('Add shortcut', () => {
  test('opens the file chooser for shortcuts; a cancel does nothing, a choice imports', async ({ launch }) => {
    const app = await launch();
    const { page } = app;
    await app.chooseFile(null);
    await page.locator('.toolbar-add').click();
    await expect.poll(() => app.host.call<unknown[]>('sim.chooser_requests')).toHaveLength(1);
    expect((await app.host.call<any[]>('sim.chooser_requests'))[0]).toEqual({
      title: 'Choose a shortcut',
      filterName: 'Shortcuts (*.lnk, *.url)',
      extensions: ['lnk', 'url'],
    });
    await expect(page.locator('.modal-import')).toHaveCount(0);
    expect(app.host.sent('parse_shortcut')).toHaveLength(0);

    const path = copyFixture(app, LNK, 'Chosen.lnk');
    await app.chooseFile(path);
    await page.locator('.empty .btn.primary').click();
    await expect(page.locator('.modal-import input[name="name"]')).toHaveValue('Chosen');
    expect(app.dialogs).toEqual([]);
    expect(readFileSync(path).length).toBeGreaterThan(0);
  });
});
