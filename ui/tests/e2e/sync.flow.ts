// A library in a synced folder: another machine's version of velkaro.json arrives while the
// program runs. The view merges it without a restart, and nothing either side did is lost.
import { readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, storedEntry, storedState, type App } from './harness';

/** As a sync client puts a new version in place: a whole new file renamed over the old one. */
function arriveFromOutside(app: App, state: unknown): void {
  const incoming = join(app.dataDir, '.incoming.tmp');
  writeFileSync(incoming, typeof state === 'string' ? state : JSON.stringify(state, null, 2));
  renameSync(incoming, app.stateFile());
}

const names = (app: App): string[] => app.readState().shortcuts.map((s: any) => s.name).sort();

test.describe('a library changed outside', () => {
  const alpha = storedEntry({ name: 'Alpha', sortOrder: 10 });
  const beta = storedEntry({ name: 'Beta', sortOrder: 20 });

  test('an outside change that arrives while idle shows without a restart', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [alpha] }) });
    const { page } = app;
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Alpha']);
    const gamma = storedEntry({ name: 'Gamma from the laptop', sortOrder: 20 });
    arriveFromOutside(app, storedState({ shortcuts: [alpha, gamma] }));
    const before = readFileSync(app.stateFile(), 'utf8');
    await app.host.call('sim.library_changed');
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Alpha', 'Gamma from the laptop']);
    // Nothing of its own to add: the other machine's file stays as it came.
    await page.waitForTimeout(300);
    expect(readFileSync(app.stateFile(), 'utf8')).toBe(before);
  });

  test('an outside addition and a local move are both kept after the save', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [alpha, beta] }) });
    const { page } = app;
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Alpha', 'Beta']);
    // The watcher has not spoken yet when the user moves Beta up.
    arriveFromOutside(app, storedState({ shortcuts: [alpha, beta, storedEntry({ name: 'Added there', sortOrder: 30 })] }));
    await page.locator('.shortcut-tile').nth(1).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Move up' }).click();
    await expect.poll(() => names(app)).toEqual(['Added there', 'Alpha', 'Beta']);
    const order = Object.fromEntries(app.readState().shortcuts.map((s: any) => [s.name, s.sortOrder]));
    expect(order.Beta).toBeLessThan(order.Alpha);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Beta', 'Alpha', 'Added there']);
  });

  test('an outside deletion is respected', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [alpha, beta] }) });
    const { page } = app;
    await expect(page.locator('.shortcut-tile')).toHaveCount(2);
    arriveFromOutside(app, storedState({ shortcuts: [alpha] }));
    await page.locator('.title-btn.pin').click();
    await expect.poll(() => app.readState().settings.isPinned).toBe(true);
    expect(names(app)).toEqual(['Alpha']);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Alpha']);
  });

  test('an edit form open across an outside change keeps its text', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [alpha] }) });
    const { page } = app;
    await page.locator('.shortcut-tile').click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    const form = page.locator('.modal-edit');
    await form.locator('input[name="name"]').fill('Typed here');
    arriveFromOutside(app, storedState({ shortcuts: [alpha, storedEntry({ name: 'Other', sortOrder: 20 })] }));
    await app.host.call('sim.library_changed');
    await expect(page.locator('.shortcut-tile')).toHaveCount(2);
    await expect(form.locator('input[name="name"]')).toHaveValue('Typed here');
    await form.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => names(app)).toEqual(['Other', 'Typed here']);
  });

  test('an unreadable outside version is kept aside, never written over', async ({ launch }) => {
    const app = await launch({ state: storedState({ shortcuts: [alpha] }) });
    const { page } = app;
    await expect(page.locator('.shortcut-tile')).toHaveCount(1);
    const cutShort = JSON.stringify(storedState({ shortcuts: [alpha, beta] })).slice(0, 60);
    arriveFromOutside(app, cutShort);
    await app.host.call('sim.library_changed');
    // Waits for the next change; the view goes on with what it has.
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Alpha']);
    await page.locator('.title-btn.pin').click();
    await expect(page.locator('.toast')).toContainText('that version was kept as');
    const kept = readdirSync(app.dataDir).filter((n) => n.startsWith('velkaro.json.unreadable-'));
    expect(kept).toHaveLength(1);
    expect(readFileSync(join(app.dataDir, kept[0]), 'utf8')).toBe(cutShort);
    expect(app.readState().settings.isPinned).toBe(true);
    await app.shot('sync-kept-aside');
  });
});
