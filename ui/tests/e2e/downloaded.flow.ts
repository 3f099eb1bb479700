import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, type App } from './harness';

const QUESTION =
  'The shortcut "Game.url" was downloaded from dl.example.com. A shortcut from the Internet can start programs on this computer. Import it only if you trust where it came from.';

/** A game's Internet shortcut on the desktop, marked as browsers mark what they download when an origin is given. */
function shortcut(app: App, name: string, origin?: string): string {
  const path = join(app.desktop, name);
  writeFileSync(path, '[InternetShortcut]\nURL=https://games.example/play\n');
  if (origin !== undefined) {
    const set = spawnSync('setfattr', ['-n', 'user.xdg.origin.url', '-v', origin, path], { encoding: 'utf8' });
    if (set.status !== 0) test.skip(true, `the test folder keeps no user attributes: ${set.error ?? set.stderr}`);
  }
  return path;
}

test.describe('downloaded shortcuts', () => {
  test('a marked shortcut is imported only after the question; Cancel leaves the library as it was', async ({ launch }) => {
    const app = await launch();
    app.manualDialogs = true;
    const { page } = app;
    const path = shortcut(app, 'Game.url', 'https://user:pw@dl.example.com/files/Game.url');
    const before = app.readState();
    const saves = app.host.sent('save_app_state').length;

    await app.drag('drop', [path]);
    const dialog = page.locator('.app-dialog');
    await expect(dialog.locator('.dialog-message')).toHaveText(QUESTION);
    await expect(dialog.getByRole('button', { name: 'Import' })).toBeFocused();
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(page.locator('.modal-import')).toHaveCount(0);
    expect(app.host.sent('save_app_state').length).toBe(saves);
    expect(app.readState()).toEqual(before);

    await app.drag('drop', [path]);
    await expect(dialog.locator('.dialog-message')).toHaveText(QUESTION);
    await dialog.getByRole('button', { name: 'Import' }).click();
    const form = page.locator('.modal-import');
    await expect(form).toBeVisible();
    await form.locator('input[name="deleteAfter"]').setChecked(false);
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(form).toHaveCount(0);
    await expect.poll(() => app.readState().shortcuts.length).toBe(1);
    const stored = app.readState().shortcuts[0];
    expect(stored).toMatchObject({ name: 'Game', targetPath: 'https://games.example/play' });
    expect(stored).not.toHaveProperty('downloadedFrom');
    expect(app.dialogs).toHaveLength(2);
    expect(app.pageErrors).toEqual([]);
  });

  test('an unmarked shortcut is not asked about', async ({ launch }) => {
    const app = await launch();
    const path = shortcut(app, 'Plain.url');
    await app.drag('drop', [path]);
    await expect(app.page.locator('.modal-import')).toBeVisible();
    expect(app.dialogs).toEqual([]);
  });
});
