import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, storedEntry, storedState, FIXTURES } from './harness';

test.describe('start-up and the main view', () => {
  test('first start on an empty folder: default groups in the host language, empty view', async ({ launch }) => {
    const app = await launch({ lang: 'de_DE.UTF-8' });
    const { page } = app;
    await expect(page.locator('.group-tab')).toHaveText(['Alle', 'Favoriten', 'Ohne Gruppe']);
    await expect(page.locator('.empty-title')).toHaveText('Desktopverknüpfungen hierher ziehen');
    await expect(page.locator('html')).toHaveAttribute('lang', 'de-DE');
    await expect(page).toHaveTitle('Velkaro');
    const stored = app.readState();
    expect(stored.groups.map((g: any) => [g.id, g.name, g.sortOrder])).toEqual([
      ['group-common', 'Favoriten', 10],
      ['group-ungrouped', 'Ohne Gruppe', 20],
    ]);
    expect(app.host.sent('set_language').map((r) => r.args.locale)).toEqual(['de-DE']);
    await app.shot('empty-view-de');
    expect(app.pageErrors).toEqual([]);
  });

  test('with no host language the view follows the browser, and the host follows the view', async ({ launch }) => {
    const app = await launch({ lang: 'C', browserLocale: 'ja-JP' });
    await expect(app.page.locator('.toolbar-settings')).toHaveText('設定');
    await expect(app.page.locator('.group-tab').first()).toHaveText('すべて');
    expect(app.host.sent('set_language').map((r) => r.args.locale)).toEqual(['ja-JP']);
    await app.page.locator('.title-btn.minimize').hover();
    await expect(app.page.locator('.title-btn.minimize')).toHaveAttribute('title', '最小化');
  });

  test('a foreign built-in name is shown translated; a user group named like one is not', async ({ launch }) => {
    const state = storedState({
      groups: [
        { id: 'group-common', name: 'Favoriten', sortOrder: 10, createdAt: 't', updatedAt: 't' },
        { id: 'group-ungrouped', name: '未分组', sortOrder: 20, createdAt: 't', updatedAt: 't' },
        { id: 'u-1', name: 'Favorites', sortOrder: 30, createdAt: 't', updatedAt: 't' },
      ],
    });
    const app = await launch({ state });
    await expect(app.page.locator('.group-tab')).toHaveText(['All', 'Favorites', 'Ungrouped', 'Favorites']);
    await expect(app.page.locator('.group-tab[data-group-id="u-1"]')).toHaveText('Favorites');
    expect(app.readState().groups[0].name).toBe('Favoriten');
  });

  test('missing built-in groups appear at once and reach the file with the next save', async ({ launch }) => {
    const state = storedState({ groups: [{ id: 'u-1', name: 'Tools', sortOrder: 15, createdAt: 't', updatedAt: 't' }] });
    const app = await launch({ state });
    await expect(app.page.locator('.group-tab')).toHaveText(['All', 'Favorites', 'Tools', 'Ungrouped']);
    expect(app.readState().groups).toHaveLength(1);
    await app.page.locator('.title-btn.pin').click();
    await expect.poll(() => app.readState().groups.map((g: any) => g.id)).toEqual(['u-1', 'group-common', 'group-ungrouped']);
  });

  test('a failed load shows a lasting banner, saves nothing and leaves the file untouched', async ({ launch }) => {
    const broken = '{"shortcuts": [], "groups": [], "settings": {"language": 5}}';
    const app = await launch({ state: broken, waitForStart: false });
    const { page } = app;
    const banner = page.locator('.load-banner');
    await expect(banner).toBeVisible();
    const text = await banner.locator('.load-banner-text').textContent();
    expect(text?.length).toBeGreaterThan(0);
    // Changes made meanwhile must not overwrite the stored library.
    await page.locator('.title-btn.pin').click();
    app.answers.push('Group while broken');
    await page.locator('.group-add').click();
    await page.waitForTimeout(300);
    expect(app.host.sent('save_app_state')).toHaveLength(0);
    expect(readFileSync(app.stateFile(), 'utf8')).toBe(broken);
    await app.shot('load-failed');

    // Repaired from outside: the retry loads and finishes the start-up.
    writeFileSync(app.stateFile(), JSON.stringify(storedState({ shortcuts: [storedEntry({ name: 'Back' })] })));
    await banner.getByRole('button').click();
    await expect(banner).toHaveCount(0);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Back']);
    await expect.poll(() => app.host.sent('set_window_always_on_top').length).toBe(1);
  });

  test('tiles show icons fetched from the host, tile text otherwise, stars for favorites', async ({ launch }) => {
    const ico = (name: string) => join(FIXTURES, 'icons', name);
    const state = storedState({
      shortcuts: [
        storedEntry({ name: 'Ship', iconPath: ico('ship.ico'), isFavorite: true }),
        storedEntry({ name: 'Wiki encyclopedia with a rather long name', iconPath: ico('wiki.ico') }),
        storedEntry({ name: 'notepad', iconPath: '', targetPath: '' }),
        storedEntry({ name: ' ', iconPath: '', targetPath: '' }),
        storedEntry({ name: 'Lite', iconPath: ico('litexl.ico'), groupId: 'group-common' }),
      ],
    });
    const app = await launch({ state });
    const { page } = app;
    await expect(page.locator('.shortcut-tile img')).toHaveCount(3);
    const src = await page.locator('.shortcut-tile img').first().getAttribute('src');
    expect(src).toMatch(/^data:image\/png;base64,/);
    await expect(page.locator('.shortcut-tile .tile-icon').nth(2)).toHaveText('NO');
    await expect(page.locator('.shortcut-tile .tile-icon').nth(3)).toHaveText('VL');
    await expect(page.locator('.tile-star')).toHaveCount(1);
    // Hydration saved the fetched icons once.
    await expect.poll(() => app.readState().shortcuts.filter((s: any) => s.iconDataUrl !== '').length).toBe(3);
    expect(app.host.sent('save_app_state')).toHaveLength(1);
    await app.shot('tiles-narrow');
    await page.setViewportSize({ width: 640, height: 640 });
    await app.shot('tiles-wide');
    await page.locator('.group-tab[data-group-id="group-common"]').click();
    await expect(page.locator('.shortcut-tile:visible .tile-name')).toHaveText(['Ship', 'Lite']);
    expect(app.pageErrors).toEqual([]);
  });
});

test.describe('layout', () => {
  test('design values of the main parts, narrow and wide', async ({ launch }) => {
    const state = storedState({ shortcuts: [storedEntry({ name: 'A' }), storedEntry({ name: 'B' })] });
    const app = await launch({ state, viewport: { width: 420, height: 640 } });
    const { page } = app;
    const box = async (selector: string) => (await page.locator(selector).first().boundingBox())!;
    expect((await box('.titlebar')).height).toBe(44);
    expect((await box('.toolbar')).height).toBe(42);
    // Wide enough for the built-in groups' names in every language.
    expect((await box('.groupbar')).width).toBe(128);
    expect((await box('.title-btn')).width).toBe(28);
    expect((await box('.brand-mark')).width).toBe(26);
    const tile = await box('.shortcut-tile');
    expect(tile.height).toBeGreaterThanOrEqual(98);
    const style = (selector: string, property: string) =>
      page.locator(selector).first().evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);
    expect(await style('.shortcut-grid', 'row-gap')).toBe('10px');
    expect(await style('.toolbar', 'column-gap')).toBe('5px');
    expect(await style('.titlebar', 'background-color')).toBe('rgb(36, 51, 51)');
    expect(await style('.group-tab.active', 'background-color')).toBe('rgb(47, 125, 128)');
    expect(await style('.shortcut-tile', 'cursor')).toBe('default');
    await page.setViewportSize({ width: 421, height: 640 });
    expect(await style('.shortcut-grid', 'row-gap')).toBe('12px');
    expect(await style('.toolbar', 'column-gap')).toBe('8px');
    // The view never scrolls as a whole.
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight)).toBe(640);
  });

  test('the context menu opens at the pointer, also near the edge', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [storedEntry({ name: 'A' })] }) });
    const { page } = app;
    await page.locator('.shortcut-tile').click({ button: 'right', position: { x: 5, y: 5 } });
    const tile = (await page.locator('.shortcut-tile').boundingBox())!;
    const menu = (await page.locator('.context-menu').boundingBox())!;
    expect(Math.round(menu.x)).toBe(Math.round(tile.x + 5));
    expect(Math.round(menu.y)).toBe(Math.round(tile.y + 5));
    await app.shot('entry-menu');
    await page.mouse.click(200, 20);
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await page.locator('.group-tab').last().click({ button: 'right' });
    await expect(page.locator('.context-menu .menu-item')).toHaveCount(5);
    await app.shot('group-menu');
    await page.keyboard.press('Escape');
    await expect(page.locator('.context-menu')).toHaveCount(0);
  });

  for (const scale of [1, 2]) {
    test(`near the window's lower right corner the menu stays inside the window (scale ${scale})`, async ({ launch }) => {
      const names = Array.from({ length: 12 }, (_, i) => `Tile ${String(i).padStart(2, '0')}`);
      const app = await launch({
        state: storedState({ shortcuts: names.map((name, i) => storedEntry({ name, sortOrder: 10 * (i + 1) })) }),
        deviceScaleFactor: scale,
      });
      const { page } = app;
      const view = page.viewportSize()!;
      const toolbar = (await page.locator('.toolbar').boundingBox())!;
      // The lowest, rightmost tile that is wholly in sight.
      const boxes = await page.locator('.shortcut-tile').evaluateAll((tiles) => tiles.map((t) => t.getBoundingClientRect().toJSON()));
      const inSight = boxes.map((b, i) => ({ ...b, i })).filter((b) => b.bottom <= toolbar.y);
      const corner = inSight.sort((a, b) => b.bottom - a.bottom || b.right - a.right)[0];
      await page.locator('.shortcut-tile').nth(corner.i).click({ button: 'right', position: { x: corner.width - 3, y: corner.height - 3 } });
      const menu = (await page.locator('.context-menu').boundingBox())!;
      expect(menu.x).toBeGreaterThanOrEqual(0);
      expect(menu.y).toBeGreaterThanOrEqual(0);
      expect(menu.x + menu.width).toBeLessThanOrEqual(view.width);
      expect(menu.y + menu.height).toBeLessThanOrEqual(view.height);
      await app.shot(`entry-menu-corner-${scale}x`);
      // Its last item can be reached and chosen.
      await page.locator('.context-menu .menu-item', { hasText: 'Remove from list' }).click();
      await expect.poll(() => app.dialogs.at(-1)?.message).toBe(`Remove "${names[corner.i]}" from the list? The app itself will not be deleted.`);
    });
  }
});

test.describe('groups through the menu and prompts', () => {
  test('create, rename, move and delete a group', async ({ launch }) => {
    const state = storedState({ shortcuts: [storedEntry({ name: 'A' })] });
    const app = await launch({ state });
    const { page } = app;
    const tabs = page.locator('.group-tab');

    app.answers.push('  Games  ');
    await page.locator('.group-add').click();
    await expect(tabs).toHaveText(['All', 'Favorites', 'Ungrouped', 'Games']);
    expect(app.dialogs.at(-1)).toMatchObject({ type: 'prompt', message: 'Group name' });
    await expect.poll(() => app.readState().groups.at(-1)).toMatchObject({ name: 'Games', sortOrder: 30 });

    app.answers.push('Play');
    await tabs.nth(3).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Rename group' }).click();
    expect(app.dialogs.at(-1)).toMatchObject({ message: 'New group name', defaultValue: 'Games' });
    await expect(tabs.nth(3)).toHaveText('Play');

    await tabs.nth(3).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Move up' }).click();
    await expect(tabs).toHaveText(['All', 'Favorites', 'Play', 'Ungrouped']);
    await expect(page.locator('.context-menu')).toHaveCount(0);

    // Built-in groups are locked.
    await tabs.nth(1).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Delete group' }).click();
    await expect(page.locator('.toast')).toHaveText('Default groups cannot be deleted');

    // Filter on the group, then delete it: the filter moves to Ungrouped.
    await tabs.nth(2).click();
    await expect(page.locator('.empty')).toBeVisible();
    app.answers.push(true);
    await tabs.nth(2).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Delete group' }).click();
    expect(app.dialogs.at(-1)?.message).toBe('Delete group "Play"? Its shortcuts will be moved to "Ungrouped".');
    await expect(tabs).toHaveText(['All', 'Favorites', 'Ungrouped']);
    await expect(page.locator('.group-tab.active')).toHaveText('Ungrouped');
    await expect.poll(() => app.readState().groups.length).toBe(2);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['A']);
  });

  test('blank or cancelled prompts create nothing', async ({ launch }) => {
    const app = await launch();
    app.answers.push('   ', null);
    await app.page.locator('.group-add').click();
    await app.page.locator('.group-add').click();
    await app.page.waitForTimeout(200);
    await expect(app.page.locator('.group-tab')).toHaveCount(3);
    expect(app.host.sent('save_app_state')).toHaveLength(0);
  });
});

test.describe('window buttons reach the simulated shell', () => {
  test('pin, minimize, hide to tray and exit', async ({ launch }) => {
    const app = await launch();
    const { page, host } = app;
    await page.locator('.title-btn.pin').click();
    await expect(page.locator('.title-btn.pin')).toHaveAttribute('title', 'Unpin');
    await expect.poll(() => app.readState().settings.isPinned).toBe(true);

    await page.locator('.title-btn.minimize').click();
    await expect.poll(async () => (await host.call<any>('sim.window')).minimized).toBe(true);
    await host.call('sim.set_window', { minimized: false });

    await page.locator('.title-btn.hide').click();
    await expect.poll(async () => (await host.call<any>('sim.window')).visible).toBe(false);

    await page.locator('.brand-name').dispatchEvent('mousedown', { button: 0 });
    await expect.poll(() => host.sent('shell.start_dragging').length).toBe(1);
    await page.locator('.title-btn.settings').dispatchEvent('mousedown', { button: 0 });
    await page.waitForTimeout(100);
    expect(host.sent('shell.start_dragging')).toHaveLength(1);

    await page.locator('.title-btn.exit').click();
    await expect.poll(() => host.events.some((e) => e.event === 'exit')).toBe(true);
    expect(app.pageErrors).toEqual([]);
  });
});
