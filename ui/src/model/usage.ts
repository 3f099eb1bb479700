// What the user launches, as the host records it: the times of each entry's recent launches.
// Recent and frequent launches count more, and each launch counts half as much every
// HALF_LIFE_DAYS; the sum moves an entry up inside its band of the search's ranking (./match).

export const HALF_LIFE_DAYS = 14;
const DAY_MS = 24 * 60 * 60 * 1000;
/** The weight of launches at which the boost reaches 1, the whole width of a band's own scores. */
const ENOUGH = 3;

/** Each entry's launch times in milliseconds since 1970 (UTC), by entry id. */
export type Usage = ReadonlyMap<string, readonly number[]>;

export const NO_USAGE: Usage = new Map();

/**
 * The host's answer to `get_usage`: `{"launches": [{"id": "...", "times": [seconds, ...]}]}`.
 * Anything not of that shape is left out: usage only orders, it never decides what is shown.
 */
export function readUsage(answer: unknown): Usage {
  const usage = new Map<string, number[]>();
  const list = (answer as { launches?: unknown } | null)?.launches;
  if (!Array.isArray(list)) return usage;
  for (const item of list) {
    const { id, times } = (item ?? {}) as { id?: unknown; times?: unknown };
    if (typeof id !== 'string' || !Array.isArray(times)) continue;
    const ms = times.filter((t): t is number => typeof t === 'number' && Number.isFinite(t)).map((t) => t * 1000);
    if (ms.length > 0) usage.set(id, ms);
  }
  return usage;
}

/** The launches' weight now: each launch 1 when new, half of that every half-life. */
export function frecency(times: readonly number[] | undefined, now: number): number {
  if (!times) return 0;
  let sum = 0;
  for (const t of times) {
    // A time in the future (a clock set back) counts as now, never more.
    const ageDays = Math.max(0, now - t) / DAY_MS;
    sum += Math.pow(0.5, ageDays / HALF_LIFE_DAYS);
  }
  return sum;
}

/**
 * What usage adds to a match's score inside its band: 2 at most, 1 at three fresh
 * launches, so that three launches lift an entry over every unused one of its band, while a
 * single launch, or old ones, weigh little.
 */
export function usageBoost(weight: number): number {
  if (weight <= 0) return 0;
  const square = weight * weight;
  return (2 * square) / (square + ENOUGH * ENOUGH);
}
