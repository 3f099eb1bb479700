// An unreadable state file: importing a good backup or clearing, once confirmed, takes its
// place; the unreadable file is kept beside it and the message says where.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, storedEntry, storedState, type App } from './harness';

const BROKEN = '{"shortcuts": [], "groups": [], "settings": {"language": 5}}';

function kept(app: App): string[] {
  return readdirSync(app.dataDir).filter((n) => n.startsWith('velkaro.json.unreadable-'));
}

test.describe('recovery from an unreadable state file', () => {
  test('an import of a good backup, confirmed, replaces it and keeps it beside', async ({ launch }) => {
    const app = await launch({ state: BROKEN, waitForStart: false });
    app.manualDialogs = true;
    const { page } = app;
    await expect(page.locator('.load-banner')).toBeVisible();
    const backup = storedState({ shortcuts: [storedEntry({ name: 'Restored' })] });
    const file = join(app.desktop, 'backup.json');
    writeFileSync(file, JSON.stringify(backup));
    await page.locator('.toolbar-settings').click();
    await page.locator('.file-chooser').setInputFiles(file);
    const dialog = page.locator('.app-dialog');
    await expect(dialog).toContainText('The settings file cannot be read. Import this file in its place?');
    await app.shot('recovery-confirm');
    await dialog.locator('[data-answer="ok"]').click();

    await expect(dialog).toContainText('The unreadable settings file was kept as ');
    const names = kept(app);
    expect(names).toHaveLength(1);
    await expect(dialog).toContainText(join(app.dataDir, names[0]));
    await app.shot('recovery-kept');
    await page.keyboard.press('Enter');
    await expect(dialog).toHaveCount(0);

    expect(readFileSync(join(app.dataDir, names[0]), 'utf8')).toBe(BROKEN);
    expect(app.readState().shortcuts.map((s: any) => s.name)).toEqual(['Restored']);
    await expect(page.locator('.load-banner')).toHaveCount(0);
    await page.keyboard.press('Escape');
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Restored']);
    // Saves work again from here on.
    await page.locator('.title-btn.pin').click();
    await expect.poll(() => app.readState().settings.isPinned).toBe(true);
  });

  test('clear: a cancel changes nothing; confirmed it starts anew and keeps the old file', async ({ launch }) => {
    const app = await launch({ state: BROKEN, waitForStart: false });
    const { page } = app;
    await expect(page.locator('.load-banner')).toBeVisible();
    await page.locator('.toolbar-settings').click();
    app.answers.push(false);
    await page.locator('[data-action="clear"]').click();
    await expect.poll(() => app.dialogs.length).toBe(1);
    expect(app.dialogs[0].message).toBe('The settings file cannot be read. Start again with an empty list? The unreadable file is kept beside it.');
    expect(readFileSync(app.stateFile(), 'utf8')).toBe(BROKEN);
    expect(kept(app)).toEqual([]);

    app.answers.push(true);
    await page.locator('[data-action="clear"]').click();
    await expect.poll(() => kept(app).length).toBe(1);
    await expect.poll(() => app.dialogs.length).toBe(3);
    expect(app.dialogs[2]).toMatchObject({ type: 'inform' });
    expect(app.dialogs[2].message).toContain(kept(app)[0]);
    expect(readFileSync(join(app.dataDir, kept(app)[0]), 'utf8')).toBe(BROKEN);
    expect(app.readState().shortcuts).toEqual([]);
    await expect(page.locator('.load-banner')).toHaveCount(0);
  });
});
