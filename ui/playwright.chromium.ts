// Debian's Chromium, headless and quiet, for every Playwright suite of the
// project; Playwright's own browsers are never downloaded.
export const chromiumLaunchOptions = {
  executablePath: process.env.VELKARO_CHROMIUM ?? '/usr/lib/chromium/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};
