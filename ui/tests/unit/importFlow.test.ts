import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { HostError } from '../../src/host/bridge';
import { defaultSettings } from '../../src/model/types';
import { FakeHost, settle } from './fakeHost';
import { entry, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

async function started(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  return c;
}

describe('Add shortcut', () => {
  it('asks the platform chooser for .lnk and .url files and imports what it answers', async () => {
    const host = new FakeHost()
      .on('shell.choose_shortcut_file', () => 'C:\\Users\\u\\Desktop\\App.lnk')
      .on('parse_shortcut', (a) => ({ ...entry(), originalShortcutPath: String(a.path) }));
    const c = await started(host);
    await c.promptShortcutPath();
    expect(host.sent('shell.choose_shortcut_file')[0].args).toEqual({
      title: 'Choose a shortcut',
      filterName: 'Shortcuts (*.lnk, *.url)',
    });
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual(['C:\\Users\\u\\Desktop\\App.lnk']);
    expect(host.asked).toEqual([]);
    expect(c.state.pendingImport).not.toBeNull();
  });

  it('a cancelled chooser ends the flow', async () => {
    const host = new FakeHost().on('shell.choose_shortcut_file', () => null);
    const c = await started(host);
    await c.promptShortcutPath();
    expect(host.count('parse_shortcut')).toBe(0);
    expect(host.asked).toEqual([]);
  });

  it('without a chooser the path is typed into the app\'s own prompt', async () => {
    const host = new FakeHost()
      .fail('shell.choose_shortcut_file', 'no chooser')
      .on('parse_shortcut', () => entry());
    const c = await started(host);
    host.prompts.push('  "C:\\a b.lnk"  ');
    await c.promptShortcutPath();
    expect(host.asked).toEqual(['Enter the full path of the .lnk or .url shortcut']);
    expect(host.sent('parse_shortcut').map((r) => r.args.path)).toEqual(['C:\\a b.lnk']);
  });

  it('while the chooser is open, leaving the view doesn\'t hide a docked window', async () => {
    const host = new FakeHost(stateWith({ settings: { ...defaultSettings(), dockPosition: 'top' } }));
    let answer: (v: unknown) => void = () => undefined;
    host.on('shell.choose_shortcut_file', () => new Promise((r) => (answer = r)));
    const c = await started(host);
    const flow = c.promptShortcutPath();
    await settle();
    await c.hideDockedWindowNow();
    expect(host.count('hide_docked_window')).toBe(0);
    answer(null);
    await flow;
    await c.hideDockedWindowNow();
    expect(host.count('hide_docked_window')).toBe(1);
  });

  it('a chooser that fails after opening still lets the user type', async () => {
    const host = new FakeHost().on('shell.choose_shortcut_file', () => {
      throw new HostError('dialog failed');
    });
    const c = await started(host);
    await c.promptShortcutPath();
    expect(c.state.chooserOpen).toBe(false);
    expect(host.asked).toHaveLength(1);
  });
});
