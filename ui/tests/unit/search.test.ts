import { beforeEach, describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import App from '../../src/App.vue';
import { createDialogService } from '../../src/app/dialogs';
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
    ['exe', ['mail', 'calc', 'notes']],
    // The target's folders are not searched: every program under C:\ would match.
    ['c: exe', []],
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

describe('ranked search in the view', () => {
  const everyday = () =>
    stateWith({
      shortcuts: [
        entry({ id: 'barcode', name: 'Barcode Scanner', sortOrder: 10 }),
        entry({ id: 'plus', name: 'Notepad++', sortOrder: 20 }),
        entry({ id: 'notepad', name: 'Notepad', sortOrder: 30 }),
        entry({ id: 'vscode', name: 'Visual Studio Code', sortOrder: 40 }),
      ],
    });

  async function mounted(host: FakeHost) {
    const controller = host.controller();
    const wrapper = mount(App, { props: { controller, dialogs: createDialogService() }, attachTo: document.body });
    await flushPromises();
    const shown = () => wrapper.findAll('.shortcut-tile:not([hidden])').map((t) => t.attributes('data-reorder-id'));
    return { wrapper, controller, shown };
  }

  it('shows the matches best first in the grid, the first marked, and the library order again after', async () => {
    const { wrapper, controller, shown } = await mounted(new FakeHost(everyday()));
    const field = wrapper.find('.search-field');
    await field.setValue('code');
    expect(shown()).toEqual(['vscode', 'barcode']);
    expect(wrapper.findAll('.shortcut-tile[data-default]').map((t) => t.attributes('data-reorder-id'))).toEqual(['vscode']);
    expect(field.attributes('aria-describedby')).toBe('search-enter-hint');
    expect(wrapper.find('#search-enter-hint').text()).toBe('Enter opens Visual Studio Code');
    await field.setValue('vsc');
    expect(shown()).toEqual(['vscode']);
    await field.setValue('');
    expect(shown()).toEqual(['barcode', 'plus', 'notepad', 'vscode']);
    expect(wrapper.findAll('.shortcut-tile[data-default]')).toHaveLength(0);
    expect(controller.defaultResult.value).toBeNull();
    wrapper.unmount();
  });

  it('Enter launches the marked result, Shift+Enter runs it as administrator where there is that', async () => {
    const host = new FakeHost(everyday())
      .on('shell.capabilities', () => ({ runAsAdministrator: true }))
      .on('launch_shortcut', () => ({ launched: true, warning: '' }))
      .on('launch_shortcut_as_admin', () => ({ launched: true, warning: '' }));
    const { wrapper } = await mounted(host);
    const field = wrapper.find('.search-field');
    await field.setValue('note');
    await field.trigger('keydown', { key: 'Enter' });
    await field.trigger('keydown', { key: 'Enter', shiftKey: true });
    await flushPromises();
    expect(host.sent('launch_shortcut').map((r) => r.args.shortcutId)).toEqual(['notepad']);
    expect(host.sent('launch_shortcut_as_admin').map((r) => r.args.shortcutId)).toEqual(['notepad']);
    // On a tile, Shift+Enter too.
    await wrapper.find('.shortcut-tile[data-reorder-id="plus"]').trigger('keydown', { key: 'Enter', shiftKey: true });
    await flushPromises();
    expect(host.sent('launch_shortcut_as_admin').map((r) => r.args.shortcutId)).toEqual(['notepad', 'plus']);
    wrapper.unmount();
  });

  it('three launches put an entry first within its band, never above a better match', async () => {
    const host = new FakeHost(everyday()).on('launch_shortcut', () => ({ launched: true, warning: '' }));
    const { wrapper, controller, shown } = await mounted(host);
    const field = wrapper.find('.search-field');
    await field.setValue('note');
    expect(shown()).toEqual(['notepad', 'plus']);
    const plus = controller.state.data.shortcuts[1];
    for (let i = 0; i < 3; i++) await controller.launch(plus);
    await flushPromises();
    expect(shown()).toEqual(['plus', 'notepad']);
    await field.setValue('notepad');
    expect(shown()).toEqual(['notepad', 'plus']);
    wrapper.unmount();
  });

  it('ranks with the launches the host recorded, and goes without when it has none to give', async () => {
    const now = Date.now() / 1000;
    const used = new FakeHost(everyday()).on('get_usage', () => ({ launches: [{ id: 'plus', times: [now, now - 60, now - 120] }] }));
    const first = await mounted(used);
    await first.wrapper.find('.search-field').setValue('note');
    expect(first.shown()).toEqual(['plus', 'notepad']);
    first.wrapper.unmount();

    const failing = new FakeHost(everyday()).fail('get_usage', 'unreadable');
    const second = await mounted(failing);
    await second.wrapper.find('.search-field').setValue('note');
    expect(second.shown()).toEqual(['notepad', 'plus']);
    second.wrapper.unmount();
  });

  it('the hot key\'s summons puts the keys into the search field, unless a form is open', async () => {
    const { host, c } = await started();
    let focused = 0;
    c.registerSearchField(() => focused++);
    host.emit({ event: 'window', kind: 'summoned' });
    expect(focused).toBe(1);
    c.openSettings();
    host.emit({ event: 'window', kind: 'summoned' });
    expect(focused).toBe(1);
    c.destroy();
  });
});
