// The harness against a small program of its own on the other end of the channel,
// standing where the stand-in DLL and velkaro.exe stand: what the page sees must be
// what the program answered, and what the program hears must be what the page did.
import { test, expect } from '@playwright/test';
import { connect, type Socket } from 'node:net';
import { Relay, type Message } from './relay';
import { StandinBrowser } from './browser';

const ORIGIN = 'https://velkaro.invalid';
const CSP = "default-src 'none'; script-src 'unsafe-inline'; img-src data:";
const PAGE = `<!doctype html><title>fake</title><a id="away" href="https://elsewhere.example/">away</a>
<script>
  window.seen = [];
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.blockedURI));
  chrome.webview.addEventListener('message', (e) => window.seen.push(e.data));
</script>
<img src="https://elsewhere.example/x.png">`;

/** The program's side: answers the way velkaro.exe with its page rules does. */
class FakeProgram {
  socket!: Socket;
  readonly heard: Message[] = [];
  private buffer = '';

  async connect(port: number): Promise<void> {
    this.socket = connect(port, '127.0.0.1');
    await new Promise<void>((r) => this.socket.once('connect', () => r()));
    this.socket.setEncoding('utf8');
    this.socket.on('data', (chunk: string) => {
      this.buffer += chunk;
      let end: number;
      while ((end = this.buffer.indexOf('\n')) >= 0) {
        const message = JSON.parse(this.buffer.slice(0, end));
        this.buffer = this.buffer.slice(end + 1);
        this.heard.push(message);
        this.answer(message);
      }
    });
    for (const m of [
      { t: 'hello', entry: 'loader', userDataFolder: 'C:\\data', browserFolder: null, pid: 1 },
      { t: 'controller', parent: 65552 },
      { t: 'setting', name: 'AreDevToolsEnabled', value: false },
      { t: 'filter', uri: `${ORIGIN}/*`, context: 0 },
      { t: 'addScript', script: 'window.documentScriptRan = (window.documentScriptRan ?? 0) + 1;' },
      { t: 'controllerCall', name: 'put_Bounds', bounds: [0, 0, 400, 500] },
      { t: 'navigate', uri: `${ORIGIN}/index.html` },
    ]) {
      this.send(m);
    }
  }

  send(message: object): void {
    this.socket.write(JSON.stringify(message) + '\n');
  }

  private answer(m: Message): void {
    const reply = (fields: object) => this.send({ t: 'reply', id: m.id, ...fields });
    switch (m.t) {
      case 'navigationStarting':
        reply({ cancel: !String(m.uri).startsWith(`${ORIGIN}/`) });
        break;
      case 'webResourceRequested': {
        const path = new URL(String(m.uri)).pathname;
        reply({
          response:
            path === '/index.html'
              ? {
                  status: 200,
                  reason: 'OK',
                  headers: `Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: ${CSP}\r\nX-Served-By: fake`,
                  body: Buffer.from(PAGE).toString('base64'),
                }
              : { status: 404, reason: 'Not Found', headers: '', body: '' },
        });
        break;
      }
      case 'newWindowRequested':
        reply({ handled: true, newWindow: false });
        break;
      case 'permissionRequested':
        reply({ state: 2 });
        break;
      case 'webMessage':
        if (m.source === `${ORIGIN}/index.html`) this.send({ t: 'postMessage', json: JSON.stringify({ echo: JSON.parse(String(m.json)), files: m.files ?? null }) });
        break;
      default:
        break;
    }
  }
}

test('the page is what the program serves, and the page is heard as the runtime reports it', async ({ browser }) => {
  const relay = await Relay.listen();
  const standin = new StandinBrowser(browser, relay);
  await standin.start();
  const program = new FakeProgram();
  try {
    await program.connect(relay.port);
    await expect.poll(() => standin.page?.url()).toBe(`${ORIGIN}/index.html`);
    const page = standin.view;
    await page.waitForFunction(() => (window as any).seen !== undefined);

    // Served with the program's status and headers; its CSP blocks the remote image.
    expect(standin.served[0]).toMatchObject({ uri: `${ORIGIN}/index.html`, status: 200, reason: 'OK' });
    expect(standin.served[0].headers['x-served-by']).toBe('fake');
    await expect.poll(() => page.evaluate(() => (window as any).violations)).toEqual(['https://elsewhere.example/x.png']);
    expect(await page.evaluate(() => (window as any).documentScriptRan)).toBe(1);
    expect(page.viewportSize()).toEqual({ width: 400, height: 500 });
    expect(standin.setting('AreDevToolsEnabled')).toBe(false);
    expect(standin.navigations[0]).toEqual({ uri: `${ORIGIN}/index.html`, userInitiated: false, cancelled: false });

    // A message goes out with the document's address and comes back as parsed data.
    await page.evaluate(() => (window as any).chrome.webview.postMessage({ id: 1, cmd: 'x' }));
    await expect.poll(() => page.evaluate(() => (window as any).seen)).toEqual([{ echo: { id: 1, cmd: 'x' }, files: null }]);
    program.send({ t: 'postMessage', string: 'plain text' });
    await expect.poll(() => page.evaluate(() => (window as any).seen.at(-1))).toBe('plain text');

    // Dropped files go with the message as the paths the drop carried.
    await page.evaluate(() =>
      document.addEventListener('drop', (e) => {
        e.preventDefault();
        (window as any).chrome.webview.postMessageWithAdditionalObjects({ event: 'drop' }, e.dataTransfer!.files);
      }),
    );
    await standin.drop({ x: 10, y: 10, paths: ['C:\\Users\\u\\Desktop\\A b.lnk', 'C:\\x\\notes.txt'] });
    await expect
      .poll(() => page.evaluate(() => (window as any).seen.at(-1)))
      .toEqual({ echo: { event: 'drop' }, files: ['C:\\Users\\u\\Desktop\\A b.lnk', 'C:\\x\\notes.txt'] });

    // A link away is asked about, cancelled, and the page stays.
    await page.click('#away');
    await expect.poll(() => standin.navigations.length).toBe(2);
    expect(standin.navigations[1]).toEqual({ uri: 'https://elsewhere.example/', userInitiated: true, cancelled: true });
    expect(page.url()).toBe(`${ORIGIN}/index.html`);
    expect(standin.leftPage).toEqual([]);

    // A popup is asked about and closed when handled without a window.
    await page.evaluate(() => window.open('https://popup.example/'));
    await expect.poll(() => standin.popups).toEqual([{ uri: 'https://popup.example/', handled: true, newWindow: false, closed: true }]);

    // The program's reload raises a navigation again and runs the document script again.
    program.send({ t: 'reload' });
    await expect.poll(() => standin.navigations.length).toBe(3);
    await page.waitForFunction(() => (window as any).documentScriptRan === 1 && (window as any).seen?.length === 0);

    expect(await standin.permission(`${ORIGIN}/index.html`, 3)).toBe(2);
    expect(relay.faults).toEqual([]);
  } finally {
    program.socket?.destroy();
    await standin.close();
    await relay.close();
  }
});
