import type { zhCN } from './zh-CN';

export type MessageKey = keyof typeof zhCN;

/** The placeholder names of one text, as a union of string literals. */
export type Placeholders<S extends string> = S extends `${string}{${infer Name}}${infer Rest}`
  ? Name | Placeholders<Rest>
  : never;

type SameSet<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;

/**
 * A dictionary must hold exactly the reference keys, and each text must carry the same
 * placeholders as the reference text: a mismatch turns the member's type into a message
 * that the literal cannot satisfy.
 */
export type CheckedDictionary<D> = {
  [K in MessageKey]: K extends keyof D
    ? D[K] extends string
      ? SameSet<Placeholders<D[K]>, Placeholders<(typeof zhCN)[K]>> extends true
        ? D[K]
        : { placeholdersDifferFromTheReference: K }
      : string
    : string;
} & { [K in Exclude<keyof D, MessageKey>]: never };

export function defineDictionary<const D extends Record<string, string>>(
  dictionary: D & NoInfer<CheckedDictionary<D>>,
): Record<MessageKey, string> {
  return dictionary;
}
