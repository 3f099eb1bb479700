import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test, expect, exists, storedEntry, storedState, type App } from './harness';

/** A stand-in for the desktop's opener that records the address it was handed. */
function opener(): { bin: string; record: string } {
  const bin = mkdtempSync(join(tmpdir(), 'velkaro-opener-'));
  const record = join(bin, 'record');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`, { mode: 0o755 });
  return { bin, record };
}

const opened = (record: string) => (exists(record) ? readFileSync(record, 'utf8') : '');

async function importUrl(app: App, name: string, url: string): Promise<void> {
  const file = join(app.desktop, `${name}.url`);
  writeFileSync(file, `[InternetShortcut]\r\nURL=${url}\r\n`);
  await app.drag('drop', [file]);
  const form = app.page.locator('.modal-import');
  await expect(form.locator('input[name="name"]')).toHaveValue(name);
  await form.getByRole('button', { name: 'Import' }).click();
  await expect(form).toHaveCount(0);
}

test.describe('links of other schemes', () => {
  test("a game's link asks once for its scheme, then opens without asking, also after a restart", async ({ launch }) => {
    test.slow(); // two hosts, one after the other
    const { bin, record } = opener();
    const handlers = { steam: 'Steam' };
    const app = await launch({ pathFirst: bin, schemeHandlers: handlers });
    await importUrl(app, 'Space Game', 'steam://rungameid/123" --flag "x');
    const tile = app.page.locator('.shortcut-tile');

    // Cancel: nothing opens, nothing is stored.
    app.answers.push(null);
    await tile.click();
    await expect.poll(() => app.dialogs.length).toBe(1);
    expect(app.dialogs[0]).toMatchObject({
      type: 'consent',
      message: '"Space Game" opens a steam: link with Steam. Open it?',
      choices: ['Always allow steam: links'],
    });
    await expect(app.page.locator('.app-dialog')).toHaveCount(0);
    expect(app.host.sent('launch_shortcut').map((r) => r.args.allowScheme)).toEqual(['']);

    // Open with "Always allow" ticked: stored, then opened as one URL.
    app.answers.push('always');
    await tile.click();
    await expect(app.page.locator('.toast')).toHaveText('Launched');
    expect(app.dialogs).toHaveLength(2);
    await expect.poll(() => opened(record)).toBe('steam://rungameid/123%22%20--flag%20%22x\n');
    expect(app.readState().settings.allowedSchemes).toEqual(['steam']);
    expect(app.host.sent('launch_shortcut').map((r) => r.args.allowScheme)).toEqual(['', '', 'steam']);

    // Asked no more: Enter on the tile opens it at once.
    await tile.focus();
    await app.page.keyboard.press('Enter');
    await expect.poll(() => opened(record).split('\n').length).toBe(3);
    expect(app.dialogs).toHaveLength(2);

    // After a restart the setting is still in force.
    const again = await launch({ state: readFileSync(app.stateFile(), 'utf8'), pathFirst: bin, schemeHandlers: handlers });
    await again.page.locator('.shortcut-tile').click();
    await expect(again.page.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => opened(record).split('\n').length).toBe(4);
    expect(again.dialogs).toHaveLength(0);

    // Removed in Settings: asked again.
    await again.page.locator('.toolbar-settings').click();
    const settings = again.page.locator('.modal-settings');
    await expect(settings.locator('.scheme-row')).toHaveText([/steam:/]);
    await settings.getByRole('button', { name: 'Remove steam: links' }).click();
    await expect(settings.locator('.scheme-none')).toHaveText('None yet');
    await settings.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => again.readState().settings.allowedSchemes).toBeUndefined();
    again.answers.push(true);
    await again.page.locator('.shortcut-tile').click();
    await expect(again.page.locator('.toast')).toHaveText('Launched');
    expect(again.dialogs).toHaveLength(1);
    expect(again.readState().settings.allowedSchemes).toBeUndefined();
    expect(again.pageErrors).toEqual([]);
    expect(app.pageErrors).toEqual([]);
  });

  test('web addresses open at once as URLs; refused schemes and schemes without a program say why', async ({ launch }) => {
    const { bin, record } = opener();
    const entries = [
      storedEntry({ name: 'Site', targetPath: 'https://example.com/a b?q="x"' }),
      storedEntry({ name: 'Other launcher', targetPath: 'battlenet://game/1' }),
      storedEntry({ name: 'Diagnostics', targetPath: 'ms-msdt:/id PCWDiagnostic' }),
    ];
    const app = await launch({ pathFirst: bin, state: storedState({ shortcuts: entries, settings: { allowedSchemes: ['ms-msdt'] } }) });
    const tiles = app.page.locator('.shortcut-tile');
    await tiles.filter({ hasText: 'Site' }).click();
    await expect(app.page.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => opened(record)).toBe('https://example.com/a%20b?q=%22x%22\n');
    await tiles.filter({ hasText: 'Other launcher' }).click();
    await expect(app.page.locator('.toast')).toHaveText('No program on this computer opens battlenet: links');
    // Allowed in the file or not, such a scheme stays refused.
    await tiles.filter({ hasText: 'Diagnostics' }).click();
    await expect(app.page.locator('.toast')).toHaveText('Addresses of this kind are not opened, for safety: ms-msdt');
    expect(app.dialogs).toHaveLength(0);
    expect(opened(record)).toBe('https://example.com/a%20b?q=%22x%22\n');
  });
});
