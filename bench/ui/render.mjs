// Opens a library of 1000 entries in the production bundle and measures the time to the first
// rendered grid, to a filter switch and to each key typed into the search field (median, 95th
// percentile and the slowest key: filtering, ranking and the grid laid out anew), beside a
// static page holding the same 1000 tiles, all in one browser run. The host is answered inside the page, so only the view's own cost is measured.
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { loadavg } from 'node:os';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = resolve(here, '../../ui');
const { chromium } = createRequire(resolve(uiDir, 'package.json'))('playwright-core');

const ENTRIES = 1000;
const RUNS = 7;
const bundle = readFileSync(resolve(uiDir, 'dist/index.html'), 'utf8');
const css = readFileSync(resolve(uiDir, 'src/style.css'), 'utf8');

// A 16 x 16 PNG, one per tile, as stored icons are.
const ICON =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAKUlEQVR42mNgGAWjYBSMglEwCkbBKBgFo2AUjIJRMApGwSgYBaNgFAwAAAhQAAHaPVxXAAAAAElFTkSuQmCC';

function library() {
  const groups = [
    { id: 'group-common', name: 'Favorites', sortOrder: 10, createdAt: 't', updatedAt: 't' },
    { id: 'group-ungrouped', name: 'Ungrouped', sortOrder: 20, createdAt: 't', updatedAt: 't' },
    { id: 'g-work', name: 'Work', sortOrder: 30, createdAt: 't', updatedAt: 't' },
  ];
  const shortcuts = [];
  for (let i = 0; i < ENTRIES; i++) {
    shortcuts.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
      name: `Application ${i}`,
      originalShortcutPath: `C:\\Users\\u\\Desktop\\Application ${i}.lnk`,
      targetPath: `C:\\Program Files\\App${i}\\app${i}.exe`,
      arguments: '',
      workingDirectory: '',
      iconPath: '',
      iconIndex: 0,
      iconDataUrl: ICON,
      groupId: i % 3 === 0 ? 'g-work' : 'group-ungrouped',
      isFavorite: i % 10 === 0,
      sortOrder: 10 + (i % 50) * 10,
      remark: '',
      description: '',
      hotkey: '',
      showCommand: 'normal',
      createdAt: 't',
      updatedAt: 't',
    });
  }
  const settings = {
    autoDeleteDesktopShortcut: true, autoHideWhenDocked: true, alwaysOnTop: false, launchAtStartup: false,
    hideAfterLaunch: false, showGroupBar: true, dockPosition: 'none', isPinned: false,
    windowWidth: 420, windowHeight: 640, language: 'en-US',
  };
  return { shortcuts, groups, settings };
}

function staticPage(state) {
  const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
  const tiles = state.shortcuts
    .map((s) => `<button type="button" class="shortcut-tile" title="${esc(s.targetPath)}"><span class="tile-icon has-image"><img src="${s.iconDataUrl}" alt=""></span><span class="tile-name">${esc(s.name)}</span></button>`)
    .join('');
  return `<!doctype html><html lang="en-US"><head><meta charset="UTF-8"><title>Velkaro</title><style>${css}</style></head><body><div id="app"><div class="shell"><header class="titlebar"></header><div></div><main class="workspace with-groupbar"><nav class="groupbar"></nav><section class="content"><div class="shortcut-grid">${tiles}</div></section></main><footer class="toolbar"></footer></div></div></body></html>`;
}

const state = library();
const pages = { '/app': bundle, '/static': staticPage(state) };
const server = createServer((req, res) => {
  const body = pages[req.url ?? ''];
  res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
  res.end(body ?? '');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: process.env.VELKARO_CHROMIUM ?? '/usr/lib/chromium/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// Resolves, in the page, once the grid holds n tiles and a frame has been produced after that.
const WAIT_FOR_GRID = (n) =>
  new Promise((done) => {
    const check = () => {
      if (document.querySelectorAll('.shortcut-tile').length >= n) {
        requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0));
      } else requestAnimationFrame(check);
    };
    check();
  });

async function newPage(withHost) {
  const context = await browser.newContext({ viewport: { width: 420, height: 640 }, locale: 'en-US' });
  const page = await context.newPage();
  if (withHost) {
    await page.addInitScript((stored) => {
      const listeners = [];
      const answers = { get_app_state: stored, get_system_locale: 'en-US', set_language: 'en-US' };
      window.chrome = {
        webview: {
          postMessage: (m) =>
            queueMicrotask(() => listeners.forEach((l) => l({ data: { id: m.id, ok: true, value: answers[m.cmd] ?? null } }))),
          addEventListener: (t, l) => t === 'message' && listeners.push(l),
        },
      };
    }, state);
  }
  return { context, page };
}

async function firstRender(path, withHost) {
  const { context, page } = await newPage(withHost);
  await page.goto(base + path, { waitUntil: 'commit' });
  const ms = await page.evaluate(WAIT_FOR_GRID, Math.min(ENTRIES, 1));
  const full = await page.evaluate(WAIT_FOR_GRID, path === '/static' ? ENTRIES : ENTRIES);
  await context.close();
  return Math.max(ms, full);
}

/** The browser's own cost of hiding and showing the same tiles on the static page. */
async function staticSwitch() {
  const { context, page } = await newPage(false);
  await page.goto(base + '/static');
  await page.evaluate(WAIT_FOR_GRID, ENTRIES);
  const times = await page.evaluate(async (groups) => {
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const tiles = [...document.querySelectorAll('.shortcut-tile')];
    tiles.forEach((t, i) => (t.dataset.group = groups[i]));
    const style = document.createElement('style');
    document.head.appendChild(style);
    const out = [];
    for (let round = 0; round < 3; round++) {
      for (const rule of ['[data-group="g-work"]', '[data-group="group-ungrouped"]', '']) {
        await nextFrame();
        const t0 = performance.now();
        style.textContent = rule ? `.shortcut-tile:not(${rule}) { display: none; }` : '';
        void document.body.offsetHeight;
        out.push(performance.now() - t0);
      }
    }
    return out;
  }, state.shortcuts.map((s) => s.groupId));
  await context.close();
  return times;
}

async function filterSwitch() {
  const { context, page } = await newPage(true);
  await page.goto(base + '/app');
  await page.evaluate(WAIT_FOR_GRID, ENTRIES);
  const times = await page.evaluate(async () => {
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const tabs = [...document.querySelectorAll('.group-tab')];
    const out = [];
    // All -> Favorites -> Work -> Ungrouped -> All, several rounds.
    for (let round = 0; round < 3; round++) {
      for (const index of [1, 3, 2, 0]) {
        await nextFrame();
        const t0 = performance.now();
        tabs[index].click();
        await Promise.resolve();
        await Promise.resolve();
        const t1 = performance.now();
        void document.body.offsetHeight; // the new grid laid out
        out.push([performance.now() - t0, t1 - t0]);
      }
    }
    return out;
  });
  await context.close();
  return times;
}

// What a user types into the search field, one key at a time, then erases again.
const TYPED = ['1', '12', '12 ', '12 p', '12 pr', '12 pro', '12 prog', '12 pro', '12', '1', '', 'a', 'ap', 'app', 'appl', 'appli', 'applic', '',
  // Letters far apart, a typo, a word's start with a number: what the ranking does most work for.
  'a', 'a1', 'a12', 'a1', 'a', '', 'x', 'xe', 'xex', 'xe', 'x', '', 'aplp', 'aplpi', 'aplpic', 'aplpi', 'aplp', ''];

/** The view's search: each key press until the new grid is laid out. */
async function searchAsYouType() {
  const { context, page } = await newPage(true);
  await page.goto(base + '/app');
  await page.evaluate(WAIT_FOR_GRID, ENTRIES);
  const times = await page.evaluate(async (typed) => {
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const field = document.querySelector('.search-field');
    field.focus();
    const out = [];
    for (let round = 0; round < 3; round++) {
      for (const text of typed) {
        await nextFrame();
        const t0 = performance.now();
        field.value = text;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        // Vue renders in a microtask after the change.
        await Promise.resolve();
        await Promise.resolve();
        void document.body.offsetHeight;
        out.push(performance.now() - t0);
      }
    }
    return out;
  }, TYPED);
  await context.close();
  return times;
}

/** The floor: the same search done by hand on the static page (text compared, tiles hidden). */
async function staticSearch() {
  const { context, page } = await newPage(false);
  await page.goto(base + '/static');
  await page.evaluate(WAIT_FOR_GRID, ENTRIES);
  const times = await page.evaluate(async (args) => {
    const [typed, texts] = args;
    const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const tiles = [...document.querySelectorAll('.shortcut-tile')];
    const style = document.createElement('style');
    style.textContent = '.shortcut-tile[hidden] { display: none; }';
    document.head.appendChild(style);
    const out = [];
    for (let round = 0; round < 3; round++) {
      for (const text of typed) {
        await nextFrame();
        const t0 = performance.now();
        const words = text.toLowerCase().split(/\s+/).filter(Boolean);
        tiles.forEach((tile, i) => {
          tile.hidden = !words.every((w) => texts[i].includes(w));
        });
        void document.body.offsetHeight;
        out.push(performance.now() - t0);
      }
    }
    return out;
  }, [TYPED, state.shortcuts.map((s) => `${s.name}\n${s.targetPath}\n${s.remark}`.toLowerCase())]);
  await context.close();
  return times;
}

const loadBefore = loadavg().map((x) => x.toFixed(2)).join(' ');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.95) - 1)];
const app = [];
const stat = [];
for (let i = 0; i < RUNS; i++) {
  stat.push(await firstRender('/static', false));
  app.push(await firstRender('/app', true));
}
const switchParts = await filterSwitch();
const switches = switchParts.map((p) => p[0]);
const scriptPart = switchParts.map((p) => p[1]);
const staticSwitches = await staticSwitch();
const searches = await searchAsYouType();
const staticSearches = await staticSearch();
await browser.close();
server.close();

const gz = gzipSync(Buffer.from(bundle), { level: 9 }).length;
const result = {
  entries: ENTRIES,
  firstRenderMs: { app: +median(app).toFixed(1), staticPage: +median(stat).toFixed(1) },
  firstRenderRatio: +(median(app) / median(stat)).toFixed(2),
  filterSwitchMs: {
    median: +median(switches).toFixed(1),
    max: +Math.max(...switches).toFixed(1),
    scriptMedian: +median(scriptPart).toFixed(1),
    staticPageMedian: +median(staticSwitches).toFixed(1),
  },
  searchKeyMs: {
    median: +median(searches).toFixed(1),
    p95: +p95(searches).toFixed(1),
    max: +Math.max(...searches).toFixed(1),
    staticPageMedian: +median(staticSearches).toFixed(1),
    staticPageMax: +Math.max(...staticSearches).toFixed(1),
    frameMs: 16.7,
  },
  bundle: { bytes: Buffer.byteLength(bundle), gzipBytes: gz },
  loadAverage: { before: loadBefore, after: loadavg().map((x) => x.toFixed(2)).join(' ') },
};
console.log(JSON.stringify(result, null, 2));
console.log(
  `first render ${result.firstRenderMs.app} ms vs static ${result.firstRenderMs.staticPage} ms (x${result.firstRenderRatio}); ` +
    `filter switch median ${result.filterSwitchMs.median} ms (script ${result.filterSwitchMs.scriptMedian} ms; ` +
    `same switch on the static page ${result.filterSwitchMs.staticPageMedian} ms), max ${result.filterSwitchMs.max} ms; ` +
    `search per key median ${result.searchKeyMs.median} ms, p95 ${result.searchKeyMs.p95} ms, max ${result.searchKeyMs.max} ms ` +
    `(static page ${result.searchKeyMs.staticPageMedian} / ${result.searchKeyMs.staticPageMax} ms; a frame is 16.7 ms); ` +
    `bundle ${(gz / 1024).toFixed(1)} KB gzipped; load average ${result.loadAverage.before} before, ${result.loadAverage.after} after`,
);
