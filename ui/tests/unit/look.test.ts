// The look: the theme in force, the palette's contrast in both themes, where names may break.
import { beforeAll, describe, expect, it } from 'vitest';
import { resolveTheme, themeChoice } from '../../src/app/theme';
import { hyphenable, loadPatterns, type PatternSet } from '../../src/model/wrap';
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
    // A focused tile's ring sits on the ground beside the tile and touches the tile's own edge.
    ['ring', ['card'], 3],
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

  it.each(Object.keys(themes))('%s: the focus ring is told from the hover edge (the accent) at a glance', (name) => {
    const colours = themes[name as keyof typeof themes];
    expect(contrast(colours.ring, colours.accent)).toBeGreaterThanOrEqual(1.7);
  });
});

const SH = '\u00ad';
const shown = (text: string) => text.replaceAll(SH, '-');

describe('hyphenation patterns', () => {

  it('a language\'s patterns load when a name first needs them; until then its words stay whole', async () => {
    const asked: PatternSet[] = [];
    const missing = (set: PatternSet) => asked.push(set);
    expect(hyphenable('Prompt de comando', { language: 'pt-BR', missing })).toBe('Prompt de comando');
    expect(new Set(asked)).toEqual(new Set(['pt']));
    asked.length = 0;
    await loadPatterns('pt');
    expect(shown(hyphenable('Prompt de comando', { language: 'pt-BR', missing }))).toBe('Prompt de co-man-do');
    expect(asked).toEqual([]);
  });
});

describe('names that break', () => {
  // Building the tables takes a while on a busy machine.
  beforeAll(() => Promise.all((['en-us', 'de', 'fr', 'es', 'pt', 'ru'] as const).map(loadPatterns)), 60_000);

  it.each([
    // Where a reader breaks the word, not where the line ends; short and one-syllable words stay whole.
    ['en-US', 'Calculator', 'Cal-cu-la-tor'],
    ['en-US', 'Command Prompt', 'Com-mand Prompt'],
    // A piece the patterns leave too long for a line is cut evenly, not wherever the line ends.
    ['en-US', 'Minesweeper', 'Mine-sweep-er'],
    ['en-US', 'Xyzzyxyzzyxyzzy', 'Xyzzyxy-zzyxyzzy'],
    ['en-US', 'Notepad', 'Notepad'],
    ['de-DE', 'Taschenrechner', 'Ta-schen-rech-ner'],
    ['de-DE', 'Systeminformationen', 'Sys-tem-in-for-ma-tio-nen'],
    ['fr-FR', 'Invite de commandes', 'In-vite de com-mandes'],
    ['es-ES', 'Símbolo del sistema', 'Sím-bo-lo del sis-te-ma'],
    ['ru-RU', 'Калькулятор', 'Каль-ку-ля-тор'],
    // A word in another alphabet goes by its own; Latin words in a view without patterns by English.
    ['en-US', 'Калькулятор', 'Каль-ку-ля-тор'],
    ['ja-JP', 'Calculator', 'Cal-cu-la-tor'],
    ['de-DE', 'Τηλεόραση', 'Τηλε-όραση'],
    // Marks stay on their letter.
    ['en-US', 'Cafe\u0301teria!', 'Cafe\u0301-te-ria!'],
    // Lines of these scripts break between characters already.
    ['ja-JP', 'メモ帳アプリケーション', 'メモ帳アプリケーション'],
    ['zh-CN', '计算器程序快捷方式', '计算器程序快捷方式'],
    ['en-US', '', ''],
  ])('%s: %s', (language, name, broken) => {
    expect(shown(hyphenable(name, { language }))).toBe(broken);
    expect(hyphenable(name, { language }).replaceAll(SH, '')).toBe(name);
  });

  it('words that fit the line whole are left whole', () => {
    expect(shown(hyphenable('Calculator Accessories', { language: 'en-US', shortest: 11 }))).toBe('Calculator Ac-ces-sories');
  });
});
