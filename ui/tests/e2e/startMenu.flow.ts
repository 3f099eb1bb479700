// Adding apps from the Start menu: the host lists the folders named for it, the picker shows
// them with their icons, and the ticked ones become entries of one group with one save.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, expect, exists, storedEntry, storedState, FIXTURES, type App, type StartMenuItem } from './harness';

const GAME = `[InternetShortcut]\r\nURL=https://games.example/play?id=570\r\nIconFile=${join(FIXTURES, 'icons/ship.ico')}\r\nIconIndex=0\r\n`;

/** A user's and an all-users' Start menu, with nested folders, as Windows lays them out. */
function startMenu(): Record<string, StartMenuItem>[] {
  return [
    {
      'Programs/Report Viewer.lnk': { fixture: 'lnk/lnkparse3/microsoft_example.lnk' },
      'Programs/Games/Space Game.url': { text: GAME },
    },
    {
      'Programs/System Tools/Explorer.lnk': { fixture: 'lnk/pylnk/local_file.lnk' },
      'Programs/System Tools/PowerShell.lnk': { fixture: 'lnk/lnkparse3/console_properties_block.lnk' },
      'Programs/Accessories/Windows/Fax.lnk': { fixture: 'lnk/pylnk/send_to_fax.lnk' },
    },
  ];
}

function library() {
  const state = storedState();
  state.groups.push({ id: 'g-tools', name: 'Tools', sortOrder: 30, createdAt: 't', updatedAt: 't' });
  return state;
}

/** A program in a folder of its own that writes its arguments, one a line, to the record beside it. */
function recorder() {
  const bin = mkdtempSync(join(tmpdir(), 'velkaro-entry-'));
  const record = join(bin, 'record');
  const program = join(bin, 'recorder');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}'\n`, { mode: 0o755 });
  return { bin, record, program };
}

const picker = (app: App) => app.page.locator('.modal-picker');
const rows = (app: App) => picker(app).locator('.picker-row');
const names = (app: App) => picker(app).locator('.picker-name');
const row = (app: App, name: string) => picker(app).getByRole('checkbox', { name, exact: true });

test.describe('adding from the Start menu', () => {
  test('search, tick three apps, choose a group, Add: three entries, one save, the Start menu untouched', async ({ launch }) => {
    const app = await launch({ state: library(), startMenu: startMenu() });
    const { page } = app;
    await page.locator('.toolbar-start-menu').click();
    await expect(names(app)).toHaveText(['Explorer', 'Fax', 'PowerShell', 'Report Viewer', 'Space Game']);
    expect(app.host.sent('list_start_menu_apps').map((r) => r.args)).toEqual([{}]);
    // The game's icon comes from its icon file; the others name Windows files and keep their letter.
    await expect(rows(app).filter({ hasText: 'Space Game' }).locator('.picker-icon img')).toHaveCount(1);
    await expect(rows(app).filter({ hasText: 'Explorer' }).locator('.picker-icon')).toHaveText('E');
    await expect(picker(app).getByRole('button', { name: 'Add' })).toBeDisabled();
    await app.shot('start-menu-picker');

    const search = picker(app).getByRole('searchbox', { name: 'Search apps' });
    await search.fill('POWER');
    // Ranked: the name that begins with it first, then one that holds its letters in order.
    await expect(names(app)).toHaveText(['PowerShell', 'Report Viewer']);
    await row(app, 'PowerShell').check();
    await search.fill('nothing like it');
    await expect(picker(app).locator('.picker-notice')).toHaveText('No app matches "nothing like it"');
    await search.fill('');
    await row(app, 'Explorer').check();
    await row(app, 'Space Game').check();
    await expect(picker(app).locator('.picker-count')).toHaveText('Selected: 3');
    await picker(app).locator('select[name="groupId"]').selectOption('g-tools');
    const saves = app.host.sent('save_app_state').length;
    await picker(app).getByRole('button', { name: 'Add' }).click();

    await expect(picker(app)).toHaveCount(0);
    await expect(page.locator('.toast')).toHaveText('Added: 3');
    expect(app.host.sent('save_app_state')).toHaveLength(saves + 1);
    expect(app.host.sent('parse_shortcut').map((r) => String(r.args.path).split('/').pop())).toEqual([
      'Explorer.lnk', 'PowerShell.lnk', 'Space Game.url',
    ]);
    const stored = app.readState().shortcuts;
    expect(stored.map((s: any) => [s.name, s.groupId, s.sortOrder, s.targetPath])).toEqual([
      ['Explorer', 'g-tools', 10, 'C:\\Windows\\explorer.exe'],
      ['PowerShell', 'g-tools', 20, '%SystemRoot%\\syswow64\\WindowsPowerShell\\v1.0\\powershell.exe'],
      ['Space Game', 'g-tools', 30, 'https://games.example/play?id=570'],
    ]);
    expect(app.host.sent('delete_shortcut_file')).toHaveLength(0);
    const files = Object.keys(startMenu()[0]).map((p) => join(app.startMenu[0], p)).concat(Object.keys(startMenu()[1]).map((p) => join(app.startMenu[1], p)));
    expect(files.filter((f) => !exists(f))).toEqual([]);
    expect(readFileSync(join(app.startMenu[0], 'Programs/Games/Space Game.url'), 'utf8')).toBe(GAME);
    await page.locator('.group-tab', { hasText: 'Tools' }).click();
    await expect(page.locator('.shortcut-tile .visually-hidden')).toHaveText(['Explorer', 'PowerShell', 'Space Game']);
    expect(app.pageErrors).toEqual([]);
  });

  test('by keyboard alone: open, search, tick with Space, Add with Enter; Escape closes; the focus comes back', async ({ launch }) => {
    const app = await launch({ state: library(), startMenu: startMenu() });
    const { page } = app;
    const opener = page.locator('.toolbar-start-menu');
    await opener.focus();
    await page.keyboard.press('Enter');
    await expect(rows(app)).toHaveCount(5);
    await expect(picker(app).getByRole('searchbox')).toBeFocused();
    await page.keyboard.press('Escape');
    await expect(picker(app)).toHaveCount(0);
    await expect(opener).toBeFocused();

    await page.keyboard.press('Enter');
    await expect(rows(app)).toHaveCount(5);
    await page.keyboard.type('fax');
    await expect(names(app)).toHaveText(['Fax']);
    // Enter with nothing ticked adds nothing and leaves the picker open.
    await page.keyboard.press('Enter');
    await expect(picker(app)).toHaveCount(1);
    await page.keyboard.press('ArrowDown');
    await expect(row(app, 'Fax')).toBeFocused();
    await page.keyboard.press('Space');
    await expect(row(app, 'Fax')).toBeChecked();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('End');
    await expect(row(app, 'Space Game')).toBeFocused();
    await page.keyboard.press('Space');
    await page.keyboard.press('ArrowUp');
    await expect(row(app, 'Report Viewer')).toBeFocused();
    // Tab goes through the rows, then to the group, then Cancel, then Add.
    await page.keyboard.press('Tab');
    await expect(row(app, 'Space Game')).toBeFocused();
    await page.keyboard.press('Tab');
    await expect(picker(app).locator('select[name="groupId"]')).toBeFocused();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await expect(picker(app).getByRole('button', { name: 'Add' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(picker(app)).toHaveCount(0);
    await expect(page.locator('.toast')).toHaveText('Added: 2');
    expect(app.readState().shortcuts.map((s: any) => [s.name, s.groupId])).toEqual([
      ['Fax', 'group-ungrouped'],
      ['Space Game', 'group-ungrouped'],
    ]);
    await expect(opener).toBeFocused();
    expect(app.pageErrors).toEqual([]);
  });

  test("on Linux the desktop's application entries: one is added with its name and icon and starts as the desktop starts it", async ({ launch }) => {
    const { record, program } = recorder();
    const entry = (name: string, more = '') =>
      `[Desktop Entry]\nType=Application\nName=${name}\nComment=Writes down its arguments\nExec=${program} one "two words"\nIcon=${join(FIXTURES, 'icons/ship.ico')}\n${more}`;
    const app = await launch({
      state: library(),
      startMenu: [{ 'recorder.desktop': { text: entry('Recorder') }, 'settings.desktop': { text: entry('Hidden', 'NoDisplay=true\n') } }],
    });
    const { page } = app;
    await page.locator('.toolbar-start-menu').click();
    await expect(names(app)).toHaveText(['Recorder']);
    await expect(rows(app).locator('.picker-icon img')).toHaveCount(1);
    await row(app, 'Recorder').check();
    await picker(app).getByRole('button', { name: 'Add' }).click();
    await expect(page.locator('.toast')).toHaveText('Added: 1');
    const [stored] = app.readState().shortcuts;
    expect([stored.name, stored.targetPath, stored.description]).toEqual(['Recorder', join(app.startMenu[0], 'recorder.desktop'), 'Writes down its arguments']);
    expect(stored.iconDataUrl).toMatch(/^data:image\/png;base64,/);
    await page.locator('.shortcut-tile').click();
    await expect(page.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => (exists(record) ? readFileSync(record, 'utf8') : '')).toBe('one\ntwo words\n');
    expect(exists(join(app.startMenu[0], 'recorder.desktop'))).toBe(true);

    // The edit form shows what the entry runs, as text.
    await page.locator('.shortcut-tile').click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    const form = page.locator('.modal-edit');
    await expect(form.locator('.entry-command')).toHaveText(`${program} one "two words"`);
    await expect(form.locator('.entry-command')).not.toHaveClass(/failed/);
    await app.shot('edit-form-desktop-entry');
    await form.getByRole('button', { name: 'Cancel' }).click();

    expect(app.pageErrors).toEqual([]);
  });

  test('a stored desktop entry from elsewhere that its owner has not marked executable neither shows a command nor runs, and says how to trust it', async ({ launch }) => {
    const { bin, record, program } = recorder();
    const stranger = join(bin, 'invoice.desktop');
    writeFileSync(stranger, `[Desktop Entry]\nType=Application\nName=invoice.pdf\nExec=${program} ran\n`, { mode: 0o644 });
    const app = await launch({ state: storedState({ shortcuts: [storedEntry({ name: 'invoice.pdf', targetPath: stranger, originalShortcutPath: stranger })] }) });
    const { page } = app;
    await page.locator('.shortcut-tile').click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    const refused = page.locator('.modal-edit .entry-command');
    await expect(refused).toHaveClass(/failed/);
    await expect(refused).toContainText('invoice.desktop');
    await expect(refused).toContainText('chmod +x');
    await app.shot('edit-form-untrusted-entry');
    await page.locator('.modal-edit').getByRole('button', { name: 'Cancel' }).click();
    await page.locator('.shortcut-tile').click();
    await expect(page.locator('.toast')).toContainText('not marked as trusted');
    await page.waitForTimeout(300);
    expect(exists(record)).toBe(false);
    expect(app.pageErrors).toEqual([]);
  });

  test('an empty Start menu says so; with German texts a long name fits its row', async ({ launch }) => {
    const empty = await launch();
    await empty.page.locator('.empty-start-menu').click();
    await expect(picker(empty).locator('.picker-notice')).toHaveText('No apps were found in the Start menu');
    await expect(picker(empty).getByRole('button', { name: 'Add' })).toBeDisabled();

    const long = 'Systemsteuerungsverwaltungsprogramm für Druckerwarteschlangen und Netzwerkfreigaben';
    const menu = startMenu();
    menu[0][`Programs/${long}.lnk`] = { fixture: 'lnk/pylnk/recent1.lnk' };
    const app = await launch({ lang: 'de_DE.UTF-8', startMenu: menu });
    const { page } = app;
    await expect(page.locator('.toolbar-start-menu')).toHaveAccessibleName('Aus dem Startmenü');
    await app.shot('start-menu-toolbar-de');
    await page.locator('.empty-start-menu').click();
    await expect(rows(app)).toHaveCount(6);
    await row(app, long).check();
    await expect(picker(app).locator('.picker-count')).toHaveText('Ausgewählt: 1');
    // The name is cut at the row's end, never wider than the list.
    const fits = await page.evaluate(() => {
      const list = document.querySelector('.picker-list')!.getBoundingClientRect();
      return Array.from(document.querySelectorAll('.picker-name')).every((e) => e.getBoundingClientRect().right <= list.right);
    });
    expect(fits).toBe(true);
    await app.shot('start-menu-picker-de');
    expect(app.pageErrors).toEqual([]);
  });
});
