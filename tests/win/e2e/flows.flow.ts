// velkaro.exe end to end under Wine: its real Win32 window, tray, shell links, icons and
// state file, with its page in Chromium behind the WebView2 stand-in runtime.
import { test, expect, type Browser, type TestInfo } from '@playwright/test';
import { existsSync, mkdirSync, readFileSync, rmSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Relay } from './relay';
import { StandinBrowser } from './browser';
import { APP_DATA, DESKTOP, HELPERS, Program, USER_HOME, mainWindow, tool, unixPath, windowsPath } from './wine';
import { LOADER_PROGRAM, RUNTIME_PROGRAM, useInstalledRuntime, useNoInstalledRuntime } from './staging';

const ORIGIN = 'https://velkaro.invalid';
const STATE_FILE = `${APP_DATA}\\velkaro.json`;
/** What a save of an ended process (of an id no process has) left beside the state file. */
const STALE_TEMPORARY = `${STATE_FILE}.tmp-99999-0`;
const SCRATCH = 'C:\\velkaro-e2e';
const RECORD_FILE = `${SCRATCH}\\launched.txt`;
const RECORDER = windowsPath(join(HELPERS, 'velkaro_e2e_recorder.exe'));
const TRAY_EN = ['Show window', 'Hide to tray', 'Exit'];
const TRAY_DE = ['Fenster anzeigen', 'In den Infobereich', 'Beenden'];

/** Two desktop shortcuts written by the system's shell: one with an icon location, one without. */
const LINKS = [
  { name: 'Recorder One', args: '--first "two words"', icon: 'C:\\windows\\system32\\shell32.dll', index: '3' },
  { name: 'Recorder Two', args: '--second', icon: '', index: '0' },
];
const linkPath = (name: string) => `${DESKTOP}\\${name}.lnk`;

function readState(): any {
  return JSON.parse(readFileSync(unixPath(STATE_FILE), 'utf8'));
}

function freshUserData(): void {
  rmSync(unixPath(APP_DATA), { recursive: true, force: true });
  rmSync(unixPath(SCRATCH), { recursive: true, force: true });
  mkdirSync(unixPath(SCRATCH), { recursive: true });
  const desktop = unixPath(DESKTOP);
  mkdirSync(desktop, { recursive: true });
  for (const name of readdirSync(desktop)) rmSync(join(desktop, name), { recursive: true, force: true });
}

interface Session {
  relay: Relay;
  standin: StandinBrowser;
  program: Program;
  startedAt: number;
}

async function startProgram(browser: Browser, exe: string, env: Record<string, string> = {}): Promise<Session> {
  const relay = await Relay.listen();
  const standin = new StandinBrowser(browser, relay);
  standin.downloadsFolder = `${USER_HOME}\\Downloads`;
  standin.localPath = unixPath;
  await standin.start();
  const startedAt = Date.now();
  const program = Program.start(exe, { VELKARO_WV2_STANDIN: relay.endpoint, VELKARO_RECORD_FILE: RECORD_FILE, ...env });
  return { relay, standin, program, startedAt };
}

async function stopProgram(s: Session | undefined, info?: TestInfo): Promise<void> {
  if (!s) return;
  await s.program.end();
  if (info && s.program.output.trim()) await info.attach('wine-output', { body: s.program.output });
  await s.standin.close();
  await s.relay.close();
}

async function shot(s: Session, info: TestInfo, name: string): Promise<void> {
  const dir = process.env.VELKARO_SHOTS;
  const path = dir ? join(dir, `windows-${name}.png`) : info.outputPath(`${name}.png`);
  await s.standin.view.screenshot({ path });
}

/** Waits until the page shows the main view and the start-up sequence has run. */
async function mainViewShown(s: Session): Promise<void> {
  await expect.poll(() => s.standin.page?.url(), { timeout: 30_000 }).toBe(`${ORIGIN}/index.html`);
  await expect(s.standin.view.locator('.shell')).toBeVisible({ timeout: 20_000 });
}

function isPng(dataUrl: string): boolean {
  const prefix = 'data:image/png;base64,';
  if (!dataUrl.startsWith(prefix)) return false;
  const bytes = Buffer.from(dataUrl.slice(prefix.length), 'base64');
  const side = bytes.readUInt32BE(16);
  return bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) && side >= 16 && side <= 256;
}

test.describe.serial('velkaro.exe with its page', () => {
  let s: Session;
  let firstRequest: { afterMs: number; staleTemporaryThere: boolean } | undefined;

  test.beforeAll(async ({ browser }) => {
    freshUserData();
    await useNoInstalledRuntime();
    for (const link of LINKS) {
      const made = await tool('link', linkPath(link.name), RECORDER, link.args, SCRATCH, link.icon, link.index);
      expect(made).toEqual({ ok: true });
    }
    mkdirSync(unixPath(APP_DATA), { recursive: true });
    writeFileSync(unixPath(STALE_TEMPORARY), '{');
    s = await startProgram(browser, LOADER_PROGRAM);
    s.standin.onRequest = () => {
      firstRequest ??= { afterMs: Date.now() - s.startedAt, staleTemporaryThere: existsSync(unixPath(STALE_TEMPORARY)) };
    };
  });

  test.afterAll(async ({}, info) => {
    await stopProgram(s, info);
  });

  test('first start: the loader beside the program, the state file, the main view', async ({}, info) => {
    const hello = await s.relay.waitFor((m) => m.t === 'hello', 30_000);
    expect(hello.entry).toBe('loader');
    await mainViewShown(s);
    await expect(s.standin.view.locator('.empty')).toBeVisible();
    await shot(s, info, 'first-start');
    expect(s.standin.pageErrors).toEqual([]);

    // The first request wrote the default state under the roaming application data.
    expect(readState()).toMatchObject({ shortcuts: [], settings: { language: 'system', dockPosition: 'none' } });

    // The set-up step (tidying the state folder, the language, the tray) runs
    // while the runtime starts, before the page asks for anything.
    expect(firstRequest?.staleTemporaryThere).toBe(false);
    await info.attach('start-to-first-request', { body: `${firstRequest?.afterMs} ms` });
    console.log(`velkaro.exe under Wine, start to the page's first request: ${firstRequest?.afterMs} ms`);

    // The page came through the program: its navigation, its answer, its headers.
    expect(s.standin.navigations[0]).toEqual({ uri: `${ORIGIN}/index.html`, userInitiated: false, cancelled: false });
    const page = s.standin.served.find((r) => r.uri === `${ORIGIN}/index.html`)!;
    expect(page.status).toBe(200);
    expect(page.headers['content-security-policy']).toContain("default-src 'none'");
    expect(page.headers['content-security-policy']).toContain('img-src data:');
    expect(s.standin.filters).toContainEqual({ uri: `${ORIGIN}/*`, context: 0 });
    // What no remote content can reach is enforced by the program's policy, not by the harness.
    const blocked = await s.standin.view.evaluate(async () => {
      const seen = new Promise<string>((r) => document.addEventListener('securitypolicyviolation', (e) => r(e.violatedDirective), { once: true }));
      const img = document.createElement('img');
      img.src = 'https://elsewhere.example/x.png';
      document.body.append(img);
      const directive = await seen;
      img.remove();
      return directive;
    });
    expect(blocked).toBe('img-src');

    // The web view's settings as a product wants them.
    for (const [name, value] of [
      ['AreDevToolsEnabled', false],
      ['IsWebMessageEnabled', true],
      ['AreHostObjectsAllowed', false],
      ['AreBrowserAcceleratorKeysEnabled', false],
      ['IsPasswordAutosaveEnabled', false],
      ['IsGeneralAutofillEnabled', false],
    ] as const) {
      expect(s.standin.setting(name), name).toBe(value);
    }
    // Drops over the page reach the page, which hands the files over.
    expect(s.standin.calls('put_AllowExternalDrop').at(-1)?.value).toBe(true);

    // The real window at its first size, with the page filling it but for the
    // sizing band along the top, which stays the window's.
    const window = await mainWindow();
    expect(window.visible).toBe(true);
    expect(window.client).toEqual([420, 640]);
    const [left, top, right, bottom] = s.standin.calls('put_Bounds').at(-1)?.bounds as number[];
    expect([left, right, bottom]).toEqual([0, 420, 640]);
    expect(top).toBeGreaterThan(0);
    expect(top).toBeLessThan(16);
    expect(s.standin.view.viewportSize()).toEqual({ width: 420, height: 640 - top });
    expect(await tool('tray')).toEqual({ present: true });
  });

  test('two shell links dropped on the page are imported with their icons; the desktop copy goes when asked', async ({}, info) => {
    const page = s.standin.view;
    const form = page.locator('.modal-import');
    const paths = LINKS.map((l) => linkPath(l.name));

    // A drag over the page shows the outline; a drop of both imports the first.
    await s.standin.dragOver({ x: 200, y: 300, paths });
    await expect(page.locator('.shell')).toHaveClass(/drag-over/);
    await shot(s, info, 'drag-over');
    await s.standin.drop({ x: 200, y: 300, paths });
    await expect(form).toBeVisible();
    await expect(page.locator('.shell')).not.toHaveClass(/drag-over/);
    await expect(form.locator('input[name="name"]')).toHaveValue('Recorder One');
    await expect(form.locator('input[name="targetPath"]')).toHaveValue(RECORDER);
    await expect(form.locator('input[name="arguments"]')).toHaveValue(LINKS[0].args);
    await expect(form.locator('.modal-icon img')).toHaveAttribute('src', /^data:image\/png;base64,/);
    await shot(s, info, 'import-form');
    await form.locator('input[name="deleteAfter"]').setChecked(true);
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(form).toHaveCount(0);
    await expect.poll(() => existsSync(unixPath(paths[0]))).toBe(false);

    // The second alone, kept on the desktop.
    await s.standin.drop({ x: 100, y: 200, paths: [paths[1]] });
    await expect(form.locator('input[name="name"]')).toHaveValue('Recorder Two');
    await form.locator('input[name="deleteAfter"]').setChecked(false);
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(form).toHaveCount(0);
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Recorder One', 'Recorder Two']);
    expect(existsSync(unixPath(paths[1]))).toBe(true);

    const stored = readState().shortcuts;
    expect(stored.map((e: any) => [e.name, e.originalShortcutPath, e.arguments])).toEqual([
      ['Recorder One', paths[0], LINKS[0].args],
      ['Recorder Two', paths[1], LINKS[1].args],
    ]);
    for (const entry of stored) expect(isPng(entry.iconDataUrl), entry.name).toBe(true);
    // Two different icons: one from the shell's library, one from the target's own resource.
    expect(stored[0].iconDataUrl).not.toBe(stored[1].iconDataUrl);
    await expect(page.locator('.shortcut-tile img')).toHaveCount(2);
    await shot(s, info, 'imported');
  });

  test('a drop of files without a shortcut only says so', async () => {
    const notes = `${SCRATCH}\\notes.txt`;
    await s.standin.drop({ x: 200, y: 300, paths: [notes] });
    await expect(s.standin.view.locator('.toast')).toHaveText('Only Windows shortcuts (.lnk) and Internet shortcuts (.url) are supported');
    await expect(s.standin.view.locator('.modal-import')).toHaveCount(0);
  });

  test('a click launches the target through the shell', async () => {
    rmSync(unixPath(RECORD_FILE), { force: true });
    await s.standin.view.locator('.shortcut-tile', { hasText: 'Recorder One' }).click();
    await expect(s.standin.view.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => existsSync(unixPath(RECORD_FILE)), { timeout: 15_000 }).toBe(true);
    const [folder, ...args] = readFileSync(unixPath(RECORD_FILE), 'utf8').trimEnd().split('\n');
    expect(folder.toLowerCase()).toBe(SCRATCH.toLowerCase());
    expect(args).toEqual(['--first', 'two words']);
  });

  test('the entry menu offers to run as administrator, which starts the target through the elevation verb', async () => {
    rmSync(unixPath(RECORD_FILE), { force: true });
    const page = s.standin.view;
    await page.locator('.shortcut-tile', { hasText: 'Recorder One' }).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Run as administrator' }).click();
    await expect(page.locator('.toast')).toHaveText('Launched');
    await expect.poll(() => existsSync(unixPath(RECORD_FILE)), { timeout: 15_000 }).toBe(true);
    const [, ...args] = readFileSync(unixPath(RECORD_FILE), 'utf8').trimEnd().split('\n');
    expect(args).toEqual(['--first', 'two words']);
  });

  test('edit: a new name is stored', async () => {
    const page = s.standin.view;
    await page.locator('.shortcut-tile', { hasText: 'Recorder Two' }).click({ button: 'right' });
    await page.locator('.menu-item', { hasText: 'Edit' }).click();
    const form = page.locator('.modal-edit');
    await form.locator('input[name="name"]').fill('Second recorder');
    await form.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('.toast')).toHaveText('Saved');
    await expect.poll(() => readState().shortcuts[1].name).toBe('Second recorder');
  });

  test('the settings dialog switches the language and the tray menu follows', async ({}, info) => {
    expect(await tool('tray-menu')).toEqual({ labels: TRAY_EN });
    const page = s.standin.view;
    await page.locator('.title-btn.settings').click();
    const dialog = page.locator('.modal-settings');
    await dialog.locator('select[name="language"]').selectOption('de-DE');
    await shot(s, info, 'settings');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('.toast')).toHaveText('Einstellungen gespeichert');
    await expect.poll(() => readState().settings.language).toBe('de-DE');
    expect(await tool('tray-menu')).toEqual({ labels: TRAY_DE });
    await shot(s, info, 'german');
  });

  test('export asks where with the Save dialog and saves there, without a download bubble; Cancel saves nothing', async () => {
    const page = s.standin.view;
    const target = `${SCRATCH}\\exported.json`;
    await page.locator('.title-btn.settings').click();
    const settings = page.locator('.modal-settings');
    const exportButton = settings.locator('[data-action="export"]');

    await exportButton.click();
    await expect.poll(async () => (await tool('dialog')).open, { timeout: 15_000 }).toBe(true);
    const IDCANCEL = '2';
    await tool('dialog', IDCANCEL);
    await expect.poll(() => s.standin.downloads.length).toBe(1);
    expect(s.standin.downloads[0]).toMatchObject({ cancel: true });

    await exportButton.click();
    await expect.poll(async () => (await tool('dialog')).open, { timeout: 15_000 }).toBe(true);
    await tool('save-as', target);
    await expect.poll(() => s.standin.downloads.length).toBe(2);
    expect(s.standin.downloads[1]).toMatchObject({ cancel: false, handled: true, resultFilePath: target });
    await expect.poll(() => existsSync(unixPath(target))).toBe(true);
    expect(readFileSync(unixPath(target), 'utf8')).toContain('Recorder One');
    expect((await tool('dialog')).open).toBe(false);
    await page.keyboard.press('Escape');
    await expect(settings).toHaveCount(0);
  });

  test('docking moves the real window; leaving hides it; a file drag over the rest of it brings it back', async ({}, info) => {
    const page = s.standin.view;
    // Near the left edge: the snap check moves the window onto it and records the edge.
    let window = await tool('move', '6', '200');
    expect(window.rect.slice(0, 2)).toEqual([6, 200]);
    await expect.poll(() => readState().settings.dockPosition, { timeout: 10_000 }).toBe('left');
    await expect.poll(async () => (await mainWindow()).rect[0]).toBe(0);

    await page.locator('.shell').dispatchEvent('mouseleave');
    await expect.poll(async () => (await mainWindow()).rect[2]).toBeLessThanOrEqual(16);
    window = await mainWindow();
    expect(window.visible).toBe(true);
    expect(window.rect[1]).toBe(200);

    // What is left of the window is the page's right edge: files dragged there.
    const { width } = s.standin.view.viewportSize()!;
    const at = { x: width - 3, y: 300, paths: [`${SCRATCH}\\notes.txt`] };
    await s.standin.dragOver(at);
    await expect.poll(async () => (await mainWindow()).rect[0]).toBe(0);
    await s.standin.dragLeave(at);
    await expect(page.locator('.shell')).not.toHaveClass(/drag-over/);
    await shot(s, info, 'docked');

    // The page learnt that its window moved (its drop-down lists open in the right place).
    expect(s.standin.calls('NotifyParentWindowPositionChanged').length).toBeGreaterThan(0);
    // Pinned from here on, so the later flows keep the window in view.
    await page.locator('.title-btn.pin').click();
    await expect.poll(() => readState().settings.isPinned).toBe(true);
  });

  test('messages from any other document are refused and change nothing', async () => {
    const before = readFileSync(unixPath(STATE_FILE), 'utf8');
    const posted = s.standin.posted.length;
    const wipe = { id: 990, cmd: 'save_app_state', args: { state: { shortcuts: [], groups: [], settings: readState().settings } } };
    const sources = [
      'https://elsewhere.example/index.html',
      'https://velkaro.invalid.example/index.html',
      'http://velkaro.invalid/index.html',
      'https://velkaro.invalid@elsewhere.example/',
      'about:blank',
    ];
    for (const source of sources) {
      s.standin.foreignMessage(source, wipe);
      s.standin.foreignMessage(source, { event: 'drop' }, [linkPath('Recorder Two')]);
    }
    // A request from the page itself afterwards is answered: the others were seen and dropped.
    const answered = await s.standin.view.evaluate(
      () =>
        new Promise<unknown>((resolve) => {
          const webview = (window as any).chrome.webview;
          const listener = (e: MessageEvent) => {
            if ((e.data as any)?.id === 991) {
              webview.removeEventListener('message', listener);
              resolve(e.data);
            }
          };
          webview.addEventListener('message', listener);
          webview.postMessage({ id: 991, cmd: 'get_system_locale', args: {} });
        }),
    );
    expect(answered).toMatchObject({ id: 991, ok: true });
    const since = s.standin.posted.slice(posted).map((p) => JSON.parse(p.json ?? 'null'));
    expect(since.filter((m) => m?.id === 990 || m?.event === 'drag')).toEqual([]);
    expect(readFileSync(unixPath(STATE_FILE), 'utf8')).toBe(before);
    await expect(s.standin.view.locator('.modal-import')).toHaveCount(0);
  });

  test('navigation elsewhere and new windows do nothing; permission requests are denied', async () => {
    const page = s.standin.view;
    const before = s.standin.navigations.length;
    await page.evaluate(() => {
      location.href = 'https://elsewhere.example/';
    });
    await expect.poll(() => s.standin.navigations.length).toBe(before + 1);
    expect(s.standin.navigations.at(-1)).toMatchObject({ uri: 'https://elsewhere.example/', cancelled: true });
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://elsewhere.example/link';
      document.body.append(a);
      a.click();
      a.remove();
    });
    await expect.poll(() => s.standin.navigations.length).toBe(before + 2);
    expect(s.standin.navigations.at(-1)).toMatchObject({ uri: 'https://elsewhere.example/link', cancelled: true });

    await page.evaluate(() => window.open('https://elsewhere.example/popup'));
    await page.evaluate(() => window.open());
    await expect.poll(() => s.standin.popups.length).toBe(2);
    expect([...s.standin.popups].sort((a, b) => a.uri.localeCompare(b.uri))).toEqual([
      { uri: 'about:blank', handled: true, newWindow: false, closed: true },
      { uri: 'https://elsewhere.example/popup', handled: true, newWindow: false, closed: true },
    ]);
    expect(s.standin.leftPage).toEqual([]);
    expect(page.url()).toBe(`${ORIGIN}/index.html`);
    await expect(page.locator('.shortcut-tile')).toHaveCount(2);

    // Camera, geolocation, notifications, clipboard reading: all denied.
    for (const kind of [2, 3, 4, 6]) expect(await s.standin.permission(`${ORIGIN}/index.html`, kind), `kind ${kind}`).toBe(2);
  });

  for (const [kind, what] of [
    [1, 'a render process that exits'],
    [0, 'a browser process that exits'],
  ] as const) {
    test(`${what} brings the page back`, async ({}, info) => {
      const navigations = s.standin.navigations.length;
      const environments = s.relay.received.filter((m) => m.t === 'hello').length;
      await s.standin.processFailed(kind);
      await expect.poll(() => s.standin.navigations.length, { timeout: 20_000 }).toBeGreaterThan(navigations);
      await mainViewShown(s);
      await expect(s.standin.view.locator('.shortcut-tile')).toHaveCount(2);
      // The web process is reloaded; the browser process is made anew with its environment.
      expect(s.relay.received.filter((m) => m.t === 'hello').length).toBe(environments + (kind === 0 ? 1 : 0));
      await shot(s, info, `after-failure-${kind}`);
    });
  }

  test('a second failure before the page is back offers to retry, and retrying brings it back', async () => {
    const environments = s.relay.received.filter((m) => m.t === 'hello').length;
    const controllers = s.standin.controllers;
    await s.standin.processFailed(1);
    await s.standin.processFailed(1);
    await expect.poll(async () => (await tool('dialog')).open, { timeout: 15_000 }).toBe(true);
    const box = await tool('dialog');
    expect(box.title).toBe('Velkaro');
    expect(box.text).not.toBe('');
    expect(box.text).not.toContain('err.');
    const IDRETRY = '4';
    await tool('dialog', IDRETRY);
    await expect.poll(() => s.standin.controllers, { timeout: 20_000 }).toBe(controllers + 1);
    expect(s.relay.received.filter((m) => m.t === 'hello').length).toBe(environments + 1);
    await mainViewShown(s);
    await expect(s.standin.view.locator('.shortcut-tile')).toHaveCount(2);
    expect((await tool('dialog')).open).toBe(false);
  });

  test('typed letters reach the page\'s search without a click, after the hot key and after a second start', async () => {
    const page = s.standin.view;
    const search = page.locator('.search-field');
    const backWith = async (bringBack: () => Promise<void>, letters: string) => {
      await search.fill('');
      expect(await tool('tray-menu', '1')).toEqual({ labels: TRAY_DE });
      await expect.poll(async () => (await mainWindow()).visible).toBe(false);
      await bringBack();
      await expect.poll(async () => (await mainWindow()).visible).toBe(true);
      // The keys go where the system's keyboard focus is: the view's window.
      expect(await tool('type', letters)).toEqual({ focus: 'VelkaroWebView2StandinChild' });
      await expect(search).toHaveValue(letters);
    };
    const focusCalls = s.standin.calls('MoveFocus').length;
    await backWith(async () => {
      expect(await tool('hot-key')).toEqual({ ok: true });
    }, 'rec');
    await backWith(async () => {
      const second = Program.start(LOADER_PROGRAM, { VELKARO_WV2_STANDIN: s.relay.endpoint });
      expect(await second.exitWithin(30_000)).toBe(0);
    }, 'two');
    expect(s.standin.calls('MoveFocus').length).toBeGreaterThan(focusCalls);
    await search.fill('');
  });

  test('Exit from the tray menu ends the program with 0 and takes the icon away', async () => {
    const labels = await tool('tray-menu', '2');
    expect(labels).toEqual({ labels: TRAY_DE });
    expect(await s.program.exitWithin(20_000)).toBe(0);
    expect((await mainWindow()).error).toBe('no main window');
  });
});

test('the runtime found through the EdgeUpdate key of the installed runtime', async ({ browser }, info) => {
  freshUserData();
  await useInstalledRuntime();
  let session: Session | undefined;
  try {
    session = await startProgram(browser, RUNTIME_PROGRAM);
    const hello = await session.relay.waitFor((m) => m.t === 'hello', 30_000);
    expect(hello.entry).toBe('runtime');
    await mainViewShown(session);
    await expect(session.standin.view.locator('.empty')).toBeVisible();
    await expect.poll(() => existsSync(unixPath(STATE_FILE))).toBe(true);
    expect(await tool('tray-menu', '2')).toEqual({ labels: TRAY_EN });
    expect(await session.program.exitWithin(20_000)).toBe(0);
  } finally {
    await useNoInstalledRuntime();
    await stopProgram(session, info);
  }
});

test("an older runtime without files in messages: the program's own drop target still imports", async ({ browser }, info) => {
  freshUserData();
  await useNoInstalledRuntime();
  const link = linkPath('Old runtime');
  expect(await tool('link', link, RECORDER, '', SCRATCH, '', '0')).toEqual({ ok: true });
  let session: Session | undefined;
  try {
    session = await startProgram(browser, LOADER_PROGRAM, { VELKARO_WV2_STANDIN_LEGACY: '1' });
    const hello = await session.relay.waitFor((m) => m.t === 'hello', 30_000);
    expect(hello.legacy).toBe(true);
    await mainViewShown(session);
    const page = session.standin.view;
    expect(await page.evaluate(() => typeof (window as any).chrome.webview.postMessageWithAdditionalObjects)).toBe('undefined');

    // The system's drag loop over the runtime's child window, through whatever target is there now.
    await session.relay.waitFor((m) => m.t === 'event' && m.name === 'RuntimeDropTargetReleased');
    const form = page.locator('.modal-import');
    // A drop that comes while the program is still swapping the targets on a
    // loaded machine may find neither; a user would simply drop again.
    const running = session;
    await expect(async () => {
      running.standin.legacyDrop([link]);
      await expect(form.locator('input[name="name"]')).toHaveValue('Old runtime', { timeout: 8_000 });
    }).toPass({ timeout: 30_000 });
    expect(session.relay.received.filter((m) => m.t === 'event' && m.name === 'DropReachedRuntime')).toEqual([]);
    await form.getByRole('button', { name: 'Import' }).click();
    await expect(page.locator('.shortcut-tile .tile-name')).toHaveText(['Old runtime']);
    expect(await tool('tray-menu', '2')).toEqual({ labels: TRAY_EN });
    expect(await session.program.exitWithin(20_000)).toBe(0);
  } finally {
    await stopProgram(session, info);
  }
});

test('a runtime that never finishes starting: the window, its tray in the language of the state file, the tray menu, second starts, Alt+F4', async ({ browser }, info) => {
  freshUserData();
  await useNoInstalledRuntime();
  mkdirSync(unixPath(APP_DATA), { recursive: true });
  writeFileSync(unixPath(STATE_FILE), JSON.stringify({ shortcuts: [], groups: [], settings: { language: 'de-DE' } }));
  writeFileSync(unixPath(STALE_TEMPORARY), '{');
  const stalled = { VELKARO_WV2_STANDIN_STALL: '1' };
  let session: Session | undefined;
  try {
    session = await startProgram(browser, LOADER_PROGRAM, stalled);
    await session.relay.waitFor((m) => m.t === 'event' && m.name === 'EnvironmentStalled', 30_000);
    // The set-up step waits for nothing of the page.
    await expect.poll(async () => (await tool('tray')).present, { timeout: 20_000 }).toBe(true);
    expect((await mainWindow()).visible).toBe(true);
    await expect.poll(() => existsSync(unixPath(STALE_TEMPORARY))).toBe(false);
    expect(await tool('tray-menu')).toEqual({ labels: TRAY_DE });

    // Hide, Show, and a second start that brings the window back and ends with 0.
    expect(await tool('tray-menu', '1')).toEqual({ labels: TRAY_DE });
    await expect.poll(async () => (await mainWindow()).visible).toBe(false);
    expect(await tool('tray-menu', '0')).toEqual({ labels: TRAY_DE });
    await expect.poll(async () => (await mainWindow()).visible).toBe(true);
    expect(await tool('tray-menu', '1')).toEqual({ labels: TRAY_DE });
    await expect.poll(async () => (await mainWindow()).visible).toBe(false);
    const second = Program.start(LOADER_PROGRAM, { VELKARO_WV2_STANDIN: session.relay.endpoint, ...stalled });
    expect(await second.exitWithin(30_000)).toBe(0);
    await expect.poll(async () => (await mainWindow()).visible).toBe(true);
    expect(session.standin.controllers).toBe(0);

    // Exit in the tray menu ends it with 0.
    expect(await tool('tray-menu', '2')).toEqual({ labels: TRAY_DE });
    expect(await session.program.exitWithin(20_000)).toBe(0);
    await stopProgram(session, info);
    session = undefined;

    // Alt+F4 on the window ends it with 0 too.
    session = await startProgram(browser, LOADER_PROGRAM, stalled);
    await expect.poll(async () => (await tool('tray')).present, { timeout: 30_000 }).toBe(true);
    expect(await tool('close')).toEqual({ ok: true });
    expect(await session.program.exitWithin(20_000)).toBe(0);
  } finally {
    await stopProgram(session, info);
  }
});

test("apps added from the Start menu: the user's Programs folder read through the shell, three links into a group with their icons, one save, the menu untouched", async ({ browser }, info) => {
  freshUserData();
  await useNoInstalledRuntime();
  const menu = `${USER_HOME}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velkaro flow`;
  rmSync(unixPath(menu), { recursive: true, force: true });
  mkdirSync(unixPath(`${menu}\\Tools\\More`), { recursive: true });
  const apps = [
    { name: 'Recorder Alpha', path: `${menu}\\Recorder Alpha.lnk`, args: '--alpha', icon: 'C:\\windows\\system32\\shell32.dll', index: '3' },
    { name: 'Recorder Beta', path: `${menu}\\Tools\\Recorder Beta.lnk`, args: '--beta "two words"', icon: '', index: '0' },
    { name: 'Recorder Gamma', path: `${menu}\\Tools\\More\\Recorder Gamma.lnk`, args: '', icon: '', index: '0' },
  ];
  for (const app of apps) {
    expect(await tool('link', app.path, RECORDER, app.args, SCRATCH, app.icon, app.index)).toEqual({ ok: true });
  }
  mkdirSync(unixPath(APP_DATA), { recursive: true });
  writeFileSync(unixPath(STATE_FILE), JSON.stringify({
    shortcuts: [],
    groups: [{ id: 'g-tools', name: 'Tools', sortOrder: 30, createdAt: 't', updatedAt: 't' }],
    settings: {
      autoDeleteDesktopShortcut: true, autoHideWhenDocked: true, alwaysOnTop: false, launchAtStartup: false,
      hideAfterLaunch: false, showGroupBar: true, dockPosition: 'none', isPinned: false,
      windowWidth: 420, windowHeight: 640, language: 'en-US',
    },
  }));
  let session: Session | undefined;
  try {
    session = await startProgram(browser, LOADER_PROGRAM);
    await mainViewShown(session);
    const page = session.standin.view;
    await page.locator('.toolbar-start-menu').click();
    const picker = page.locator('.modal-picker');
    // Wine's own menu entries are there too: the search narrows the list to ours.
    await picker.getByRole('searchbox', { name: 'Search apps' }).fill('recorder');
    // Equal matches keep the order the host listed them in, which is not the names' order.
    await expect
      .poll(async () => (await picker.locator('.picker-name').allTextContents()).sort(), { timeout: 20_000 })
      .toEqual(apps.map((a) => a.name).sort());
    await expect(picker.locator('.picker-icon img')).toHaveCount(3, { timeout: 20_000 });
    await shot(session, info, 'start-menu-picker');
    for (const app of apps) await picker.getByRole('checkbox', { name: app.name, exact: true }).check();
    await picker.locator('select[name="groupId"]').selectOption('g-tools');
    await picker.getByRole('button', { name: 'Add' }).click();
    await expect(picker).toHaveCount(0);
    await expect(page.locator('.toast')).toHaveText('Added: 3');

    const stored = readState().shortcuts;
    expect(stored.map((e: any) => [e.name, e.groupId, e.originalShortcutPath, e.targetPath.toLowerCase(), e.arguments])).toEqual(
      apps.map((a) => [a.name, 'g-tools', a.path, RECORDER.toLowerCase(), a.args]),
    );
    for (const entry of stored) expect(isPng(entry.iconDataUrl), entry.name).toBe(true);
    for (const app of apps) expect(existsSync(unixPath(app.path)), app.path).toBe(true);

    // An app added so starts as its link would.
    rmSync(unixPath(RECORD_FILE), { force: true });
    await page.locator('.group-tab', { hasText: 'Tools' }).click();
    await page.locator('.shortcut-tile', { hasText: 'Recorder Beta' }).click();
    await expect.poll(() => existsSync(unixPath(RECORD_FILE)), { timeout: 15_000 }).toBe(true);
    const [, ...args] = readFileSync(unixPath(RECORD_FILE), 'utf8').trimEnd().split('\n');
    expect(args).toEqual(['--beta', 'two words']);
  } finally {
    await stopProgram(session, info);
    rmSync(unixPath(menu), { recursive: true, force: true });
  }
});
