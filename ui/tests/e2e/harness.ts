// End-to-end harness: the production bundle in Chromium, its WebView2-style host object
// relayed over stdio to a velkaro-headless process, which runs the real host core with a
// simulated shell. Every test gets a fresh data folder and a fresh host.
import { test as base, expect, type Page } from '@playwright/test';
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export { expect };

const UI_DIR = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const REPO_DIR = resolve(UI_DIR, '..');
export const BUNDLE = join(UI_DIR, 'dist/index.html');
export const FIXTURES = resolve(REPO_DIR, process.env.VELKARO_FIXTURES ?? 'tests/data');

export const CSP =
  "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src data:; connect-src 'none'; frame-src 'none'";

/** Harness requests use ids far above the page's own. */
const HARNESS_IDS = 1_000_000_000;

function headlessPath(): string {
  const p = process.env.VELKARO_HEADLESS ?? 'build/linux/host/velkaro-headless';
  return resolve(REPO_DIR, p);
}

export interface LaunchOptions {
  /** Written as velkaro.json before the host starts: an object or raw text. */
  state?: unknown;
  /** The host's language environment (LANG), e.g. "de_DE.UTF-8". */
  lang?: string;
  viewport?: { width: number; height: number };
  /** 2 for a display at 200 %. */
  deviceScaleFactor?: number;
  /** Browser languages (navigator.languages). */
  browserLocale?: string;
  /** Wait until the start-up has reached its last step (always-on-top asked for), after which the view listens for keys and host events. */
  waitForStart?: boolean;
  /** A folder searched first for the programs the host starts (stand-ins that record their arguments). */
  pathFirst?: string;
  /**
   * Start menu folders made for the test, each a map from a path inside it to its content: a
   * fixture's name under FIXTURES or a text. Without it the host sees no Start menu at all.
   */
  startMenu?: Record<string, StartMenuItem>[];
  /**
   * The data folder of an earlier launch in the same test, for a restart on the same library
   * (end that launch with stop() first); its own launch removes it at the end.
   */
  dataDir?: string;
  /**
   * URL schemes the desktop has a handler for, each to the handler's name, in a desktop of the
   * test's own (XDG_DATA_HOME and XDG_CONFIG_HOME). Opening goes through xdg-open, which
   * `pathFirst` can stand in for.
   */
  schemeHandlers?: Record<string, string>;
}

export type StartMenuItem = { fixture: string } | { text: string };

export interface Request {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

export class HostProcess {
  private nextId = HARNESS_IDS;
  private readonly waiting = new Map<number, (m: Record<string, unknown>) => void>();
  readonly requests: Request[] = [];
  readonly events: Record<string, unknown>[] = [];
  exited = false;

  constructor(
    readonly child: ChildProcessWithoutNullStreams,
    private readonly deliver: (message: unknown) => void,
  ) {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => this.receive(line));
    child.on('exit', () => {
      this.exited = true;
    });
  }

  private receive(line: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof message.id === 'number' && message.id >= HARNESS_IDS) {
      this.waiting.get(message.id)?.(message);
      this.waiting.delete(message.id);
      return;
    }
    if (typeof message.event === 'string') this.events.push(message);
    this.deliver(message);
  }

  /** A page request, recorded and passed to the host unchanged. */
  fromPage(text: string): void {
    try {
      this.requests.push(JSON.parse(text));
    } catch {
      // Passed on anyway; the host answers what it can.
    }
    if (!this.exited) this.child.stdin.write(text.replace(/\n/g, ' ') + '\n');
  }

  /** A test control or command sent by the harness itself. */
  async call<T = unknown>(cmd: string, args: object = {}): Promise<T> {
    const id = this.nextId++;
    const answer = await new Promise<Record<string, unknown>>((resolveAnswer, reject) => {
      if (this.exited) return reject(new Error('host has exited'));
      this.waiting.set(id, resolveAnswer);
      this.child.stdin.write(JSON.stringify({ id, cmd, args }) + '\n');
    });
    if (answer.ok !== true) throw new Error(String(answer.error));
    return answer.value as T;
  }

  sent(cmd: string): Request[] {
    return this.requests.filter((r) => r.cmd === cmd);
  }
}

export interface App {
  page: Page;
  host: HostProcess;
  dataDir: string;
  desktop: string;
  /** The Start menu folders made from LaunchOptions.startMenu, in order. */
  startMenu: string[];
  /**
   * Answers for the app's own dialogs, used in order: a text for a prompt, true or false for a
   * question, a label for a list, true (open once) or 'always' for a link; null or nothing
   * left cancels. Set `manualDialogs` to answer
   * them by keyboard or pointer in the test instead.
   */
  answers: (string | boolean | null)[];
  manualDialogs: boolean;
  dialogs: { type: string; message: string; defaultValue: string; choices: string[] }[];
  /** The next answer of the headless host's file chooser: a path, or null for a cancel. */
  chooseFile(answer: string | null): Promise<void>;
  pageErrors: string[];
  stateFile(): string;
  readState(): any;
  drag(kind: 'over' | 'leave' | 'drop', paths?: string[]): Promise<void>;
  shot(name: string): Promise<void>;
  toast(): Promise<string>;
  /** Ends the host and closes the page, as quitting does; the data folder stays. */
  stop(): Promise<void>;
}

interface Fixtures {
  launch: (options?: LaunchOptions) => Promise<App>;
}

interface WorkerFixtures {
  bundleUrl: string;
}

export const test = base.extend<Fixtures, WorkerFixtures>({
  bundleUrl: [
    async ({}, use) => {
      // The bundle is served the way the shells serve it: one document under a strict CSP.
      const html = readFileSync(BUNDLE);
      const server: Server = createServer((req, res) => {
        if (req.url === '/' || req.url === '/index.html') {
          res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'content-security-policy': CSP });
          res.end(html);
        } else {
          res.writeHead(404);
          res.end();
        }
      });
      await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      await use(`http://127.0.0.1:${port}/`);
      await new Promise<void>((r) => server.close(() => r()));
    },
    { scope: 'worker' },
  ],

  launch: async ({ browser, bundleUrl }, use, testInfo) => {
    const cleanups: (() => Promise<void> | void)[] = [];
    await use(async (options: LaunchOptions = {}) => {
      const root = mkdtempSync(join(tmpdir(), 'velkaro-e2e-'));
      const dataDir = options.dataDir ?? join(root, 'data');
      const desktop = join(root, 'Desktop');
      if (!options.dataDir) mkdirSync(dataDir);
      mkdirSync(desktop);
      if (options.state !== undefined) {
        const text = typeof options.state === 'string' ? options.state : JSON.stringify(options.state, null, 2);
        writeFileSync(join(dataDir, 'velkaro.json'), text);
      }
      const context = await browser.newContext({
        viewport: options.viewport ?? { width: 420, height: 640 },
        deviceScaleFactor: options.deviceScaleFactor ?? Number(process.env.VELKARO_SHOT_SCALE ?? 1),
        locale: options.browserLocale ?? 'en-US',
        acceptDownloads: true,
      });
      const page = await context.newPage();
      const env: NodeJS.ProcessEnv = { ...process.env, LANG: options.lang ?? 'en_US.UTF-8' };
      if (options.pathFirst) env.PATH = `${options.pathFirst}:${env.PATH ?? ''}`;
      const startMenu = (options.startMenu ?? []).map((items, i) => fillFolder(join(root, `StartMenu${i + 1}`), items));
      // Always named, empty for none: unset, the host would list this machine's own apps.
      env.VELKARO_START_MENU = startMenu.join(':');
      if (options.schemeHandlers) {
        const handlers = Object.entries(options.schemeHandlers);
        fillFolder(join(root, 'xdg-data', 'applications'), Object.fromEntries(handlers.map(([scheme, name]) => [
          `${scheme}-handler.desktop`,
          { text: `[Desktop Entry]\nType=Application\nName=${name}\nExec=/bin/true %u\nMimeType=x-scheme-handler/${scheme};\n` },
        ])));
        // Made the handler as a launcher's installer makes itself one.
        fillFolder(join(root, 'xdg-config'), {
          'mimeapps.list': {
            text: `[Default Applications]\n${handlers.map(([scheme]) => `x-scheme-handler/${scheme}=${scheme}-handler.desktop\n`).join('')}`,
          },
        });
        env.XDG_DATA_HOME = join(root, 'xdg-data');
        env.XDG_CONFIG_HOME = join(root, 'xdg-config');
      }
      delete env.LC_ALL;
      delete env.LC_MESSAGES;
      const child = spawn(headlessPath(), [dataDir], { env, stdio: ['pipe', 'pipe', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (d) => (stderr += d));
      const host = new HostProcess(child, (message) => {
        page.evaluate((m) => (window as any).__velkaroDeliver?.(m), message).catch(() => undefined);
      });
      const app: App = {
        page,
        host,
        dataDir,
        desktop,
        startMenu,
        answers: [],
        manualDialogs: false,
        dialogs: [],
        pageErrors: [],
        stateFile: () => join(dataDir, 'velkaro.json'),
        readState: () => JSON.parse(readFileSync(join(dataDir, 'velkaro.json'), 'utf8')),
        async drag(kind, paths = []) {
          await host.call('sim.drag', { kind, paths });
        },
        async shot(name) {
          const dir = process.env.VELKARO_SHOTS;
          if (dir) await page.screenshot({ path: join(dir, `${name}.png`) });
        },
        async toast() {
          return (await page.locator('.toast').textContent()) ?? '';
        },
        async chooseFile(answer) {
          await host.call('sim.file_chooser', { answer });
        },
        async stop() {
          await context.close().catch(() => undefined);
          if (host.exited) return;
          const ended = new Promise((r) => child.once('exit', r));
          child.kill();
          await ended;
        },
      };
      // The web view's own boxes must never show: any that does fails the test.
      page.on('dialog', async (dialog) => {
        app.pageErrors.push(`browser dialog: ${dialog.message()}`);
        await dialog.dismiss();
      });
      await page.exposeBinding('__velkaroDialog', (_source, seen: App['dialogs'][number]) => {
        app.dialogs.push(seen);
        if (app.manualDialogs) return { skip: true };
        return { answer: app.answers.length ? app.answers.shift() : null };
      });
      page.on('pageerror', (e) => app.pageErrors.push(String(e)));
      page.on('console', (m) => {
        if (m.type() === 'error') app.pageErrors.push(m.text());
      });
      await page.exposeBinding('__velkaroSend', (_source, text: string) => host.fromPage(text));
      await page.addInitScript(() => {
        // Answers the app's dialogs as a user would, through their own controls.
        const answered = new WeakSet<Element>();
        new MutationObserver(() => {
          const dialog = document.querySelector('.app-dialog');
          if (!dialog || answered.has(dialog)) return;
          answered.add(dialog);
          const type = ['prompt', 'confirm', 'choose', 'inform', 'consent'].find((k) => dialog.classList.contains(`dialog-${k}`)) ?? '';
          const input = dialog.querySelector<HTMLInputElement>('input[name="answer"]');
          const choices = Array.from(dialog.querySelectorAll('.choice-label, .check-row span'), (e) => e.textContent ?? '');
          const seen = { type, message: dialog.querySelector('.dialog-message')?.textContent ?? '', defaultValue: input?.value ?? '', choices };
          (window as any).__velkaroDialog(seen).then((reply: { skip?: boolean; answer?: string | boolean | null }) => {
            if (reply.skip || !dialog.isConnected) return;
            const press = (which: string) => dialog.querySelector<HTMLElement>(`[data-answer="${which}"]`)?.click();
            const answer = reply.answer;
            if (type === 'inform') press('ok');
            else if (answer === null || answer === false || answer === undefined) press('cancel');
            else if (type === 'consent') {
              // true opens once, 'always' ticks "Always allow" first.
              const always = dialog.querySelector<HTMLInputElement>('input[name="always"]');
              if (always && answer === 'always') always.click();
              press('ok');
            }
            else if (answer === true) press('ok');
            else if (type === 'choose') {
              const pick = Array.from(dialog.querySelectorAll<HTMLElement>('.choice')).find(
                (e) => e.querySelector('.choice-label')?.textContent === answer,
              );
              if (pick) pick.click();
              else press('cancel');
            } else if (input) {
              input.value = answer;
              input.dispatchEvent(new Event('input', { bubbles: true }));
              press('ok');
            }
          });
        }).observe(document, { childList: true, subtree: true });
        const listeners: ((e: { data: unknown }) => void)[] = [];
        (window as any).__velkaroDeliver = (message: unknown) => {
          for (const listener of listeners) listener({ data: message });
        };
        (window as any).chrome = (window as any).chrome ?? {};
        (window as any).chrome.webview = {
          postMessage: (message: unknown) => (window as any).__velkaroSend(JSON.stringify(message)),
          addEventListener: (type: string, listener: (e: { data: unknown }) => void) => {
            if (type === 'message') listeners.push(listener);
          },
          removeEventListener: () => undefined,
        };
      });
      cleanups.push(async () => {
        await context.close().catch(() => undefined);
        if (!host.exited) child.kill();
        rmSync(root, { recursive: true, force: true });
        if (stderr.trim()) await testInfo.attach('host-stderr', { body: stderr });
      });
      await page.goto(bundleUrl);
      if (options.waitForStart !== false) {
        await expect.poll(() => host.sent('set_window_always_on_top').length).toBeGreaterThan(0);
      }
      return app;
    });
    for (const cleanup of cleanups.reverse()) await cleanup();
  },
});

export function copyFixture(app: App, relative: string, name?: string): string {
  const source = join(FIXTURES, relative);
  const target = join(app.desktop, name ?? relative.split('/').pop()!);
  writeFileSync(target, readFileSync(source));
  return target;
}

/** Makes the folder with the given files, nested folders included; answers its path. */
function fillFolder(folder: string, items: Record<string, StartMenuItem>): string {
  for (const [relative, item] of Object.entries(items)) {
    const target = join(folder, relative);
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, 'fixture' in item ? readFileSync(join(FIXTURES, item.fixture)) : item.text);
  }
  mkdirSync(folder, { recursive: true });
  return folder;
}

export function exists(path: string): boolean {
  return existsSync(path);
}

/** A complete stored state, as the host writes it, with the given entries and groups. */
export function storedState(over: { shortcuts?: any[]; groups?: any[]; settings?: Record<string, unknown> } = {}) {
  return {
    shortcuts: over.shortcuts ?? [],
    groups: over.groups ?? [
      { id: 'group-common', name: 'Favorites', sortOrder: 10, createdAt: 't', updatedAt: 't' },
      { id: 'group-ungrouped', name: 'Ungrouped', sortOrder: 20, createdAt: 't', updatedAt: 't' },
    ],
    settings: {
      autoDeleteDesktopShortcut: true,
      autoHideWhenDocked: true,
      alwaysOnTop: false,
      launchAtStartup: false,
      hideAfterLaunch: false,
      showGroupBar: true,
      dockPosition: 'none',
      isPinned: false,
      windowWidth: 420,
      windowHeight: 640,
      language: 'system',
      ...(over.settings ?? {}),
    },
  };
}

let serial = 0;
export function storedEntry(over: Record<string, unknown> = {}) {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, '0')}`,
    name: `Entry ${serial}`,
    originalShortcutPath: `/desktop/Entry ${serial}.lnk`,
    targetPath: `/apps/entry${serial}`,
    arguments: '',
    workingDirectory: '',
    iconPath: '',
    iconIndex: 0,
    iconDataUrl: '',
    groupId: 'group-ungrouped',
    isFavorite: false,
    sortOrder: 10 * serial,
    remark: '',
    description: '',
    hotkey: '',
    showCommand: 'normal',
    createdAt: '2024-01-01T00:00:00.000Z',
    updatedAt: '2024-01-01T00:00:00.000Z',
    ...over,
  };
}
