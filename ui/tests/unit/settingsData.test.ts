// The way back from a state file that can't be read: an import or a clear, after the user
// agrees, takes its place while the host keeps the unreadable file aside.
import { beforeEach, describe, expect, it } from 'vitest';
import { locale, setLocale } from '../../src/i18n';
import { FakeHost, settle } from './fakeHost';
import { entry, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

const KEPT = '/data/velkaro.json.unreadable-20261213T230000Z';
const backup = JSON.stringify({ shortcuts: [entry({ id: 'good', name: 'Good' })], settings: { language: 'fr-FR' } });

async function broken() {
  const host = new FakeHost().fail('get_app_state', 'Settings file is invalid: line 1');
  host.on('replace_unreadable_state', (a) => {
    host.stored = JSON.parse(JSON.stringify(a.state));
    return { keptAs: KEPT };
  });
  const c = host.controller();
  await c.start();
  return { host, c };
}

describe('recovery from an unreadable state file', () => {
  it('an agreed import replaces it, finishes the start-up and says where the old file is', async () => {
    const { host, c } = await broken();
    host.confirms.push(true);
    await c.importConfig(backup);
    expect(host.asked).toEqual([
      'The settings file cannot be read. Import this file in its place? The unreadable file is kept beside it.',
    ]);
    expect(host.count('save_app_state')).toBe(0);
    expect(host.stored.shortcuts.map((s) => s.name)).toEqual(['Good']);
    expect([c.state.loaded, c.state.loadError]).toEqual([true, '']);
    expect(c.state.data.shortcuts.map((s) => s.id)).toEqual(['good']);
    expect(locale.value).toBe('fr-FR');
    expect(host.informed).toEqual([`Le fichier de paramètres illisible a été conservé sous ${KEPT}`]);
    // The rest of the start-up ran: drops are listened to, and saves go out again.
    expect(host.eventHandlers.size).toBe(1);
    await c.togglePinned();
    expect(host.count('save_app_state')).toBe(1);
    c.destroy();
  });

  it('an agreed clear replaces it with an empty library', async () => {
    const { host, c } = await broken();
    host.confirms.push(true);
    await c.clearData();
    expect(host.asked).toEqual([
      'The settings file cannot be read. Start again with an empty list? The unreadable file is kept beside it.',
    ]);
    expect(host.stored.shortcuts).toEqual([]);
    expect(host.stored.groups.map((g) => g.id)).toEqual(['group-common', 'group-ungrouped']);
    expect(c.state.loaded).toBe(true);
    expect(host.informed).toEqual([`The unreadable settings file was kept as ${KEPT}`]);
    expect(c.state.toast).toBe('Cleared');
    c.destroy();
  });

  it.each([
    ['import', (c: Awaited<ReturnType<typeof broken>>['c']) => c.importConfig(backup)],
    ['clear', (c: Awaited<ReturnType<typeof broken>>['c']) => c.clearData()],
  ])('a declined %s touches nothing', async (_label, act) => {
    const { host, c } = await broken();
    host.confirms.push(false);
    await act(c);
    expect(host.count('replace_unreadable_state')).toBe(0);
    expect(c.state.loaded).toBe(false);
    c.destroy();
  });

  it('a file readable again by now is loaded and shown instead of replaced', async () => {
    const { host, c } = await broken();
    host.stored = stateWith({ shortcuts: [entry({ id: 'mine', name: 'Mine' })] });
    host.on('replace_unreadable_state', () => null);
    host.on('get_app_state', () => JSON.parse(JSON.stringify(host.stored)));
    host.confirms.push(true);
    await c.importConfig(backup);
    expect(c.state.data.shortcuts.map((s) => s.name)).toEqual(['Mine']);
    expect(c.state.loaded).toBe(true);
    expect(host.informed).toEqual([]);
    c.destroy();
  });

  it('a host refusal keeps the view as it was and shows why', async () => {
    const { host, c } = await broken();
    host.fail('replace_unreadable_state', 'Failed to save settings: read-only');
    host.confirms.push(true, true);
    await c.importConfig(backup);
    expect(c.state.toast).toBe('Import failed: Failed to save settings: read-only');
    await c.clearData();
    expect(c.state.toast).toBe('Failed to save settings: read-only');
    expect(c.state.loaded).toBe(false);
    expect(c.state.data.shortcuts).toEqual([]);
    c.destroy();
  });

  it('a damaged backup is refused before anything is asked', async () => {
    const { host, c } = await broken();
    await c.importConfig('{');
    expect(host.asked).toEqual([]);
    expect(c.state.toast).toBe('Import failed: the file is not valid JSON');
    c.destroy();
  });
});
