// The browser behind the stand-in runtime: Chromium does what the WebView2 runtime
// would, and asks the program (through the relay) wherever the runtime asks it.
//   - the page gets window.chrome.webview (messages both ways, files with a message);
//   - the program's document-created scripts run in every new document;
//   - every top-level navigation, the program's own and the page's, raises
//     navigationStarting first and is dropped when the program cancels it;
//   - requests under a filter the program registered are answered with what the
//     program answers: status, reason and its own headers (so its CSP is in force);
//   - a popup raises newWindowRequested and is closed when handled without a window;
//   - a download asks the program (downloadStarting) and is saved where it says, or not at all;
//   - the controller's bounds become the page's viewport;
//   - keys typed into the view's window (it has the focus only after MoveFocus)
//     are typed into the page; keys typed into any other window never reach it.
import type { Browser, BrowserContext, Download, Page, Route } from '@playwright/test';
import { Relay, type Message } from './relay';

/** What the page runs before anything else: the runtime's host object. */
function installHostObject(legacy: boolean): void {
  const w = window as any;
  if (w.chrome?.webview) return;
  const events = new EventTarget();
  const paths = new Map<File, string>();
  const byKey = new Map<string, string>();
  const key = (f: File) => `${f.name}\u0000${f.size}\u0000${f.lastModified}`;
  const send = (json: string, files?: string[]) => w.__velkaroStandinPost(json, files);
  const webview: Record<string, unknown> = {
    postMessage(message: unknown) {
      send(JSON.stringify(message));
    },
    postMessageWithAdditionalObjects(message: unknown, objects: ArrayLike<unknown>) {
      const list = Array.from(objects ?? []);
      for (const item of list) {
        if (!(item instanceof File)) throw new TypeError('only File objects can go with a message');
      }
      send(
        JSON.stringify(message),
        list.map((f) => paths.get(f as File) ?? byKey.get(key(f as File)) ?? ''),
      );
    },
    addEventListener: (type: string, listener: any, options?: any) => events.addEventListener(type, listener, options),
    removeEventListener: (type: string, listener: any, options?: any) =>
      events.removeEventListener(type, listener, options),
  };
  // A runtime from before files could go with a message.
  if (legacy) delete webview.postMessageWithAdditionalObjects;
  w.chrome = w.chrome ?? {};
  Object.defineProperty(w.chrome, 'webview', { value: webview, enumerable: true });
  // The harness's own entry points; not part of the runtime.
  Object.defineProperty(w, '__velkaroStandin', {
    value: {
      deliver(data: unknown) {
        events.dispatchEvent(new MessageEvent('message', { data }));
      },
      /** Files as a drop from the desktop brings them, each known by its Windows path. */
      files(windowsPaths: string[]): File[] {
        return windowsPaths.map((path, i) => {
          const name = path.split(/[\\/]/).pop() ?? path;
          const file = new File([new Uint8Array(0)], name, { lastModified: Date.now() * 100 + i });
          paths.set(file, path);
          byKey.set(key(file), path);
          return file;
        });
      },
    },
  });
}

export interface DragAt {
  x: number;
  y: number;
  paths: string[];
}

/** A web resource response of the program. */
export interface Served {
  uri: string;
  status: number;
  reason: string;
  headers: Record<string, string>;
}

export interface Navigation {
  uri: string;
  userInitiated: boolean;
  cancelled: boolean;
}

export interface PopupRecord {
  uri: string;
  handled: boolean;
  newWindow: boolean;
  closed: boolean;
}

export class StandinBrowser {
  context!: BrowserContext;
  page: Page | undefined;
  readonly settings = new Map<string, unknown>();
  readonly controllerCalls: Message[] = [];
  readonly filters: { uri: string; context: number }[] = [];
  readonly navigations: Navigation[] = [];
  readonly served: Served[] = [];
  readonly popups: PopupRecord[] = [];
  /** Text and JSON the program posted to the page. */
  readonly posted: { json?: string; string?: string }[] = [];
  /** Page-initiated navigations that went somewhere other than the program's page. */
  readonly leftPage: string[] = [];
  readonly pageErrors: string[] = [];
  /** Keys that reached the view's window (only those reach the page). */
  readonly typed: string[] = [];
  /** Controllers the program made (each one a new view). */
  controllers = 0;
  /** The runtime is one from before files could go with a message. */
  legacy = false;
  /** Called as the view asks the program for one of its resources, before the program answers. */
  onRequest: ((uri: string) => void) | undefined;
  private scripts: string[] = [];
  private programNavigation: string | undefined;
  private crashed = false;
  private opening = false;
  private bounds: number[] | undefined;
  private readonly popupDecisions: PopupRecord[] = [];

  /** Where the page's downloads start out, as the runtime would put them (a Windows path). */
  downloadsFolder = 'C:\\users\\velkaro\\Downloads';
  /** How a Windows path the program chose is reached from here; downloads are saved there. */
  localPath: (windowsPath: string) => string = (p) => p;
  /** Downloads and what the program decided for each. */
  readonly downloads: { name: string; cancel: boolean; handled: boolean; resultFilePath: string }[] = [];

  constructor(
    private readonly browser: Browser,
    readonly relay: Relay,
    private readonly viewport = { width: 420, height: 640 },
  ) {}

  async start(): Promise<void> {
    this.context = await this.browser.newContext({ viewport: this.viewport, locale: 'en-US' });
    await this.context.exposeBinding('__velkaroStandinPost', (source, json: string, files?: string[]) => {
      const message: Record<string, unknown> = { source: source.frame.url(), json };
      if (Array.isArray(files)) message.files = files;
      this.relay.notify('webMessage', message);
    });
    // The view's own requests are routed on its page; what is left comes from popups,
    // which load nothing (their first address is kept for newWindowRequested).
    await this.context.route('**/*', async (route) => {
      this.popupDecisions.push(await this.askNewWindow(route.request().url()));
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<title>popup</title>' });
    });
    this.context.on('page', (page) => {
      if (!this.opening && page !== this.page) void this.popup(page);
    });
    this.relay.onMessage((m) => this.handle(m));
  }

  async close(): Promise<void> {
    await this.context?.close().catch(() => undefined);
  }

  // ---- the DLL's notifications --------------------------------------------------------

  private async handle(m: Message): Promise<void> {
    switch (m.t) {
      case 'hello':
        this.legacy = m.legacy === true;
        break;
      case 'controller':
        await this.newPage();
        this.controllers += 1;
        break;
      case 'setting':
        this.settings.set(String(m.name), m.value);
        break;
      case 'controllerCall':
        this.controllerCalls.push(m);
        if (m.name === 'put_Bounds' && Array.isArray(m.bounds)) await this.resize(m.bounds as number[]);
        if (m.name === 'Close') await this.page?.close().catch(() => undefined);
        break;
      case 'filter':
        this.filters.push({ uri: String(m.uri), context: Number(m.context) });
        break;
      case 'addScript':
        this.scripts.push(String(m.script));
        await this.page?.addInitScript({ content: String(m.script) });
        break;
      case 'navigate':
        this.load(String(m.uri));
        break;
      case 'reload':
        await this.reload();
        break;
      case 'key':
        // Typed into the view's window while it had the keyboard focus.
        this.typed.push(String(m.text));
        await this.page?.keyboard.type(String(m.text)).catch(() => undefined);
        break;
      case 'postMessage':
        this.posted.push(typeof m.json === 'string' ? { json: m.json } : { string: String(m.string) });
        await this.deliver(m);
        break;
      default:
        break;
    }
  }

  private async newPage(): Promise<void> {
    if (this.page && !this.page.isClosed()) await this.page.close().catch(() => undefined);
    this.scripts = [];
    this.crashed = false;
    this.opening = true;
    const page = await this.context.newPage().finally(() => {
      this.opening = false;
    });
    page.on('pageerror', (e) => this.pageErrors.push(String(e)));
    page.on('console', (msg) => {
      if (msg.type() === 'error') this.pageErrors.push(msg.text());
    });
    page.on('crash', () => {
      this.crashed = true;
    });
    page.on('load', () => this.relay.notify('navigationCompleted', { success: true }));
    page.on('download', (download) => void this.download(download));
    await page.addInitScript(installHostObject, this.legacy);
    await page.route('**/*', (route) => this.route(route, page));
    this.page = page;
  }

  private async resize(bounds: number[]): Promise<void> {
    this.bounds = bounds;
    const [l, t, r, b] = bounds;
    const width = Math.max(1, Math.min(4096, r - l));
    const height = Math.max(1, Math.min(4096, b - t));
    if (this.page && !this.page.isClosed()) await this.page.setViewportSize({ width, height }).catch(() => undefined);
  }

  private load(uri: string): void {
    const page = this.page;
    if (!page) return;
    this.programNavigation = uri;
    page.goto(uri, { waitUntil: 'commit' }).catch(() => undefined);
  }

  private async reload(): Promise<void> {
    if (!this.page) return;
    const uri = this.page.url();
    if (this.crashed) {
      // The view's renderer died: the same view with a new renderer, its scripts kept.
      const scripts = this.scripts;
      await this.newPage();
      for (const script of scripts) {
        this.scripts.push(script);
        await this.page!.addInitScript({ content: script });
      }
      if (this.bounds) await this.resize(this.bounds);
    }
    const page = this.page!;
    this.programNavigation = uri;
    page.goto(uri, { waitUntil: 'commit' }).catch(() => undefined);
  }

  private async deliver(m: Message): Promise<void> {
    const page = this.page;
    if (!page || page.isClosed()) return;
    let data: unknown;
    if (typeof m.json === 'string') {
      try {
        data = JSON.parse(m.json);
      } catch {
        this.pageErrors.push(`the program posted text that is not JSON: ${m.json}`);
        return;
      }
    } else {
      data = String(m.string);
    }
    // A document that is going away takes the message with it, as in the runtime.
    await page.evaluate((d) => (window as any).__velkaroStandin?.deliver(d), data).catch(() => undefined);
  }

  // ---- requests of the page --------------------------------------------------------------

  private filtered(uri: string): boolean {
    return this.filters.some((f) => {
      const pattern = f.uri.replace(/[.+?^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*');
      return new RegExp(`^${pattern}$`).test(uri);
    });
  }

  private async route(route: Route, page: Page): Promise<void> {
    const request = route.request();
    const uri = request.url();
    if (page !== this.page) return route.abort('aborted');
    if (request.isNavigationRequest() && request.frame() === page.mainFrame()) {
      const programs = this.programNavigation === uri;
      this.programNavigation = undefined;
      let cancel = false;
      try {
        const reply = await this.relay.request('navigationStarting', { uri, userInitiated: !programs });
        cancel = reply.cancel === true;
      } catch {
        cancel = true;
      }
      this.navigations.push({ uri, userInitiated: !programs, cancelled: cancel });
      if (cancel) return route.abort('aborted');
      if (!this.filtered(uri)) {
        // There is no network here: record that the view would have left the program's page.
        this.leftPage.push(uri);
        return route.fulfill({ status: 200, contentType: 'text/html', body: '<title>elsewhere</title>elsewhere' });
      }
    }
    if (!this.filtered(uri)) return route.abort('blockedbyclient');
    let reply: Message;
    this.onRequest?.(uri);
    try {
      reply = await this.relay.request('webResourceRequested', { uri, method: request.method() });
    } catch {
      return route.abort('failed');
    }
    const response = reply.response as
      | { status: number; reason: string; headers: string; body: string }
      | null
      | undefined;
    if (!response) return route.abort('failed');
    const headers: Record<string, string> = {};
    for (const line of String(response.headers ?? '').split(/\r?\n/)) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    this.served.push({ uri, status: response.status, reason: response.reason, headers });
    await route.fulfill({
      status: response.status,
      headers,
      body: Buffer.from(String(response.body ?? ''), 'base64'),
    });
  }

  /** A download asks the program first (DownloadStarting) and goes where it says, or nowhere. */
  private async download(download: Download): Promise<void> {
    const name = download.suggestedFilename();
    let record = { name, cancel: true, handled: false, resultFilePath: '' };
    try {
      const reply = await this.relay.request('downloadStarting', {
        uri: download.url(),
        resultFilePath: `${this.downloadsFolder}\\${name}`,
      });
      record = { name, cancel: reply.cancel === true, handled: reply.handled === true, resultFilePath: String(reply.resultFilePath ?? '') };
    } catch {
      // No answer: the runtime would go on with its own place; nothing to record here.
    }
    if (record.cancel) await download.cancel().catch(() => undefined);
    else await download.saveAs(this.localPath(record.resultFilePath)).catch(() => undefined);
    this.downloads.push(record);
  }

  private async askNewWindow(uri: string): Promise<PopupRecord> {
    const record: PopupRecord = { uri, handled: false, newWindow: false, closed: false };
    try {
      const reply = await this.relay.request('newWindowRequested', { uri, userInitiated: true });
      record.handled = reply.handled === true;
      record.newWindow = reply.newWindow === true;
    } catch {
      // No answer: the runtime opens its own window, and so does this.
    }
    return record;
  }

  private async popup(page: Page): Promise<void> {
    // A popup with an address was asked about at its first request (it shows up here
    // once that answer has loaded); one without (about:blank) is asked about now.
    const uri = page.url();
    let record: PopupRecord | undefined;
    if (/^https?:/.test(uri)) {
      const until = Date.now() + 2000;
      while (!record && Date.now() < until) {
        const at = this.popupDecisions.findIndex((d) => d.uri === uri);
        if (at >= 0) [record] = this.popupDecisions.splice(at, 1);
        else await new Promise((r) => setTimeout(r, 20));
      }
    }
    record ??= await this.askNewWindow(uri || 'about:blank');
    if (record.handled && !record.newWindow) {
      await page.close().catch(() => undefined);
      record.closed = true;
    }
    this.popups.push(record);
  }

  // ---- test operations ---------------------------------------------------------------------

  get view(): Page {
    if (!this.page || this.page.isClosed()) throw new Error('the program has no page');
    return this.page;
  }

  /** Files from the desktop dragged onto the page at a point, and dropped there. */
  async drop(at: DragAt): Promise<void> {
    await this.drag(['dragenter', 'dragover', 'drop'], at);
  }

  /** Files dragged onto the page and held there. */
  async dragOver(at: DragAt): Promise<void> {
    await this.drag(['dragenter', 'dragover'], at);
  }

  /** The drag leaves the page without a drop. */
  async dragLeave(at: DragAt): Promise<void> {
    await this.drag(['dragleave'], at);
  }

  private async drag(kinds: string[], at: DragAt): Promise<void> {
    await this.view.evaluate(
      ({ kinds, x, y, paths }) => {
        const transfer = new DataTransfer();
        for (const file of (window as any).__velkaroStandin.files(paths)) transfer.items.add(file);
        const target = document.elementFromPoint(x, y) ?? document.documentElement;
        for (const type of kinds) {
          target.dispatchEvent(
            new DragEvent(type, { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: transfer }),
          );
        }
      },
      { kinds, ...at },
    );
  }

  /**
   * Files dropped on an older runtime's own window: the stand-in drags them over its
   * child window and drops them through whatever drop target is registered there.
   */
  legacyDrop(paths: string[]): void {
    this.relay.notify('simulateDrop', { files: paths });
  }

  /** A message as if posted by a document of another origin. */
  foreignMessage(source: string, message: unknown, files?: string[]): void {
    const fields: Record<string, unknown> = { source, json: JSON.stringify(message) };
    if (files) fields.files = files;
    this.relay.notify('webMessage', fields);
  }

  /**
   * A web process failure. A render process that exits takes the document with it
   * (the renderer is crashed for real); then the program hears of it.
   */
  async processFailed(kind: number): Promise<void> {
    if (kind === 1 && this.page && !this.page.isClosed() && !this.crashed) {
      const session = await this.context.newCDPSession(this.page);
      // The answer never comes: the renderer that would send it is gone.
      void session.send('Page.crash').catch(() => undefined);
      const until = Date.now() + 5000;
      while (!this.crashed && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
    }
    this.relay.notify('processFailed', { kind });
  }

  /** A permission request of the page; the state the program chose. */
  async permission(uri: string, kind: number): Promise<number> {
    const reply = await this.relay.request('permissionRequested', { uri, kind, userInitiated: true });
    return Number(reply.state);
  }

  setting(name: string): unknown {
    return this.settings.get(name);
  }

  calls(name: string): Message[] {
    return this.controllerCalls.filter((c) => c.name === name);
  }
}
