// Names broken at their syllables in the view's language: the pattern sets load as names ask
// for them, and whatever shows a name is made again once its set is there.
import { ref } from 'vue';
import { locale } from '../i18n';
import { hyphenable, loadPatterns, type PatternSet } from '../model/wrap';

const patternsLoaded = ref(0);
const asked = new Set<PatternSet>();

function load(set: PatternSet): void {
  if (asked.has(set)) return;
  asked.add(set);
  // A set that cannot load leaves its names whole, as short words are.
  loadPatterns(set).then(
    () => patternsLoaded.value++,
    () => undefined,
  );
}

/**
 * The name with soft hyphens where a reader of the view's language would break it, in words of
 * `shortest` letters or more (shorter ones fit the line whole).
 */
export function breakable(name: string, shortest: number): string {
  void patternsLoaded.value;
  return hyphenable(name, { language: locale.value, shortest, missing: load });
}

/** A tile's line holds a word of seven letters in the widest fonts. */
export const tileName = (name: string) => breakable(name, 7);
/** A group tab's line holds a word of twelve, the built-in groups' names in every language. */
export const groupName = (name: string) => breakable(name, 12);
