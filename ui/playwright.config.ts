import { defineConfig } from '@playwright/test';
import { chromiumLaunchOptions } from './playwright.chromium';

export default defineConfig({
  testDir: 'tests/e2e',
  testMatch: /.*\.flow\.ts$/,
  timeout: 30_000,
  expect: { timeout: 5_000 },
  fullyParallel: false,
  workers: 1,
  retries: 0,
  reporter: 'list',
  use: {
    browserName: 'chromium',
    headless: true,
    viewport: { width: 420, height: 640 },
    launchOptions: chromiumLaunchOptions,
  },
});
