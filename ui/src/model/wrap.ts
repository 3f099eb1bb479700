// Where a name may break across lines: between the syllables a reader of its language would
// break it at, found with that language's hyphenation patterns (Liang's algorithm, the TeX
// patterns). A soft hyphen there lets the browser break the word only where the line is full,
// showing a hyphen. Scripts whose lines break between characters anyway (Chinese, Japanese,
// Korean) get none, and a word too short to hyphenate wraps whole at its spaces.
import createHyphenator from 'hyphen/hyphen.js';

/** The pattern sets the view carries: the languages it speaks that hyphenate. */
export type PatternSet = 'en-us' | 'de' | 'fr' | 'es' | 'pt' | 'ru';

// Each set is a module of its own, read only once a name needs it: a view in German with
// English names never builds the Russian or French tables.
const SOURCES: Record<PatternSet, () => Promise<{ default: unknown }>> = {
  'en-us': () => import('hyphen/patterns/en-us.js'),
  de: () => import('hyphen/patterns/de-1996.js'),
  fr: () => import('hyphen/patterns/fr.js'),
  es: () => import('hyphen/patterns/es.js'),
  pt: () => import('hyphen/patterns/pt.js'),
  ru: () => import('hyphen/patterns/ru.js'),
};

/** A run of letters (with their marks) of an alphabet whose lines break only at spaces. */
const WORD = /[\p{Script=Latin}\p{Script=Cyrillic}\p{Script=Greek}\p{M}]+/gu;
const CYRILLIC = /\p{Script=Cyrillic}/u;
const SOFT_HYPHEN = '\u00ad';
/** Shorter words are never hyphenated (the patterns' own limit). */
const SHORTEST = 5;

/** The patterns for a word: its alphabet's, the view's language's for Latin words. */
export function patternSetFor(word: string, language: string): PatternSet | null {
  if (CYRILLIC.test(word)) return 'ru';
  if (/\p{Script=Greek}/u.test(word)) return null;
  const lang = language.slice(0, 2).toLowerCase();
  return lang === 'de' || lang === 'fr' || lang === 'es' || lang === 'pt' ? lang : 'en-us';
}

const hyphenators = new Map<PatternSet, (word: string) => string>();
const loading = new Map<PatternSet, Promise<void>>();

/** Makes a pattern set ready for hyphenable; resolves at once when it already is. */
export function loadPatterns(set: PatternSet): Promise<void> {
  let done = loading.get(set);
  if (!done) {
    done = SOURCES[set]().then((module) => {
      hyphenators.set(set, createHyphenator(module.default, { hyphenChar: SOFT_HYPHEN, minWordLength: SHORTEST, html: false }));
    });
    loading.set(set, done);
  }
  return done;
}

// The patterns know letters, not combining marks: a break they place before a mark would tear
// it from its letter.
const BEFORE_MARK = /\u00ad(?=\p{M})/gu;
/** A letter with the marks that belong to it. */
const UNIT = /\P{M}\p{M}*/gu;
/**
 * The longest piece between two breaks that fits a tile's line at the narrowest grid. A longer
 * one (a compound the patterns don't know, "Minesweep") is cut into equal parts: else the
 * browser would break it, without a hyphen, wherever the line is full.
 */
const LONGEST = 8;

function evenPieces(piece: string): string {
  const units = piece.match(UNIT) ?? [];
  if (units.length <= LONGEST) return piece;
  const parts = Math.ceil(units.length / LONGEST);
  const out: string[] = [];
  for (let i = 0; i < parts; i++) {
    out.push(units.slice(Math.floor((i * units.length) / parts), Math.floor(((i + 1) * units.length) / parts)).join(''));
  }
  return out.join(SOFT_HYPHEN);
}

export interface Hyphenation {
  /** The view's language: its patterns break Latin words. */
  language: string;
  /** Words shorter than this fit the line whole and stay so. */
  shortest?: number;
  /** Told of a pattern set that a word needed and that is not loaded yet (the word stays whole). */
  missing?: (set: PatternSet) => void;
}

/** The text with soft hyphens at its words' syllable breaks in the given language. */
export function hyphenable(text: string, { language, shortest = SHORTEST, missing }: Hyphenation): string {
  return text.replace(WORD, (word) => {
    if (word.length < Math.max(shortest, SHORTEST)) return word;
    const set = patternSetFor(word, language);
    if (set === null) return evenPieces(word);
    const hyphenate = hyphenators.get(set);
    if (!hyphenate) {
      missing?.(set);
      return word;
    }
    return hyphenate(word).replace(BEFORE_MARK, '').split(SOFT_HYPHEN).map(evenPieces).join(SOFT_HYPHEN);
  });
}
