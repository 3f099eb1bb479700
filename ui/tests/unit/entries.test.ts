// Operations reached from a tile or a menu that still holds an entry object an edit or an
// import has replaced since: each must act on the entry as it is now.
import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

async function started(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  return c;
}

async function edit(c: Awaited<ReturnType<typeof started>>, held: { id: string }, change: Record<string, string>) {
  c.startEdit(held as never);
  Object.assign(c.state.editingShortcut!, change);
  await c.saveShortcutEdit();
}

describe('operations on a replaced entry object', () => {
  it('edit then edit: the second form starts from the first edit', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', name: 'Old', remark: '' })] }));
    const c = await started(host);
    const held = c.state.data.shortcuts[0];
    await edit(c, held, { name: 'First' });
    c.startEdit(held);
    expect(c.state.editingShortcut?.name).toBe('First');
    c.state.editingShortcut!.remark = 'second';
    await c.saveShortcutEdit();
    expect(host.stored.shortcuts[0]).toMatchObject({ name: 'First', remark: 'second' });
  });

  it('edit then move: orders really change and are stored', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', sortOrder: 10 }), entry({ id: 'b', sortOrder: 20 })] }));
    const c = await started(host);
    const held = c.state.data.shortcuts[0];
    await edit(c, held, { name: 'Renamed' });
    await c.moveShortcut(held, 1);
    expect(host.stored.shortcuts.map((s) => [s.id, s.sortOrder])).toEqual([['a', 20], ['b', 10]]);
  });

  it.each([
    ['favorite', async (c: Awaited<ReturnType<typeof started>>, held: never) => c.toggleFavorite(held), { isFavorite: true }],
    ['move down', async (c: Awaited<ReturnType<typeof started>>, held: never) => c.moveShortcut(held, 1), { sortOrder: 30 }],
    ['reload', async (c: Awaited<ReturnType<typeof started>>, held: never) => c.reparse(held), { name: 'Reread', targetPath: 'C:\\reread.exe' }],
  ])('import then %s acts on the imported entry', async (_label, operate, expected) => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a', sortOrder: 10 })] }));
    host.on('parse_shortcut', () => ({ ...entry(), name: 'Reread', targetPath: 'C:\\reread.exe' }));
    const c = await started(host);
    const held = c.state.data.shortcuts[0];
    const file = { shortcuts: [{ ...held, name: 'Imported', iconDataUrl: 'data:image/png;base64,QQ==' }, entry({ id: 'b', sortOrder: 30 })] };
    await c.importConfig(JSON.stringify(file));
    await operate(c, held as never);
    expect(host.stored.shortcuts.find((s) => s.id === 'a')).toMatchObject({ name: 'Imported', ...expected });
  });

  it('move to group picked while the library was replaced stores the change on the new entry', async () => {
    const host = new FakeHost(stateWith({ groups: [...builtInGroups(), group({ id: 'g', sortOrder: 30 })], shortcuts: [entry({ id: 'a' })] }));
    const c = await started(host);
    const held = c.state.data.shortcuts[0];
    await edit(c, held, { name: 'Edited' });
    await c.moveToGroup(held, 'g');
    expect(host.stored.shortcuts[0]).toMatchObject({ name: 'Edited', groupId: 'g' });
  });

  it('an entry removed meanwhile is not brought back', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ id: 'a' }), entry({ id: 'b' })] }));
    const c = await started(host);
    const held = c.state.data.shortcuts[0];
    c.state.data.shortcuts = c.state.data.shortcuts.filter((s) => s.id !== 'a');
    await c.toggleFavorite(held);
    await c.moveShortcut(held, 1);
    c.startEdit(held);
    expect(c.state.editingShortcut).toBeNull();
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['b']);
    expect(host.count('save_app_state')).toBe(0);
  });
});
