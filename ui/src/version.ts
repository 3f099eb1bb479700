declare const __VELKARO_VERSION__: string;

/** The product's version: set once in CMake, built into the bundle by Vite. */
export const appVersion: string = __VELKARO_VERSION__;
