// The view for everyone: a clean accessibility audit, the focus coming back after every
// layer, the themes and high contrast, names that fit, and undo.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test, expect, copyFixture, storedEntry, storedState, FIXTURES, type App } from './harness';

const LNK = 'lnk/lnkparse3/microsoft_example.lnk';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

interface Violation {
  id: string;
  impact: string;
  help: string;
  nodes: { target: string[] }[];
}

/** Every violation axe-core finds in the page as it is now, of any impact. */
async function audit(app: App): Promise<string[]> {
  const { page } = app;
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await (window as any).axe.run(document, { resultTypes: ['violations'] });
    return result.violations as Violation[];
  });
  return violations.map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

/** A Start menu with an app whose icon can't be drawn here (its letter shows) and one whose can. */
const startMenu = [
  {
    'Programs/Accessories/Notepad.lnk': { fixture: LNK },
    'Programs/Space Game.url': { text: `[InternetShortcut]\r\nURL=https://games.example/\r\nIconFile=${join(FIXTURES, 'icons/ship.ico')}\r\n` },
  },
];

const tile = (name: string, over: Record<string, unknown> = {}) =>
  storedEntry({ name, targetPath: '/bin/true', workingDirectory: '', ...over });
const group = (id: string, name: string, sortOrder: number) => ({ id, name, sortOrder, createdAt: 't', updatedAt: 't' });
const builtIn = [group('group-common', 'Favorites', 10), group('group-ungrouped', 'Ungrouped', 20)];

function library() {
  return storedState({
    shortcuts: [
      tile('Notepad', { isFavorite: true }),
      tile('Minesweeper'),
      tile('Visual Studio Code', { groupId: 'g-tools' }),
      tile('Calculator'),
    ],
    groups: [...builtIn, group('g-tools', 'System tools', 30)],
  });
}

test.describe('accessibility audit', () => {
  for (const theme of ['light', 'dark'] as const) {
    test(`${theme}: the main view and every layer have no violations`, async ({ launch }) => {
      const app = await launch({ state: library(), startMenu });
      app.manualDialogs = true;
      const { page } = app;
      await page.emulateMedia({ colorScheme: theme });
      await expect(page.locator('html')).toHaveAttribute('data-theme', theme);
      const found: Record<string, string[]> = {};
      found['with entries'] = await audit(app);

      await page.locator('.search-field').fill('c');
      await expect(page.locator('.content [role="status"]')).toHaveText('Shortcuts found: 2');
      found['search results'] = await audit(app);
      await page.locator('.search-field').fill('zzz');
      await expect(page.locator('.content [role="status"]')).toHaveText('No shortcut matches "zzz"');
      found['no match'] = await audit(app);
      await page.locator('.search-clear').click();

      await page.locator('.shortcut-tile').first().click({ button: 'right' });
      await expect(page.locator('.context-menu')).toBeVisible();
      found['entry menu'] = await audit(app);
      await app.shot(`menu-${theme}`);
      await page.keyboard.press('Escape');

      await page.locator('.group-tab').nth(1).click({ button: 'right' });
      await expect(page.locator('.context-menu')).toBeVisible();
      found['group menu'] = await audit(app);
      await page.getByRole('menuitem', { name: 'New group' }).click();
      await expect(page.locator('.app-dialog')).toBeVisible();
      found['question'] = await audit(app);
      await page.keyboard.press('Escape');

      await page.locator('.shortcut-tile').first().focus();
      await page.keyboard.press('F2');
      await expect(page.locator('.modal-edit')).toBeVisible();
      found['edit form'] = await audit(app);
      await page.keyboard.press('Escape');

      await page.locator('.toolbar-settings').click();
      await expect(page.locator('.modal-settings')).toBeVisible();
      found['settings'] = await audit(app);
      await app.shot(`settings-${theme}`);
      await page.keyboard.press('Escape');

      await page.locator('.toolbar-start-menu').click();
      await expect(page.locator('.modal-picker .picker-row')).toHaveCount(2);
      await expect(page.locator('.modal-picker .picker-icon img')).toHaveCount(1);
      await page.locator('.modal-picker .picker-row input').first().check();
      found['start menu picker'] = await audit(app);
      await app.shot(`picker-${theme}`);
      await page.keyboard.press('Escape');
      await app.shot(`audit-${theme}`);
      expect(found).toEqual(Object.fromEntries(Object.keys(found).map((k) => [k, []])));
      expect(app.pageErrors).toEqual([]);
    });
  }

  test('the empty library and the import form have no violations', async ({ launch }) => {
    const app = await launch();
    const found: Record<string, string[]> = { empty: await audit(app) };
    await app.drag('drop', [copyFixture(app, LNK)]);
    await expect(app.page.locator('.modal-import')).toBeVisible();
    found['import form'] = await audit(app);
    expect(found).toEqual({ empty: [], 'import form': [] });
  });
});

test.describe('the focus comes back', () => {
  const named = (app: App, name: string) => app.page.getByRole('button', { name, exact: true });
  const item = (app: App, name: string) => app.page.getByRole('menuitem', { name });

  /** Each way into a layer, how it is left, and where the focus must be then. */
  const routes: { route: string; open: (app: App) => Promise<void>; leave: string; back: string }[] = [
    { route: 'pointer menu, Edit', open: async (app) => {
      await named(app, 'Minesweeper').click({ button: 'right' });
      await item(app, 'Edit').click();
    }, leave: 'Escape', back: 'Minesweeper' },
    { route: 'menu key, Edit', open: async (app) => {
      await named(app, 'Minesweeper').focus();
      await app.page.keyboard.press('ContextMenu');
      await item(app, 'Edit').press('Enter');
    }, leave: 'Escape', back: 'Minesweeper' },
    { route: 'Shift+F10, Remove, cancelled', open: async (app) => {
      await named(app, 'Minesweeper').focus();
      await app.page.keyboard.press('Shift+F10');
      await item(app, 'Remove').press('Enter');
    }, leave: 'Escape', back: 'Minesweeper' },
    { route: 'F2', open: async (app) => {
      await named(app, 'Minesweeper').focus();
      await app.page.keyboard.press('F2');
    }, leave: 'Escape', back: 'Minesweeper' },
    { route: 'Delete, cancelled', open: async (app) => {
      await named(app, 'Minesweeper').focus();
      await app.page.keyboard.press('Delete');
    }, leave: 'Escape', back: 'Minesweeper' },
    { route: 'Delete, confirmed: the next tile', open: async (app) => {
      await named(app, 'Minesweeper').focus();
      await app.page.keyboard.press('Delete');
    }, leave: 'Enter', back: 'Calculator' },
    { route: 'menu Remove on the last tile: the one before', open: async (app) => {
      await named(app, 'Calculator').focus();
      await app.page.keyboard.press('Shift+F10');
      await item(app, 'Remove').press('Enter');
    }, leave: 'Enter', back: 'Minesweeper' },
    { route: 'group menu, Rename', open: async (app) => {
      await app.page.locator('.group-tab', { hasText: 'System tools' }).focus();
      await app.page.keyboard.press('Shift+F10');
      await item(app, 'Rename group').press('Enter');
    }, leave: 'Escape', back: 'System tools' },
    { route: 'group menu, Delete group: the tab in its place', open: async (app) => {
      await app.page.locator('.group-tab', { hasText: 'System tools' }).focus();
      await app.page.keyboard.press('Shift+F10');
      await item(app, 'Delete group').press('Enter');
    }, leave: 'Enter', back: 'Games' },
    { route: 'Start menu picker', open: async (app) => {
      await app.page.locator('.toolbar-start-menu').focus();
      await app.page.keyboard.press('Enter');
    }, leave: 'Escape', back: 'From the Start menu' },
    { route: 'settings', open: async (app) => {
      await app.page.locator('.toolbar-settings').focus();
      await app.page.keyboard.press('Enter');
    }, leave: 'Escape', back: 'Settings' },
  ];

  test('a question asked from a dialog gives the focus back to its opener there', async ({ launch }) => {
    const app = await launch({ state: library() });
    app.manualDialogs = true;
    const { page } = app;
    await page.locator('.toolbar-settings').click();
    const clear = page.locator('.modal-settings [data-action="clear"]');
    await clear.focus();
    await page.keyboard.press('Enter');
    await expect(page.locator('.app-dialog')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(page.locator('.app-dialog')).toHaveCount(0);
    await expect(page.locator('.modal-settings')).toBeVisible();
    await expect(clear).toBeFocused();
    expect(app.pageErrors).toEqual([]);
  });

  for (const { route, open, leave, back } of routes) {
    test(route, async ({ launch }) => {
      const state = library();
      state.groups.push(group('g-games', 'Games', 40));
      state.shortcuts = state.shortcuts.filter((s) => s.groupId === 'group-ungrouped' || s.groupId === 'g-tools');
      const app = await launch({ state });
      app.manualDialogs = true;
      const { page } = app;
      await page.locator('.group-tab', { hasText: 'Ungrouped' }).click();
      await open(app);
      await expect(page.locator('.modal')).toBeVisible();
      await expect(page.locator('.modal')).toContainText(/./);
      expect(await page.evaluate(() => !!document.activeElement?.closest('.modal'))).toBe(true);
      if (leave === 'Enter') await page.locator('.modal [data-answer="ok"]').click();
      else await page.keyboard.press(leave);
      await expect(page.locator('.modal')).toHaveCount(0);
      const focused = page.locator(':focus');
      await expect(focused).toHaveAccessibleName(back === 'Settings' ? 'Settings' : new RegExp(`^${back}`));
      expect(app.pageErrors).toEqual([]);
    });
  }
});
