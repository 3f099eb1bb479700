// Themes and high contrast, names that fit, and undo, as the user sees them.
import { test, expect, storedEntry, storedState, type App } from './harness';

// With an icon at the stored size, so that the start fetches none and refreshes none, and the
// stored library stays as written.
const ICON =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAIAAAACACAYAAADDPmHLAAAA8klEQVR42u3SQQkAAAgAMRuZULC51hDc4woci6we/S1MAMAIAASAABAAAkAACAABIAAEgAAQAAJAAAgAASAABIAAEAACQAAIAAEgAASAABAAAkAACAABIAAEgAAQAAJAAAgAASAABIAAEAACQAAIAAEgAASAABAAAkAACAABIAAEgAAQAAJAAAgAASAABIAAEAACQAAIAAEgAASAABAAAkAACAABIAAEgAAQAACYAIARAAgAASAABIAAEAACQAAIAAEgAASAABAAAkAACAABIAAEgAAQAAJAAAgAASAABIAAEAACQAAIAAEgAASAABAAutECgVvIFxIBFL8AAAAASUVORK5CYII=';
const tile = (name: string, over: Record<string, unknown> = {}) =>
  storedEntry({ name, targetPath: '/bin/true', workingDirectory: '', iconDataUrl: ICON, ...over });
const savedSettings = (app: App) => (app.host.sent('save_app_state').at(-1)!.args.state as any).settings;
const group = (id: string, name: string, sortOrder: number) => ({ id, name, sortOrder, createdAt: 't', updatedAt: 't' });
const builtIn = [group('group-common', 'Favorites', 10), group('group-ungrouped', 'Ungrouped', 20)];

function library(settings: Record<string, unknown> = {}) {
  return storedState({
    shortcuts: [
      tile('Notepad', { isFavorite: true, groupId: 'g-tools' }),
      tile('Minesweeper'),
      tile('Visual Studio Code', { groupId: 'g-tools' }),
      tile('Calculator'),
      tile('Remote Desktop Connection Manager for Administrators'),
      tile('Taschenrechnerprogramm'),
    ],
    groups: [...builtIn, group('g-tools', 'System tools', 30), group('g-long', 'Entwicklungsumgebungen und Werkzeuge', 40)],
    settings,
  });
}

const background = (app: App, selector: string) =>
  app.page.locator(selector).first().evaluate((e) => getComputedStyle(e).backgroundColor);

test.describe('themes', () => {
  test('follows the system until a theme is chosen; the choice is stored only when not the default', async ({ launch }) => {
    const app = await launch({ state: library() });
    const { page } = app;
    const root = page.locator('html');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(root).toHaveAttribute('data-theme', 'dark');
    const dark = await background(app, '.shell');
    await page.emulateMedia({ colorScheme: 'light' });
    await expect(root).toHaveAttribute('data-theme', 'light');
    expect(await background(app, '.shell')).not.toBe(dark);

    await page.locator('.toolbar-settings').click();
    const select = page.locator('select[name="theme"]');
    await expect(select).toHaveValue('system');
    await select.selectOption('dark');
    await expect(root).toHaveAttribute('data-theme', 'dark');
    await page.locator('.modal-settings button[type="submit"]').click();
    await expect(page.locator('.modal-settings')).toHaveCount(0);
    expect(savedSettings(app).theme).toBe('dark');
    // The system no longer decides.
    await page.emulateMedia({ colorScheme: 'light' });
    await expect(root).toHaveAttribute('data-theme', 'dark');

    await page.locator('.toolbar-settings').click();
    await select.selectOption('system');
    await page.locator('.modal-settings button[type="submit"]').click();
    await expect(page.locator('.modal-settings')).toHaveCount(0);
    expect('theme' in savedSettings(app)).toBe(false);
    await expect(root).toHaveAttribute('data-theme', 'light');
    expect(app.pageErrors).toEqual([]);
  });

  test('a dark system: the page is dark from its first element on, before the view starts', async ({ launch }) => {
    const app = await launch();
    const { page } = app;
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.addInitScript(() => {
      new MutationObserver((_changes, observer) => {
        if (!document.body) return;
        (window as any).__themeAtBody = document.documentElement.dataset.theme ?? '';
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    expect(await page.evaluate(() => (window as any).__themeAtBody)).toBe('dark');
  });

  test('a theme this version does not know shows as the system\'s and is sent back unchanged', async ({ launch }) => {
    const app = await launch({ state: library({ theme: 'sepia' }) });
    const { page } = app;
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(page.locator('html')).toHaveAttribute('data-theme', 'dark');
    await page.locator('.toolbar-settings').click();
    await expect(page.locator('select[name="theme"]')).toHaveValue('system');
    await page.locator('.modal-settings button[type="submit"]').click();
    await expect(page.locator('.modal-settings')).toHaveCount(0);
    expect(savedSettings(app).theme).toBe('sepia');
  });

  test('high contrast: edges, focus rings and the selected tab in the system\'s colours', async ({ launch }) => {
    const app = await launch({ state: library() });
    const { page } = app;
    await page.emulateMedia({ forcedColors: 'active', colorScheme: 'dark' });
    const style = (selector: string, property: string) =>
      page.locator(selector).first().evaluate((e, p) => getComputedStyle(e).getPropertyValue(p), property);
    // The view draws these edges as shadows, which this mode drops: real borders take over.
    for (const selector of ['.shortcut-tile', '.btn.toolbar-add', '.search-field', '.group-tab:not(.active)']) {
      expect(await style(selector, 'border-top-style'), selector).toBe('solid');
      expect(parseFloat(await style(selector, 'border-top-width')), selector).toBeGreaterThanOrEqual(1);
    }
    const mark = await page.evaluate(() => {
      const probe = document.createElement('div');
      probe.style.cssText = 'forced-color-adjust: none; color: HighlightText; background: Highlight';
      document.body.appendChild(probe);
      const s = getComputedStyle(probe);
      const out = [s.backgroundColor, s.color];
      probe.remove();
      return out;
    });
    expect([await style('.group-tab.active', 'background-color'), await style('.group-tab.active', 'color')]).toEqual(mark);
    await page.locator('.shortcut-tile').first().focus();
    await page.keyboard.press('ArrowRight');
    expect(await style('.shortcut-tile:focus', 'outline-style')).toBe('solid');
    expect(await style('.shortcut-tile:focus', 'outline-color')).toBe(mark[0]);
    await app.shot('high-contrast');
  });

  for (const scheme of ['light', 'dark'] as const) {
    test(`${scheme}: a focused tile has a ring around it, a hovered one an edge inside it, in colours set apart`, async ({ launch }) => {
      const app = await launch({ state: library() });
      const { page } = app;
      await page.emulateMedia({ colorScheme: scheme });
      const look = (name: string) =>
        page.getByRole('button', { name, exact: true }).evaluate((e) => {
          const s = getComputedStyle(e);
          return { outline: s.outlineStyle, offset: parseFloat(s.outlineOffset), ring: s.outlineColor, edge: s.boxShadow };
        });
      await page.getByRole('button', { name: 'Minesweeper', exact: true }).hover();
      const hovered = await look('Minesweeper');
      expect(hovered.outline).toBe('none');
      expect(hovered.edge).toContain('inset');
      await page.getByRole('button', { name: 'Calculator', exact: true }).focus();
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowRight');
      const focused = await look('Calculator');
      expect(focused.outline).toBe('solid');
      expect(focused.offset).toBeGreaterThanOrEqual(2);
      // The hover's edge is the accent; the ring is not.
      expect(hovered.edge).not.toContain(focused.ring);
      await app.shot(`focus-${scheme}`);
    });
  }

  test('high contrast: a disabled control is drawn in GrayText, the primary one too', async ({ launch }) => {
    const app = await launch({
      state: library(),
      startMenu: [{ 'Programs/Report Viewer.lnk': { fixture: 'lnk/lnkparse3/microsoft_example.lnk' } }],
    });
    const { page } = app;
    await page.emulateMedia({ forcedColors: 'active' });
    const system = await page.evaluate(() => {
      const probe = document.createElement('div');
      document.body.appendChild(probe);
      const colour = (value: string) => {
        probe.style.color = value;
        return getComputedStyle(probe).color;
      };
      const out = { gray: colour('GrayText'), highlight: colour('Highlight'), highlightText: colour('HighlightText') };
      probe.remove();
      return out;
    });
    await page.locator('.toolbar-start-menu').click();
    const add = page.locator('.modal-picker button[type="submit"]');
    await expect(add).toBeDisabled();
    const drawn = () => add.evaluate((e) => [getComputedStyle(e).color, getComputedStyle(e).borderTopColor]);
    expect(await drawn()).toEqual([system.gray, system.gray]);
    await app.shot('high-contrast-disabled');
    await page.locator('.picker-row input').first().check();
    await expect(add).toBeEnabled();
    expect((await drawn())[0]).toBe(system.highlightText);
  });

  test('reduced motion: nothing in the view moves longer than an instant', async ({ launch }) => {
    const app = await launch({ state: library() });
    const { page } = app;
    // The view has no motion of its own today; a probe with some shows that the rule stops any.
    const probeMotion = () =>
      page.evaluate(() => {
        const probe = document.createElement('div');
        probe.style.cssText = 'transition: opacity 1s; animation: none 1s';
        document.querySelector('.content')!.appendChild(probe);
        const s = getComputedStyle(probe);
        const durations = [s.transitionDuration, s.animationDuration];
        probe.remove();
        return durations;
      });
    expect(await probeMotion()).toEqual(['1s', '1s']);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await probeMotion()).toEqual(['0s', '0s']);
    const moving = await page.evaluate(() =>
      Array.from(document.querySelectorAll('*')).filter((e) => {
        const s = getComputedStyle(e);
        return parseFloat(s.transitionDuration) > 0 || parseFloat(s.animationDuration) > 0;
      }).length,
    );
    expect(moving).toBe(0);
  });
});

/** Where the browser broke a text node's lines: the characters on either side of each break. */
async function breaks(app: App, selector: string): Promise<string[]> {
  return app.page.locator(selector).evaluate((element) => {
    const text = element.firstChild as Text;
    const range = document.createRange();
    const found: string[] = [];
    let lastTop: number | null = null;
    for (let i = 0; i < text.length; i++) {
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      // The first letter after a break also reports a box at the end of the line before.
      const box = Array.from(range.getClientRects()).at(-1);
      if (!box || box.width === 0) continue;
      if (lastTop !== null && box.top > lastTop + 2) found.push(`${text.data[i - 1]}|${text.data[i]}`);
      lastTop = box.top;
    }
    return found;
  });
}

/** The lines a text node shows: a soft hyphen at a line's end drawn as "-", a clipped rest as "…". */
async function lines(app: App, selector: string): Promise<string[]> {
  return app.page.locator(selector).evaluate((element) => {
    const text = element.firstChild as Text;
    const range = document.createRange();
    const limit = element.getBoundingClientRect().bottom;
    const out: string[] = [];
    let lastTop: number | null = null;
    for (let i = 0; i < text.length; i++) {
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      // The first letter after a break also reports a box at the end of the line before.
      const box = Array.from(range.getClientRects()).at(-1);
      if (!box) continue;
      if (box.top >= limit) {
        out[out.length - 1] = out[out.length - 1].trimEnd() + '…';
        break;
      }
      if (lastTop === null || box.top > lastTop + 2) out.push('');
      lastTop = box.top;
      out[out.length - 1] += text.data[i];
    }
    return out.map((line) => line.replace(/\u00ad$/u, '-').replaceAll('\u00ad', '').trim());
  });
}

test.describe('names that fit', () => {
  test('names break between syllables of the view\'s language, short words only between words', async ({ launch }) => {
    const cases: Record<string, [string, string[]][]> = {
      'en-US': [
        ['Minesweeper', ['Mine-', 'sweeper']],
        ['Command Prompt', ['Command', 'Prompt']],
      ],
      'de-DE': [
        ['Taschenrechnerprogramm', ['Taschen-', 'rechner…']],
        ['Systeminformationen', ['Systemin-', 'formatio…']],
      ],
    };
    for (const [language, names] of Object.entries(cases)) {
      const app = await launch({
        state: storedState({
          shortcuts: names.map(([name]) => tile(name)),
          groups: [...builtIn, group('g-long', 'Entwicklungsumgebungen und Werkzeuge', 40)],
          settings: { language },
        }),
      });
      for (const [name, shown] of names) {
        const where = `.shortcut-tile:has(.visually-hidden:text-is("${name}")) .tile-name`;
        await expect.poll(() => lines(app, where), `${language}: ${name}`).toEqual(shown);
      }
      if (language === 'de-DE') {
        await expect.poll(() => lines(app, '.group-tab[data-reorder-id="g-long"] .group-name')).toEqual(['Entwick-', 'lungsumge…']);
      }
    }
  });

  test('a long word breaks only at a hyphen; a long name ends in an ellipsis and is whole in the tooltip and the name', async ({ launch }) => {
    const app = await launch({ state: library() });
    const { page } = app;
    const sweeper = page.locator('.shortcut-tile', { hasText: 'Minesweeper' });
    for (const name of ['Minesweeper', 'Taschenrechnerprogramm', 'Visual Studio Code']) {
      const where = `.shortcut-tile:has(.visually-hidden:text-is("${name}")) .tile-name`;
      const at = await breaks(app, where);
      // Between words, or after a soft hyphen, which is drawn as a hyphen there.
      expect(at.filter((b) => !/^[\s\u00ad-]\|/u.test(b)), name).toEqual([]);
      if (name !== 'Visual Studio Code') expect(at.length, name).toBeGreaterThan(0);
    }
    await expect(sweeper).toHaveAccessibleName('Minesweeper');
    const long = page.getByRole('button', { name: 'Remote Desktop Connection Manager for Administrators' });
    await expect(long).toHaveAttribute('title', 'Remote Desktop Connection Manager for Administrators\n/bin/true');
    const clamp = await long.locator('.tile-name').evaluate((e) => [e.scrollHeight > e.clientHeight, getComputedStyle(e).webkitLineClamp]);
    expect(clamp).toEqual([true, '2']);
    await app.shot('names');
  });

  const languages = ['en-US', 'zh-CN', 'zh-TW', 'ja-JP', 'ko-KR', 'de-DE', 'fr-FR', 'es-ES', 'pt-BR', 'ru-RU'];
  for (const language of languages) {
    test(`the built-in groups and the toolbar read whole at the default width: ${language}`, async ({ launch }) => {
      const app = await launch({ state: library({ language }) });
      const tabs = app.page.locator('.group-tab:not([data-reorder-id="g-long"]) .group-name');
      await expect(tabs).toHaveCount(4);
      const cut = await tabs.evaluateAll((names) =>
        names.filter((n) => n.scrollWidth > n.clientWidth || n.scrollHeight > n.clientHeight).map((n) => n.textContent),
      );
      expect(cut).toEqual([]);
      // A built-in name is never broken inside a word: no more lines than words.
      const shape = await tabs.evaluateAll((names) =>
        names.map((n) => [
          Math.round(n.getBoundingClientRect().height / parseFloat(getComputedStyle(n).lineHeight)),
          (n.textContent ?? '').trim().split(/\s+/).length,
        ]),
      );
      for (const [lines, words] of shape) expect(lines).toBeLessThanOrEqual(words);
      // The toolbar's buttons are whole inside the window and leave the search room to type in.
      const toolbar = await app.page.locator('.toolbar').evaluate((bar) => {
        const edge = bar.getBoundingClientRect();
        const outside = Array.from(bar.children)
          .filter((e) => e.getBoundingClientRect().right > edge.right || e.getBoundingClientRect().left < edge.left)
          .map((e) => e.className);
        const cut = Array.from(bar.querySelectorAll('.btn'))
          .filter((b) => b.scrollWidth > b.clientWidth)
          .map((b) => b.className);
        return { outside, cut, search: Math.round(bar.querySelector('.search')!.getBoundingClientRect().width) };
      });
      expect({ outside: toolbar.outside, cut: toolbar.cut }).toEqual({ outside: [], cut: [] });
      expect(toolbar.search).toBeGreaterThanOrEqual(80);
      await app.shot(`groups-${language}`);
    });
  }

  test('a long group name takes two lines, then an ellipsis; the tooltip and the name hold it all', async ({ launch }) => {
    const app = await launch({ state: library() });
    const tab = app.page.locator('.group-tab[data-reorder-id="g-long"]');
    await expect(tab).toHaveAttribute('title', 'Entwicklungsumgebungen und Werkzeuge');
    await expect(tab).toHaveAccessibleName('Entwicklungsumgebungen und Werkzeuge');
    const name = tab.locator('.group-name');
    expect(await name.evaluate((e) => Math.round(e.clientHeight / parseFloat(getComputedStyle(e).lineHeight)))).toBe(2);
  });
});

test.describe('texts that fit', () => {
  test('the Settings subtitle and the edit form\'s path are shown whole', async ({ launch }) => {
    const long = '/home/somebody/.local/share/applications/a-rather-long-folder-name/Remote Desktop Connection Manager.desktop';
    const app = await launch({ state: storedState({ shortcuts: [tile('Remote', { originalShortcutPath: long })] }) });
    const { page } = app;
    const whole = (selector: string) =>
      page.locator(selector).evaluate((e) => e.scrollWidth <= e.clientWidth && e.scrollHeight <= e.clientHeight && getComputedStyle(e).textOverflow !== 'ellipsis');
    await page.locator('.toolbar-settings').click();
    await expect(page.locator('.modal-settings .modal-subtitle')).not.toHaveText('');
    expect(await whole('.modal-settings .modal-subtitle')).toBe(true);
    await app.shot('settings-subtitle');
    await page.keyboard.press('Escape');
    await page.locator('.shortcut-tile').focus();
    await page.keyboard.press('F2');
    await expect(page.locator('.modal-edit .modal-subtitle')).toHaveText(long);
    expect(await whole('.modal-edit .modal-subtitle')).toBe(true);
    await app.shot('edit-path');
  });
});

test.describe('menus', () => {
  test('the entry menu: parts set apart, keys named, Move to group beside it by keyboard, gone before its questions', async ({ launch }) => {
    const app = await launch({ state: library() });
    app.manualDialogs = true;
    const { page } = app;
    await page.getByRole('button', { name: 'Minesweeper', exact: true }).focus();
    await page.keyboard.press('Shift+F10');
    const menu = page.locator('.context-menu').first();
    await expect(menu.getByRole('menuitem').first()).toBeFocused();
    await expect(menu.locator(':scope > .menu-separator')).toHaveCount(3);
    await expect(menu.getByRole('menuitem', { name: 'Edit' })).toHaveAttribute('aria-keyshortcuts', 'F2');
    await expect(menu.locator('.menu-item.danger')).toHaveAttribute('aria-keyshortcuts', 'Delete');
    await expect(menu.locator('.menu-key')).toHaveText(['F2', 'Del']);
    await app.shot('menu');

    const item = menu.getByRole('menuitem', { name: 'Move to group' });
    await item.focus();
    await page.keyboard.press('ArrowRight');
    const list = page.getByRole('menu', { name: 'Move to group' });
    await expect(list).toBeVisible();
    await expect(item).toHaveAttribute('aria-expanded', 'true');
    // The entry's own group is marked and takes the focus.
    await expect(list.getByRole('menuitemradio', { name: 'Ungrouped' })).toBeFocused();
    await expect(list.getByRole('menuitemradio', { name: 'Ungrouped' })).toHaveAttribute('aria-checked', 'true');
    await app.shot('menu-groups');
    await page.keyboard.press('ArrowLeft');
    await expect(list).toHaveCount(0);
    await expect(item).toBeFocused();
    // Escape in the list closes only the list.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    await expect(list).toHaveCount(0);
    await expect(item).toBeFocused();
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowDown');
    await expect(list.getByRole('menuitemradio', { name: 'System tools' })).toBeFocused();
    await page.keyboard.press('Enter');
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await expect.poll(() => app.readState().shortcuts.find((e: any) => e.name === 'Minesweeper').groupId).toBe('g-tools');
    await expect(page.getByRole('button', { name: 'Minesweeper', exact: true })).toBeFocused();

    // A question from the menu shows alone: the menu has gone.
    await page.getByRole('button', { name: 'Calculator', exact: true }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Remove from list' }).click();
    await expect(page.locator('.app-dialog')).toBeVisible();
    await expect(page.locator('.context-menu')).toHaveCount(0);
    await page.locator('.app-dialog [data-answer="ok"]').click();
    await expect(page.locator('.toast')).toHaveText('Removed: Calculator');
    expect(app.pageErrors).toEqual([]);
  });
});

test.describe('undo', () => {
  test('removing an entry: Undo in the toast brings it back as it was, with one save', async ({ launch }) => {
    const app = await launch({ state: library() });
    app.manualDialogs = true;
    const { page } = app;
    const before = app.readState();
    await page.getByRole('button', { name: 'Minesweeper', exact: true }).focus();
    await page.keyboard.press('Delete');
    await page.locator('.app-dialog [data-answer="ok"]').click();
    await expect(page.locator('.toast')).toHaveText('Removed: Minesweeper');
    await app.shot('undo-toast');
    await expect.poll(() => app.readState().shortcuts.length).toBe(before.shortcuts.length - 1);
    const saves = app.host.sent('save_app_state').length;
    await page.locator('.toast-undo').click();
    await expect(page.locator('.toast')).toHaveText('Restored');
    await expect(page.locator('.toast-undo')).toHaveCount(0);
    await expect.poll(() => app.readState()).toEqual(before);
    expect(app.host.sent('save_app_state').length).toBe(saves + 1);
    await expect(page.getByRole('button', { name: 'Minesweeper', exact: true })).toHaveCount(1);
    await expect(page.locator(':focus')).toHaveClass(/shortcut-tile/);
  });

  test('deleting a group and clearing the library: Ctrl+Z while the toast shows', async ({ launch }) => {
    const app = await launch({ state: library() });
    const { page } = app;
    const before = app.readState();
    app.answers.push(true);
    await page.locator('.group-tab[data-reorder-id="g-tools"]').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Delete group' }).click();
    await expect(page.locator('.toast')).toHaveText('Group "System tools" deleted');
    await expect(page.locator('.group-tab[data-reorder-id="g-tools"]')).toHaveCount(0);
    await page.keyboard.press('Control+z');
    await expect(page.locator('.toast')).toHaveText('Restored');
    await expect.poll(() => app.readState()).toEqual(before);

    app.answers.push(true);
    await page.locator('.toolbar-settings').click();
    await page.locator('.modal-settings [data-action="clear"]').click();
    await expect(page.locator('.toast')).toHaveText('Cleared');
    await expect(page.locator('.shortcut-tile')).toHaveCount(0);
    await page.keyboard.press('Control+z');
    await expect(page.locator('.toast')).toHaveText('Restored');
    await expect.poll(() => app.readState()).toEqual(before);
    await expect(page.locator('.shortcut-tile')).toHaveCount(before.shortcuts.length);
    expect(app.pageErrors).toEqual([]);
  });
});
