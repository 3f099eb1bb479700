import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { viteSingleFile } from 'vite-plugin-singlefile';
import { readFileSync } from 'node:fs';

/** The product's one version, from project(VERSION ...) of the top-level CMakeLists.txt. */
export function productVersion(): string {
  const text = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const match = /project\(\s*velkaro\s+VERSION\s+([0-9][0-9.]*)/.exec(text);
  if (!match) throw new Error('CMakeLists.txt names no project version');
  return match[1];
}

// The shells embed exactly one HTML file, so scripts, styles and assets are inlined.
export default defineConfig({
  plugins: [vue(), viteSingleFile()],
  base: './',
  define: {
    __VUE_OPTIONS_API__: 'false',
    __VUE_PROD_DEVTOOLS__: 'false',
    __VUE_PROD_HYDRATION_MISMATCH_DETAILS__: 'false',
    __VELKARO_VERSION__: JSON.stringify(productVersion()),
  },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 100_000_000,
    cssCodeSplit: false,
    modulePreload: false,
  },
  server: { fs: { allow: ['..'] } },
});
