// The global hot key from the settings dialog to the simulated desktop: recorded from the
// keyboard, refused when another program holds it, stored only once it differs from the default.
import { test, expect } from './harness';

test.describe('global hot key', () => {
  test('record, cancel, a taken combination, a working one, and off', async ({ launch }) => {
    const app = await launch();
    const { page, host } = app;
    await expect.poll(() => host.call('sim.hot_key')).toBe('Ctrl+Alt+Shift+V');

    await page.locator('.title-btn.settings').click();
    const dialog = page.locator('.modal-settings');
    const current = dialog.locator('[data-hot-key]');
    const record = dialog.locator('[data-action="record-hot-key"]');
    await expect(current).toHaveText('Ctrl+Alt+Shift+V');

    // From the keyboard: Enter starts listening and lets the old key go; Escape cancels the
    // recording only, and the old key is back.
    await record.focus();
    await page.keyboard.press('Enter');
    await expect(dialog.locator('.hot-key-note')).toBeVisible();
    await expect.poll(() => host.call('sim.hot_key')).toBe(null);
    await page.keyboard.press('Escape');
    await expect(dialog).toBeVisible();
    await expect(dialog.locator('.hot-key-note')).toHaveCount(0);
    await expect.poll(() => host.call('sim.hot_key')).toBe('Ctrl+Alt+Shift+V');

    // Another program holds Ctrl+Shift+K: the row says so.
    await host.call('sim.take_hot_key', { combination: 'Ctrl+Shift+K' });
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+Shift+K');
    await expect(current).toHaveText('Ctrl+Shift+K');
    await expect(dialog.locator('[data-hot-key-problem]')).toHaveText(
      'The key combination Ctrl+Shift+K is already used by another program',
    );
    await app.shot('settings-hot-key-taken');

    // A free one works, clears the message and is stored with the save.
    await record.click();
    await page.keyboard.press('Alt+F9');
    await expect(current).toHaveText('Alt+F9');
    await expect(dialog.locator('[data-hot-key-problem]')).toHaveCount(0);
    expect(await host.call('sim.hot_key')).toBe('Alt+F9');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    expect(app.readState().settings.globalHotKey).toBe('Alt+F9');

    // Pressed anywhere: the window in front goes to the tray, and comes back.
    await host.call('sim.set_window', { visible: true, focused: true });
    await host.call('sim.press_hot_key', { combination: 'Alt+F9' });
    expect(((await host.call('sim.window')) as { visible: boolean }).visible).toBe(false);
    await host.call('sim.press_hot_key', { combination: 'Alt+F9' });
    expect(await host.call('sim.window')).toMatchObject({ visible: true, focused: true });

    // Off: nothing is registered, and the file says so with the empty text.
    await page.locator('.title-btn.settings').click();
    await dialog.locator('[data-action="hot-key-off"]').click();
    await expect(current).toHaveText('Off');
    expect(await host.call('sim.hot_key')).toBe(null);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    expect(app.readState().settings.globalHotKey).toBe('');
  });

  test('a desktop without global keys says so in the settings', async ({ launch }) => {
    const app = await launch();
    await app.host.call('sim.allow_hot_keys', { allowed: false });
    await app.page.locator('.title-btn.settings').click();
    const dialog = app.page.locator('.modal-settings');
    await dialog.locator('[data-action="record-hot-key"]').click();
    await app.page.keyboard.press('Control+Alt+K');
    await expect(dialog.locator('[data-hot-key-problem]')).toHaveText('This desktop does not allow a global key combination');
    // A library that never changed it keeps no member for it.
    expect('globalHotKey' in app.readState().settings).toBe(false);
  });
});
