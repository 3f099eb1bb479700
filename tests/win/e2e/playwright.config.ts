import { defineConfig } from '@playwright/test';
import { chromiumLaunchOptions } from '../../../ui/playwright.chromium';

// One worker: the flows share one Wine prefix and one program at a time.
export default defineConfig({
  testDir: '.',
  testMatch: /.*\.flow\.ts$/,
  timeout: 90_000,
  expect: { timeout: 10_000 },
  fullyParallel: false,
  workers: 1,
  retries: 0,
  reporter: 'list',
  use: {
    browserName: 'chromium',
    headless: true,
    launchOptions: chromiumLaunchOptions,
  },
});
