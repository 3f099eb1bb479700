// Where a name may break across lines. A browser breaks a word too long for its line anywhere,
// or leaves it running out of its box; a soft hyphen between the letters of a long word lets
// it break there instead, showing a hyphen, and only where the line is full. Scripts whose
// lines break between characters anyway (Chinese, Japanese, Korean) get none.

/** A run of letters and digits of a script that breaks only at spaces and hyphens. */
const WORD = /[\p{Script=Latin}\p{Script=Cyrillic}\p{Script=Greek}\p{Nd}\p{M}]+/gu;
/** A letter with the marks that belong to it: never split from them. */
const UNIT = /\P{M}\p{M}*/gu;
/** Letters kept together at either end of a word, so no line starts or ends with one. */
const KEEP = 3;
const SOFT_HYPHEN = '\u00ad';

/**
 * Words shorter than this fit a tile's line whole at the narrowest grid (about ten average
 * letters); leaving them alone keeps most names' text as typed.
 */
const SHORT = 8;

export function hyphenable(text: string): string {
  return text.replace(WORD, (word) => {
    const units = word.match(UNIT) ?? [word];
    if (units.length < SHORT) return word;
    const pieces = [units.slice(0, KEEP).join(''), ...units.slice(KEEP, -KEEP), units.slice(-KEEP).join('')];
    return pieces.join(SOFT_HYPHEN);
  });
}
