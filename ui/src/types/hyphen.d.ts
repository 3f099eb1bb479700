// The hyphenation package ships plain scripts without types: the two parts the view uses.
declare module 'hyphen/hyphen.js' {
  interface Options {
    hyphenChar?: string;
    minWordLength?: number;
    html?: boolean;
  }
  const createHyphenator: (patterns: unknown, options?: Options) => (text: string) => string;
  export default createHyphenator;
}

declare module 'hyphen/patterns/*.js' {
  const patterns: unknown;
  export default patterns;
}
