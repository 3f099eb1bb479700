// The look: the theme in force, the palette's contrast in both themes, where names may break.
import { describe, expect, it } from 'vitest';
import { resolveTheme, themeChoice } from '../../src/app/theme';
import { hyphenable } from '../../src/model/wrap';
import { validateImport } from '../../src/model/validate';
import css from '../../src/style.css?raw';

describe('theme', () => {
  it.each([
    [undefined, false, 'light'],
    [undefined, true, 'dark'],
    ['system', true, 'dark'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    // A later version's choice follows the system here.
    ['sepia', true, 'dark'],
    ['', false, 'light'],
  ] as const)('stored %s with a dark system %s looks %s', (stored, systemDark, look) => {
    expect(resolveTheme(stored, systemDark)).toBe(look);
  });

  it('offers an unknown stored value as the system choice, and an import keeps it as it is', () => {
    expect(themeChoice('sepia')).toBe('system');
    expect(validateImport({ settings: { theme: 'sepia' } }).settings.theme).toBe('sepia');
    expect(() => validateImport({ settings: { theme: 1 } })).toThrow('settings.theme');
  });
});

/** The custom properties of the first rule whose selector is exactly `selector`. */
function palette(css: string, selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf('}', start));
  return Object.fromEntries(Array.from(body.matchAll(/--([\w-]+):\s*(#[0-9a-f]{3,6})/gi), (m) => [m[1], m[2]]));
}

function luminance(hex: string): number {
  const full = hex.length === 4 ? hex.replace(/[0-9a-f]/gi, (d) => d + d).slice(1) : hex.slice(1);
  const [r, g, b] = [0, 2, 4].map((i) => {
    const c = parseInt(full.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

describe('palette', () => {
  const themes = { light: palette(css, ':root'), dark: palette(css, ":root[data-theme='dark']") };
  const grounds = ['page', 'surface', 'card', 'bar', 'hover', 'modal'];
  // Text 4.5:1 on every ground it is drawn on; rings and control borders 3:1 against what they touch.
  const pairs: [string, string[], number][] = [
    ['text', grounds, 4.5],
    ['text-soft', grounds, 4.5],
    ['text-muted', grounds, 4.5],
    ['danger', ['card', 'hover', 'modal'], 4.5],
    ['problem', ['modal'], 4.5],
    ['accent-text', ['surface', 'card', 'modal', 'hover'], 4.5],
    ['on-accent', ['accent'], 4.5],
    ['chrome-text', ['chrome'], 4.5],
    ['ring', grounds, 3],
    // Drawn 2 px off the accent-filled control, so it touches the ground around it.
    ['ring-on-accent', ['surface', 'bar', 'modal'], 3],
    ['chrome-ring', ['chrome'], 3],
    ['control-line', ['card', 'modal'], 3],
  ];

  it.each(Object.keys(themes))('%s: text and focus rings meet WCAG 2.2 AA', (name) => {
    const colours = themes[name as keyof typeof themes];
    const short: string[] = [];
    for (const [fore, backs, wanted] of pairs) {
      for (const back of backs) {
        expect(colours[fore], fore).toBeDefined();
        expect(colours[back], back).toBeDefined();
        const ratio = contrast(colours[fore], colours[back]);
        if (ratio < wanted) short.push(`${fore} on ${back}: ${ratio.toFixed(2)}`);
      }
    }
    expect(short).toEqual([]);
  });
});

describe('names that break', () => {
  const SH = '\u00ad';
  it.each([
    ['Minesweeper', `Min${SH}e${SH}s${SH}w${SH}e${SH}e${SH}per`],
    ['Notepad', 'Notepad'],
    ['Visual Studio Code', 'Visual Studio Code'],
    ['Taschenrechner-Pro', `Tas${SH}c${SH}h${SH}e${SH}n${SH}r${SH}e${SH}c${SH}h${SH}ner-Pro`],
    // Marks stay on their letter.
    ['Cafe\u0301teria!', `Caf${SH}e\u0301${SH}t${SH}e${SH}ria!`],
    ['Калькулятор', `Кал${SH}ь${SH}к${SH}у${SH}л${SH}я${SH}тор`],
    // Lines of these scripts break between characters already.
    ['メモ帳アプリケーション', 'メモ帳アプリケーション'],
    ['计算器程序快捷方式', '计算器程序快捷方式'],
    ['', ''],
  ])('%s', (name, shown) => {
    expect(hyphenable(name)).toBe(shown);
    expect(hyphenable(name).replaceAll(SH, '')).toBe(name);
  });
});
