// Find and launch from the keyboard: the hot key brings the window with the search ready, the
// first result is the one Enter opens, arrows go through the results as they are shown; and
// what is launched often comes first, also after a restart.
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, storedEntry, storedState } from './harness';

const app = (name: string, over: Record<string, unknown> = {}) =>
  storedEntry({ name, targetPath: '/bin/true', ...over });

test.describe('search', () => {
  test('from the hot key: type, Enter, and the window goes away; arrows follow the ranking', async ({ launch }) => {
    const a = await launch({
      state: storedState({
        shortcuts: [
          app('Barcode Scanner', { sortOrder: 10 }),
          app('Windows Terminal', { sortOrder: 20 }),
          app('Visual Studio Code', { sortOrder: 30 }),
          app('Code', { sortOrder: 40 }),
        ],
        settings: { hideAfterLaunch: true },
      }),
    });
    const { page, host } = a;
    const names = page.locator('.shortcut-tile:visible .visually-hidden');
    const field = page.locator('.search-field');
    // The view hears host events once its start-up is through (its first dock check).
    await expect.poll(() => host.sent('snap_window_if_near_edge').length).toBeGreaterThan(0);
    await host.call('sim.set_window', { visible: false, focused: false });
    await host.call('sim.press_hot_key', { combination: 'Ctrl+Alt+Shift+V' });
    await expect(field).toBeFocused();

    await page.keyboard.type('code');
    await expect(names).toHaveText(['Code', 'Visual Studio Code', 'Barcode Scanner']);
    await expect(page.locator('.shortcut-tile[data-default] .visually-hidden')).toHaveText('Code');
    await expect(field).toHaveAttribute('aria-describedby', 'search-enter-hint');
    await expect(page.locator('#search-enter-hint')).toHaveText('Enter opens Code');
    // The arrows go through the results in the order shown.
    await page.keyboard.press('ArrowDown');
    await expect(page.locator('.shortcut-tile:focus .visually-hidden')).toHaveText('Code');
    await page.keyboard.press('ArrowRight');
    await expect(page.locator('.shortcut-tile:focus .visually-hidden')).toHaveText('Visual Studio Code');
    await page.keyboard.press('ArrowRight');
    await expect(page.locator('.shortcut-tile:focus .visually-hidden')).toHaveText('Barcode Scanner');
    await a.shot('search-ranked');
    // Escape clears, and the library order is back.
    await page.keyboard.press('Escape');
    await expect(field).toHaveValue('');
    await expect(names).toHaveText(['Barcode Scanner', 'Windows Terminal', 'Visual Studio Code', 'Code']);

    await page.locator('.search-field').focus();
    await page.keyboard.type('wt');
    await expect(names).toHaveText(['Windows Terminal']);
    await page.keyboard.press('Enter');
    await expect(page.locator('.toast')).toHaveText('Launched');
    await expect.poll(async () => ((await host.call('sim.window')) as { visible: boolean }).visible).toBe(false);
    expect(host.sent('launch_shortcut').map((r) => r.args.shortcutId)).toEqual([
      (a.readState().shortcuts as { id: string; name: string }[]).find((s) => s.name === 'Windows Terminal')!.id,
    ]);
    expect(a.pageErrors).toEqual([]);
  });

  test('three launches by any route move an entry up in its band, and it stays so after a restart', async ({ launch }) => {
    const state = storedState({ shortcuts: [app('Notepad', { sortOrder: 10 }), app('Notepad++', { sortOrder: 20 })] });
    const first = await launch({ state });
    const { page } = first;
    const names = page.locator('.shortcut-tile:visible .visually-hidden');
    await page.locator('.search-field').fill('note');
    await expect(names).toHaveText(['Notepad', 'Notepad++']);
    const savesBefore = first.host.sent('save_app_state').length;
    const libraryBefore = readFileSync(first.stateFile());
    const timeBefore = statSync(first.stateFile()).mtimeMs;
    const plus = page.locator('.shortcut-tile', { hasText: 'Notepad++' });
    // A click on the tile, Enter on it, and Open in its menu.
    await plus.click();
    await expect(page.locator('.toast')).toHaveText('Launched');
    await plus.focus();
    await page.keyboard.press('Enter');
    await plus.click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Open', exact: true }).click();
    await expect.poll(() => first.host.sent('launch_shortcut').length).toBe(3);
    await expect(names).toHaveText(['Notepad++', 'Notepad']);
    // The exact name stays first.
    await page.locator('.search-field').fill('notepad');
    await expect(names).toHaveText(['Notepad', 'Notepad++']);
    // The launches went to their own file; the library is as it was, to the byte and the time.
    expect(first.host.sent('save_app_state')).toHaveLength(savesBefore);
    expect(readFileSync(first.stateFile()).equals(libraryBefore)).toBe(true);
    expect(statSync(first.stateFile()).mtimeMs).toBe(timeBefore);
    const usage = JSON.parse(readFileSync(join(first.dataDir, 'usage.json'), 'utf8'));
    expect(usage.launches).toHaveLength(1);
    expect(usage.launches[0].times).toHaveLength(3);
    await first.stop();

    const second = await launch({ dataDir: first.dataDir });
    await second.page.locator('.search-field').fill('note');
    await expect(second.page.locator('.shortcut-tile:visible .visually-hidden')).toHaveText(['Notepad++', 'Notepad']);
    // Removing the entry forgets its launches.
    second.answers.push(true);
    await second.page.locator('.shortcut-tile', { hasText: 'Notepad++' }).click({ button: 'right' });
    await second.page.locator('.context-menu .menu-item.danger').click();
    await expect.poll(() => JSON.parse(readFileSync(join(first.dataDir, 'usage.json'), 'utf8')).launches).toEqual([]);
    expect(second.pageErrors).toEqual([]);
  });
});
