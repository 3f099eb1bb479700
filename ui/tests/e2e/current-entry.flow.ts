// Operations from a tile's menu act on the entry as it is now, after an edit or a
// configuration import has replaced the object the tile was drawn from.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test, expect, storedEntry, storedState, type App } from './harness';

const launchable = (over: Record<string, unknown> = {}) =>
  storedEntry({ targetPath: '/bin/true', workingDirectory: '', ...over });

async function menu(app: App, name: string, item: string) {
  await app.page.locator('.shortcut-tile', { hasText: name }).click({ button: 'right' });
  await app.page.locator('.context-menu .menu-item', { hasText: item }).click();
}

async function edit(app: App, name: string, fields: Record<string, string>) {
  await menu(app, name, 'Edit');
  const form = app.page.locator('.modal-edit');
  for (const [field, value] of Object.entries(fields)) await form.locator(`[name="${field}"]`).fill(value);
  await form.getByRole('button', { name: 'Save' }).click();
  await expect(form).toHaveCount(0);
}

async function importFile(app: App, content: unknown) {
  const file = join(app.desktop, 'backup.json');
  writeFileSync(file, JSON.stringify(content));
  await app.page.locator('.toolbar-settings').click();
  await app.page.locator('.file-chooser').setInputFiles(file);
  await expect(app.page.locator('.toast')).toHaveText('Settings imported');
  await app.page.keyboard.press('Escape');
}

const stored = (app: App, id: string) => app.readState().shortcuts.find((s: any) => s.id === id);

test.describe('operations on the current entry', () => {
  test('edit, then edit again: the second edit starts from the first', async ({ launch }) => {
    const entry = launchable({ name: 'Original' });
    const app = await launch({ state: storedState({ shortcuts: [entry] }) });
    await edit(app, 'Original', { name: 'First' });
    await menu(app, 'First', 'Edit');
    await expect(app.page.locator('.modal-edit [name="name"]')).toHaveValue('First');
    await app.page.locator('.modal-edit [name="remark"]').fill('second');
    await app.page.locator('.modal-edit').getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => stored(app, entry.id).remark).toBe('second');
    expect(stored(app, entry.id).name).toBe('First');
  });

  test('edit, then move: the orders really change', async ({ launch }) => {
    const a = launchable({ name: 'A', sortOrder: 10 });
    const b = launchable({ name: 'B', sortOrder: 20 });
    const app = await launch({ state: storedState({ shortcuts: [a, b] }) });
    await edit(app, 'A', { name: 'A2' });
    await menu(app, 'A2', 'Move down');
    await expect(app.page.locator('.shortcut-tile .tile-name')).toHaveText(['B', 'A2']);
    await expect.poll(() => [stored(app, a.id).sortOrder, stored(app, b.id).sortOrder]).toEqual([20, 10]);
  });

  test('import, then edit: the form shows and keeps the imported entry', async ({ launch }) => {
    const entry = launchable({ name: 'Same', remark: 'before' });
    const app = await launch({ state: storedState({ shortcuts: [entry] }) });
    // Looks the same on its tile; only what the tile doesn't show differs.
    await importFile(app, storedState({ shortcuts: [{ ...entry, remark: 'from the backup', arguments: '--imported' }] }));
    await menu(app, 'Same', 'Edit');
    await expect(app.page.locator('.modal-edit [name="remark"]')).toHaveValue('from the backup');
    await app.page.locator('.modal-edit [name="name"]').fill('Edited');
    await app.page.locator('.modal-edit').getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => stored(app, entry.id).name).toBe('Edited');
    expect(stored(app, entry.id)).toMatchObject({ remark: 'from the backup', arguments: '--imported' });
  });

  test('import, then favorite: the flag reaches the file', async ({ launch }) => {
    const entry = launchable({ name: 'Star me' });
    const app = await launch({ state: storedState({ shortcuts: [entry] }) });
    await importFile(app, storedState({ shortcuts: [{ ...entry, remark: 'imported' }] }));
    await menu(app, 'Star me', 'Add to Favorites');
    await expect(app.page.locator('.shortcut-tile .tile-star')).toHaveCount(1);
    await expect.poll(() => stored(app, entry.id).isFavorite).toBe(true);
    expect(stored(app, entry.id).remark).toBe('imported');
  });
});
