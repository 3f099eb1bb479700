import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';
import { productVersion } from './vite.config';

export default defineConfig({
  plugins: [vue()],
  define: { __VELKARO_VERSION__: JSON.stringify(productVersion()) },
  test: {
    environment: 'happy-dom',
    include: ['tests/unit/**/*.test.ts'],
    // The palette test reads the style sheet's colours; other style sheets stay empty.
    css: { include: [/src\/style\.css/] },
    server: { deps: { inline: [] } },
  },
  server: { fs: { allow: ['..'] } },
});
