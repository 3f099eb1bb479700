// The global hot key in the view: the keys a recording takes, the combination the host gets at
// start-up and after each change, and the host's refusal shown for the settings row.
import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { recordKey, type KeyPress } from '../../src/model/hotKey';
import { defaultSettings } from '../../src/model/types';
import { FakeHost, settle } from './fakeHost';
import { stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

function press(code: string, key: string, mods: Partial<KeyPress> = {}): KeyPress {
  return { code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods };
}

describe('recording a combination', () => {
  it.each([
    ['modifiers in a fixed order, the letter of the physical key', press('KeyV', 'м', { shiftKey: true, ctrlKey: true, altKey: true }), { kind: 'combination', text: 'Ctrl+Alt+Shift+V' }],
    ['a digit, also from the number pad', press('Numpad7', '7', { altKey: true }), { kind: 'combination', text: 'Alt+7' }],
    ['a function key', press('F12', 'F12', { metaKey: true }), { kind: 'combination', text: 'Win+F12' }],
    ['space', press('Space', ' ', { ctrlKey: true }), { kind: 'combination', text: 'Ctrl+Space' }],
    ['a modifier alone waits for the key', press('ControlLeft', 'Control', { ctrlKey: true }), { kind: 'wait' }],
    ['a key without a modifier waits', press('KeyV', 'v'), { kind: 'wait' }],
    ['a key no combination can use waits', press('Enter', 'Enter', { ctrlKey: true }), { kind: 'wait' }],
    ['F25 is no key', press('F25', 'F25', { ctrlKey: true }), { kind: 'wait' }],
    ['Escape cancels', press('Escape', 'Escape'), { kind: 'cancel' }],
    ['Tab leaves', press('Tab', 'Tab'), { kind: 'leave' }],
    ['Shift+Tab is no combination', press('Tab', 'Tab', { shiftKey: true }), { kind: 'wait' }],
  ])('%s', (_what, key, expected) => {
    expect(recordKey(key)).toEqual(expected);
  });
});

describe('the combination in force', () => {
  it('is the default at start-up when none is stored, and the stored one otherwise', async () => {
    const host = new FakeHost();
    const c = host.controller();
    await c.start();
    await settle();
    expect(host.sent('set_global_hot_key').map((x) => x.args)).toEqual([{ combination: 'Ctrl+Alt+Shift+V' }]);
    c.destroy();

    const off = new FakeHost(stateWith({ settings: { ...defaultSettings(), globalHotKey: '' } }));
    const d = off.controller();
    await d.start();
    await settle();
    expect(off.sent('set_global_hot_key').map((x) => x.args)).toEqual([{ combination: '' }]);
    d.destroy();
  });

  it('a refusal at start-up is kept for the settings row, and a working change clears it', async () => {
    const taken = 'The key combination Ctrl+Alt+Shift+V is already used by another program';
    const host = new FakeHost().fail('set_global_hot_key', taken);
    const c = host.controller();
    await c.start();
    await settle();
    expect(c.state.hotKeyProblem).toBe(taken);
    expect(c.state.toast).toBe('');

    host.on('set_global_hot_key', () => null);
    await c.setGlobalHotKey('Win+Space');
    expect(c.state.hotKeyProblem).toBe('');
    expect(c.state.data.settings.globalHotKey).toBe('Win+Space');
    // Stored with the next save, as the other settings are.
    expect(host.count('save_app_state')).toBe(0);
    await c.saveSettings();
    expect(host.stored.settings.globalHotKey).toBe('Win+Space');
    c.destroy();
  });

  it('a recording lets the old combination go and brings it back on a cancel', async () => {
    const host = new FakeHost(stateWith({ settings: { ...defaultSettings(), globalHotKey: 'Alt+F9' } }));
    const c = host.controller();
    await c.start();
    await settle();
    const before = host.calls.length;
    await c.beginHotKeyRecording();
    await c.endHotKeyRecording(null);
    await c.beginHotKeyRecording();
    await c.endHotKeyRecording('Ctrl+Shift+K');
    expect(host.calls.slice(before).map((x) => x.args.combination)).toEqual(['', 'Alt+F9', '', 'Ctrl+Shift+K']);
    expect(c.state.data.settings.globalHotKey).toBe('Ctrl+Shift+K');
    c.destroy();
  });

  it('an imported file brings its combination into force', async () => {
    const host = new FakeHost();
    const c = host.controller();
    await c.start();
    await settle();
    await c.importConfig(JSON.stringify({ settings: { globalHotKey: 'Ctrl+Alt+K' } }));
    expect(host.sent('set_global_hot_key').at(-1)?.args).toEqual({ combination: 'Ctrl+Alt+K' });
    expect(host.stored.settings.globalHotKey).toBe('Ctrl+Alt+K');
    // A combination of the wrong type is refused before anything changes.
    await c.importConfig(JSON.stringify({ settings: { globalHotKey: 7 } }));
    expect(c.state.toast).toBe('Import failed: settings.globalHotKey is missing or invalid');
    expect(c.state.data.settings.globalHotKey).toBe('Ctrl+Alt+K');
    c.destroy();
  });
});
