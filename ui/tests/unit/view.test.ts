import { beforeEach, describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import App from '../../src/App.vue';
import { setLocale } from '../../src/i18n';
import { FakeHost } from './fakeHost';
import { createDialogService } from '../../src/app/dialogs';
import { builtInGroups, entry, group, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

async function mountWith(host: FakeHost) {
  const controller = host.controller();
  const wrapper = mount(App, { props: { controller, dialogs: createDialogService() }, attachTo: document.body });
  await flushPromises();
  return { wrapper, controller };
}

describe('main view', () => {
  it('shows only "All" and "+" and the empty view before the load answers', async () => {
    const host = new FakeHost();
    host.on('get_app_state', () => new Promise(() => undefined));
    const { wrapper } = await mountWith(host);
    expect(wrapper.findAll('.groupbar button').map((b) => b.text())).toEqual(['All', '+']);
    expect(wrapper.find('.empty .empty-title').text()).toBe('Drag desktop shortcuts here');
    expect(wrapper.find('.shortcut-grid').attributes('style')).toContain('display: none');
    wrapper.unmount();
  });

  it('renders tiles: names as text, only PNG data URLs as images, stars for favorites', async () => {
    const host = new FakeHost(
      stateWith({
        shortcuts: [
          entry({ name: '<img src=x onerror=alert(1)>', sortOrder: 1, targetPath: 'C:\\t.exe' }),
          entry({ name: 'Png', sortOrder: 2, iconDataUrl: 'data:image/png;base64,iVBORw0KGgo=', isFavorite: true }),
          entry({ name: 'svg', sortOrder: 3, iconDataUrl: 'data:image/svg+xml;base64,PHN2Zz4=' }),
        ],
      }),
    );
    const { wrapper, controller } = await mountWith(host);
    const tiles = wrapper.findAll('.shortcut-tile');
    expect(tiles).toHaveLength(3);
    expect(tiles[0].find('.tile-name').text()).toBe('<img src=x onerror=alert(1)>');
    expect(tiles[0].find('.tile-name img').exists()).toBe(false);
    // The full name and the target: the tile shows at most two lines of the name.
    expect(tiles[0].attributes('title')).toBe('<img src=x onerror=alert(1)>\nC:\\t.exe');
    expect(tiles[0].find('.tile-icon').text()).toBe('<I');
    expect(tiles[1].find('img').attributes('src')).toBe('data:image/png;base64,iVBORw0KGgo=');
    expect(tiles[1].find('img').attributes('alt')).toBe('');
    expect(tiles[1].find('.tile-star').attributes('title')).toBe('Favorite');
    expect(tiles[2].find('img').exists()).toBe(false);
    expect(tiles[2].find('.tile-icon').text()).toBe('SV');
    setLocale('de-DE');
    await flushPromises();
    expect(wrapper.find('.tile-star').attributes('title')).toBe('Favorit');
    // Changes to an entry reach its tile.
    const png = controller.state.data.shortcuts[1];
    png.name = 'Renamed';
    png.isFavorite = false;
    png.groupId = 'group-common';
    await flushPromises();
    const tile = wrapper.findAll('.shortcut-tile')[1];
    expect(tile.find('.tile-name').text()).toBe('Renamed');
    expect(tile.find('.tile-star').exists()).toBe(false);
    expect(tile.attributes('data-group')).toBe('group-common');
    wrapper.unmount();
  });

  it('shows the group tabs in order with translated built-in labels and marks the active one', async () => {
    const host = new FakeHost(
      stateWith({ groups: [group({ id: 'x', name: 'Tools', sortOrder: 15 }), { ...builtInGroups()[0], name: 'Favoriten' }, builtInGroups()[1]] }),
    );
    const { wrapper, controller } = await mountWith(host);
    expect(wrapper.findAll('.group-tab').map((b) => b.text())).toEqual(['All', 'Favorites', 'Tools', 'Ungrouped']);
    await wrapper.findAll('.group-tab')[2].trigger('click');
    expect(controller.state.activeGroupId).toBe('x');
    expect(wrapper.find('.group-tab.active').text()).toBe('Tools');
    controller.state.data.settings.showGroupBar = false;
    await flushPromises();
    expect(wrapper.find('.groupbar').exists()).toBe(false);
    expect(controller.state.activeGroupId).toBe('x');
    wrapper.unmount();
  });

  it('opens the context menu at the pointer of a right click and keeps the web view menu away', async () => {
    const host = new FakeHost(stateWith({ shortcuts: [entry({ name: 'A' })] }));
    const { wrapper, controller } = await mountWith(host);
    const event = new MouseEvent('contextmenu', { clientX: 400, clientY: 630, button: 2, bubbles: true, cancelable: true });
    wrapper.find('.shortcut-tile').element.dispatchEvent(event);
    await flushPromises();
    expect(event.defaultPrevented).toBe(true);
    const menu = wrapper.find('.context-menu');
    expect(menu.attributes('style')).toContain('left: 400px');
    expect(menu.attributes('style')).toContain('top: 630px');
    // In parts set apart, the keys that work named beside their items, the removal last.
    const parts = menu.findAll(':scope > .menu-item, :scope > .menu-sub > .menu-item, :scope > .menu-separator').map((e) =>
      e.classes('menu-separator') ? '|' : e.text().replace(/(F2|Del)$/, ' $1').replace('›', ''),
    );
    expect(parts).toEqual([
      'Open', '|', 'Edit F2', 'Add to Favorites', 'Move up', 'Move down', 'Move to group', '|', 'Open file location', 'Reload shortcut info', '|', 'Remove from list Del',
    ]);
    expect(menu.find('.menu-item.danger').attributes('aria-keyshortcuts')).toBe('Delete');
    // A click inside the menu doesn't close it; one outside does.
    await menu.trigger('click');
    expect(controller.state.contextMenu.open).toBe(true);
    host.events.dispatchEvent(new Event('click'));
    await flushPromises();
    expect(wrapper.find('.context-menu').exists()).toBe(false);

    wrapper.find('.group-tab').element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    await flushPromises();
    const entries = wrapper.findAll('.context-menu .menu-item');
    expect(entries.map((b) => [b.text(), b.attributes('disabled') !== undefined])).toEqual([
      ['New group', false], ['Rename group', true], ['Move up', true], ['Move down', true], ['Delete group', true],
    ]);
    expect(wrapper.find('.context-menu .menu-item.danger').text()).toBe('Delete group');
    wrapper.unmount();
  });

  it('shows a failed load in a banner whose retry loads again', async () => {
    const host = new FakeHost().fail('get_app_state', 'Bad state file at line 3');
    const { wrapper } = await mountWith(host);
    expect(wrapper.find('.load-banner').text()).toContain('Bad state file at line 3');
    host.on('get_app_state', () => JSON.parse(JSON.stringify(host.stored)));
    await wrapper.find('.load-banner button').trigger('click');
    await flushPromises();
    expect(wrapper.find('.load-banner').exists()).toBe(false);
    wrapper.unmount();
  });

  it('the pin button shows its state and tooltip', async () => {
    const host = new FakeHost();
    const { wrapper } = await mountWith(host);
    const pin = () => wrapper.find('.title-btn.pin');
    expect([pin().text(), pin().attributes('title')]).toEqual(['○', 'Pin window']);
    await pin().trigger('click');
    await flushPromises();
    expect([pin().text(), pin().attributes('title')]).toEqual(['●', 'Unpin']);
    expect(host.stored.settings.isPinned).toBe(true);
    wrapper.unmount();
  });
});
