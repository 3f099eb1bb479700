import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { FakeHost, settle } from './fakeHost';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

async function started() {
  const host = new FakeHost(
    stateWith({
      groups: [...builtInGroups(), group({ id: 'work', name: 'Work', sortOrder: 30 })],
      shortcuts: [
        entry({ id: 'mail', name: 'Mail', targetPath: 'C:\\Apps\\thunder.exe', groupId: 'work', sortOrder: 10 }),
        entry({ id: 'calc', name: 'Calculator', targetPath: 'C:\\Windows\\calc.exe', sortOrder: 20 }),
        entry({ id: 'notes', name: 'Pad', targetPath: 'C:\\pad.exe', remark: 'Meeting NOTES', sortOrder: 30 }),
      ],
    }),
  );
  const c = host.controller();
  await c.start();
  await settle();
  return { host, c };
}

function key(k: string, over: Partial<KeyboardEventInit> = {}, target?: Element) {
  const e = new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true, ...over });
  if (target) Object.defineProperty(e, 'target', { value: target });
  return e;
}

describe('search', () => {
  it.each([
    ['', ['mail']],
    ['calc', ['calc']],
    ['THUNDER', ['mail']],
    ['notes', ['notes']],
    ['c: exe', ['mail', 'calc', 'notes']],
    ['pad meeting', ['notes']],
    ['zzz', []],
  ])('%j shows %j, across every group', async (query, ids) => {
    const { c } = await started();
    c.selectGroup('work');
    c.setQuery(query);
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(ids);
  });

  it('follows changes of the library while it is open', async () => {
    const { c } = await started();
    c.setQuery('mail');
    c.state.data.shortcuts[1].name = 'Mail merge';
    expect(c.visibleShortcuts.value.map((s) => s.id)).toEqual(['mail', 'calc']);
  });

  it('typing starts a search, Ctrl+F asks for the field, Escape clears', async () => {
    const { host, c } = await started();
    let focused = 0;
    c.registerSearchField(() => focused++);
    c.state.contextMenu.open = true;
    host.events.dispatchEvent(key('c'));
    host.events.dispatchEvent(key('a'));
    expect(c.state.query).toBe('ca');
    expect(c.state.contextMenu.open).toBe(false);
    host.events.dispatchEvent(key('f', { ctrlKey: true }));
    expect(focused).toBe(3);
    host.events.dispatchEvent(key('Escape'));
    expect(c.state.query).toBe('');
    c.destroy();
  });

  it.each([
    ['in a text field', () => key('x', {}, document.createElement('input'))],
    ['with a modifier', () => key('x', { ctrlKey: true })],
    ['a space (it presses the focused button)', () => key(' ')],
    ['a named key', () => key('F5')],
  ])('ignores a key %s', async (_label, make) => {
    const { host, c } = await started();
    c.registerSearchField(() => undefined);
    host.events.dispatchEvent(make());
    expect(c.state.query).toBe('');
    c.destroy();
  });

  it('a key while a form is open is the form\'s; Escape then closes the form and keeps the search', async () => {
    const { host, c } = await started();
    c.registerSearchField(() => undefined);
    c.setQuery('mail');
    c.openSettings();
    host.events.dispatchEvent(key('x'));
    expect(c.state.query).toBe('mail');
    host.events.dispatchEvent(key('Escape'));
    expect(c.state.settingsOpen).toBe(false);
    expect(c.state.query).toBe('mail');
    c.destroy();
  });
});
