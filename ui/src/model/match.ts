// The search's ranking: one matcher for the library and the Start menu picker. A query is
// scored against an item's name first and its other texts (the target's file name, the
// description, the notes) after it. Every match falls into a band, from an exact name down to
// a name with one typo; within a band a finer score orders the matches, and usage (./usage)
// may move an entry up inside its band, never into a better one.

/** The bands, best first. A match's rank is its band times BAND_STEP plus what lies inside. */
export const Band = {
  Exact: 7,
  Prefix: 6,
  WordStarts: 5,
  Acronym: 4,
  InOrder: 3,
  OtherText: 2,
  Typo: 1,
} as const;
export type Band = (typeof Band)[keyof typeof Band];

/** Wider than anything added inside a band (a score below 1 plus a usage boost below 2). */
export const BAND_STEP = 10;

/** A text made ready for matching once, not at every key press. */
export interface Prepared {
  /** Lower case, accents taken off, one or more characters per character of the original. */
  folded: string;
  /** Where a word begins in folded: after a separator, a camel-case hump, a letter after a digit. */
  starts: Uint8Array;
  /** The positions of starts, in order. */
  wordStarts: number[];
}

const EMPTY: Prepared = { folded: '', starts: new Uint8Array(0), wordStarts: [] };

/** Chinese, Japanese and Korean scripts: their words are not spaced, so they match as substrings. */
const CJK = /[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\uff00-\uffef]/;
const MARKS = /\p{M}/gu;
const LETTER = /\p{L}/u;
const UPPER = /\p{Lu}/u;
const DIGIT = /\p{Nd}/u;

type Kind = 0 | 1 | 2 | 3 | 4; // separator, lower (or caseless) letter, upper letter, digit, CJK

function kindOf(ch: string): Kind {
  if (ch.charCodeAt(0) >= 0x1100 && CJK.test(ch)) return 4;
  if (LETTER.test(ch)) return UPPER.test(ch) ? 2 : 1;
  if (DIGIT.test(ch)) return 3;
  return 0;
}

const foldCache = new Map<string, string>();

/** One character without case or accents; CJK text is left as it is (its syllables stay whole). */
function foldChar(ch: string): string {
  const code = ch.charCodeAt(0);
  if (code < 0x80) return code >= 65 && code <= 90 ? String.fromCharCode(code + 32) : ch;
  let folded = foldCache.get(ch);
  if (folded === undefined) {
    folded = code >= 0x1100 ? ch.toLowerCase() : ch.normalize('NFD').replace(MARKS, '').toLowerCase().replace(MARKS, '');
    if (foldCache.size < 4096) foldCache.set(ch, folded);
  }
  return folded;
}

/** Lower case and without accents, the way queries and texts are compared. */
export function fold(text: string): string {
  let out = '';
  for (const ch of text) out += foldChar(ch);
  return out;
}

export function prepare(text: string): Prepared {
  if (text === '') return EMPTY;
  let folded = '';
  const flags: number[] = [];
  let previous: Kind = 0;
  for (const ch of text) {
    const kind = kindOf(ch);
    const start =
      kind !== 0 &&
      (previous === 0 ||
        (kind === 2 && previous === 1) ||
        (kind !== 3 && previous === 3) ||
        (kind === 4 && previous !== 4) ||
        (kind !== 4 && previous === 4));
    const piece = foldChar(ch);
    for (let i = 0; i < piece.length; i++) flags.push(start && i === 0 ? 1 : 0);
    folded += piece;
    previous = kind;
  }
  const starts = Uint8Array.from(flags);
  const wordStarts: number[] = [];
  starts.forEach((s, i) => s && wordStarts.push(i));
  return { folded, starts, wordStarts };
}

/** A query made ready: its words folded, and the whole of it with single spaces. */
export interface Query {
  whole: string;
  words: string[];
  /** Per word: it holds Chinese, Japanese or Korean. */
  cjk: boolean[];
}

export function prepareQuery(query: string): Query | null {
  const words = fold(query).split(/\s+/).filter((w) => w !== '');
  return words.length === 0 ? null : { whole: words.join(' '), words, cjk: words.map((w) => CJK.test(w)) };
}

export interface Match {
  band: Band;
  /** The order inside the band, from 0 up to (not including) 1. */
  within: number;
}

const below1 = (x: number) => Math.max(0, Math.min(0.999, x));

/** The name's word that begins at a word start with this query word: the best one. */
function wordStartMatch(word: string, text: Prepared): number {
  let best = -1;
  text.wordStarts.forEach((at, index) => {
    if (!text.folded.startsWith(word, at)) return;
    let end = at + 1;
    while (end < text.folded.length && !text.starts[end] && text.folded[end] !== ' ') end++;
    // A whole word beats a word's beginning; an early word beats a later one.
    const score = 0.6 * Math.min(1, word.length / (end - at)) + 0.4 / (1 + index);
    if (score > best) best = score;
  });
  return best;
}

/** The word's letters, each the first letter of a word of the text, in order ("vsc"). */
function acronymMatch(word: string, text: Prepared): number {
  const starts = text.wordStarts;
  if (word.length < 2 || word.length > starts.length) return -1;
  let at = 0;
  let skipped = 0;
  let first = -1;
  for (const ch of word) {
    while (at < starts.length && text.folded[starts[at]] !== ch) {
      at++;
      if (first >= 0) skipped++;
    }
    if (at === starts.length) return -1;
    if (first < 0) first = at;
    at++;
  }
  // Every word taken, from the first on, scores best.
  return below1(word.length / starts.length - 0.1 * skipped - 0.1 * first + 0.1);
}

// The letters-in-order score, as a sum per matched letter: a letter counts, a letter at a word
// start counts more, and a letter right after the previous one more still; each letter skipped
// costs, the first skip more than the rest, and so does a late start.
const HIT = 4;
const AT_WORD_START = 6;
const ADJACENT = 5;
const GAP_OPEN = 3;
const GAP_EXTEND = 1;
const LATE_START = 2;
const LATE_START_MAX = 8;
/** Below this share of a perfect alignment the letters are too scattered to mean the name. */
const SCATTERED = 0.12;

const NEG = -1e9;
let rowA = new Float64Array(64);
let rowB = new Float64Array(64);

/** The best alignment of the word's letters in order in the text, or -1 when they aren't there. */
function inOrderMatch(word: string, text: Prepared): number {
  const t = text.folded;
  const n = t.length;
  const m = word.length;
  // Quick refusal: the letters must be there in order at all.
  let probe = 0;
  for (let i = 0; i < n && probe < m; i++) if (t[i] === word[probe]) probe++;
  if (probe < m) return -1;
  if (rowA.length < n) {
    rowA = new Float64Array(n * 2);
    rowB = new Float64Array(n * 2);
  }
  let previous = rowA;
  let current = rowB;
  // previous[j]: the best score with the letters so far matched and the last one at j.
  for (let j = 0; j < n; j++) {
    previous[j] =
      t[j] === word[0] ? HIT + (text.starts[j] ? AT_WORD_START : 0) - LATE_START * Math.min(j, LATE_START_MAX) : NEG;
  }
  for (let i = 1; i < m; i++) {
    const ch = word[i];
    // best of previous[k] - the cost of the gap between k and j, carried along j.
    let carried = NEG;
    for (let j = 0; j < n; j++) {
      let score = NEG;
      if (t[j] === ch && j > 0) {
        const adjacent = previous[j - 1] > NEG / 2 ? previous[j - 1] + ADJACENT : NEG;
        score = Math.max(adjacent, carried) + HIT + (text.starts[j] ? AT_WORD_START : 0);
      }
      if (j > 0 && previous[j - 1] > NEG / 2) carried = Math.max(carried - GAP_EXTEND, previous[j - 1] - GAP_OPEN);
      else carried -= GAP_EXTEND;
      current[j] = score;
    }
    [previous, current] = [current, previous];
  }
  let best = NEG;
  for (let j = 0; j < n; j++) if (previous[j] > best) best = previous[j];
  const ideal = m * (HIT + ADJACENT + AT_WORD_START) - ADJACENT;
  if (best / ideal < SCATTERED) return -1;
  return below1(best / ideal);
}

/** Whether a and b differ by at most one edit: a letter changed, added, left out, or two swapped. */
export function withinOneEdit(a: string, b: string): boolean {
  return oneEditAt(a, b, 0, b.length);
}

/** withinOneEdit of a and the piece of text from start of the given length, without copying it. */
function oneEditAt(a: string, text: string, start: number, length: number): boolean {
  if (Math.abs(a.length - length) > 1) return false;
  let i = 0;
  while (i < a.length && i < length && a[i] === text[start + i]) i++;
  if (i === a.length && i === length) return true;
  const same = (from: number, to: number, n: number) => {
    for (let k = 0; k < n; k++) if (a[from + k] !== text[start + to + k]) return false;
    return true;
  };
  const restA = a.length - i;
  const restB = length - i;
  if (restA === restB && same(i + 1, i + 1, restA - 1)) return true; // changed
  if (restA === restB + 1 && same(i + 1, i, restB)) return true; // one more
  if (restB === restA + 1 && same(i, i + 1, restA)) return true; // one less
  return (
    restA === restB &&
    restA >= 2 &&
    a[i] === text[start + i + 1] &&
    a[i + 1] === text[start + i] &&
    same(i + 2, i + 2, restA - 2)
  );
}

/** The word, with one typo, as the beginning of a word of the text. */
function typoMatch(word: string, text: Prepared): number {
  if (word.length < 4) return -1;
  let best = -1;
  const starts = text.wordStarts;
  const n = text.folded.length;
  for (let index = 0; index < starts.length; index++) {
    const at = starts[index];
    for (let length = word.length - 1; length <= word.length + 1; length++) {
      if (at + length > n || !oneEditAt(word, text.folded, at, length)) continue;
      best = Math.max(best, 0.5 / (1 + index) + (at + length === n ? 0.3 : 0));
    }
  }
  return best;
}

/** One query word against a name: the best band it reaches there. */
function matchWordInName(word: string, name: Prepared, cjk: boolean): Match | null {
  const words = wordStartMatch(word, name);
  if (words >= 0) return { band: Band.WordStarts, within: words };
  if (cjk) {
    // No gaps and no typos in a script whose every character is a syllable or a word.
    const at = name.folded.indexOf(word);
    return at < 0 ? null : { band: Band.InOrder, within: below1(0.9 - 0.02 * at) };
  }
  const acronym = acronymMatch(word, name);
  if (acronym >= 0) return { band: Band.Acronym, within: acronym };
  const inOrder = inOrderMatch(word, name);
  if (inOrder >= 0) return { band: Band.InOrder, within: inOrder };
  return null;
}

/** One query word against the other texts: their words' beginnings, else anywhere in them. */
function matchWordInOthers(word: string, others: readonly Prepared[]): number {
  let best = -1;
  others.forEach((text, index) => {
    const weight = 1 / (1 + index);
    if (wordStartMatch(word, text) >= 0) best = Math.max(best, 0.4 + 0.5 * weight);
    else if (text.folded.includes(word)) best = Math.max(best, 0.4 * weight);
  });
  return best;
}

/** Compares a query with an item's name and its other texts; null when it does not match. */
export function matchQuery(query: Query, name: Prepared, others: readonly Prepared[] = []): Match | null {
  const whole = query.whole;
  if (name.folded === whole) return { band: Band.Exact, within: 0 };
  if (name.folded.startsWith(whole)) return { band: Band.Prefix, within: below1(whole.length / name.folded.length) };
  // Each word on its own: the item matches when every word does, as well as its worst word.
  let band: Band = Band.Exact;
  let within = 0;
  for (let w = 0; w < query.words.length; w++) {
    const word = query.words[w];
    const cjk = query.cjk[w];
    let found = matchWordInName(word, name, cjk);
    if (!found) {
      const other = matchWordInOthers(word, others);
      if (other >= 0) found = { band: Band.OtherText, within: other };
    }
    if (!found && !cjk && word.length >= 4) {
      let typo = typoMatch(word, name);
      for (const other of others) typo = Math.max(typo, typoMatch(word, other) - 0.5);
      if (typo >= 0) found = { band: Band.Typo, within: below1(typo) };
    }
    if (!found) return null;
    if (found.band < band) band = found.band;
    within += found.within;
  }
  return { band, within: below1(within / query.words.length) };
}

/** A match as one number, higher is better; boost (below 2) is what usage adds inside the band. */
export function rank(match: Match, boost = 0): number {
  return match.band * BAND_STEP + match.within + boost;
}

/**
 * The items that match, best first; equal ranks keep the items' own order. With no query,
 * every item in its own order.
 */
export function rankItems<T>(
  items: readonly T[],
  query: string,
  texts: (item: T) => { name: Prepared; others?: readonly Prepared[] },
  boost: (item: T) => number = () => 0,
): T[] {
  const q = prepareQuery(query);
  if (!q) return [...items];
  const scored: { item: T; score: number; index: number }[] = [];
  items.forEach((item, index) => {
    const { name, others } = texts(item);
    const match = matchQuery(q, name, others);
    if (match) scored.push({ item, score: rank(match, boost(item)), index });
  });
  scored.sort((a, b) => b.score - a.score || a.index - b.index);
  return scored.map((s) => s.item);
}
