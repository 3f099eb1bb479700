// The harness end of the stand-in runtime's channel: one TCP connection from the
// stand-in DLL inside velkaro.exe, UTF-8 JSON objects one per line both ways. The
// DLL's notifications are recorded and handed to one handler in arrival order;
// requests from here wait for the reply with their id.
import { createServer, type Server, type Socket } from 'node:net';

export type Message = { t: string; [member: string]: unknown };

const REPLY_TIMEOUT_MS = 15_000;

export class Relay {
  private server: Server;
  private socket: Socket | undefined;
  private buffer = '';
  private nextId = 1;
  private readonly waiting = new Map<number, { resolve: (m: Message) => void; reject: (e: Error) => void }>();
  private queue: Promise<void> = Promise.resolve();
  private handler: (message: Message) => Promise<void> | void = () => undefined;
  private connectedWaiters: (() => void)[] = [];
  /** Every notification the DLL sent, in order. */
  readonly received: Message[] = [];
  /** Lines that were not JSON objects with a type: a protocol fault on the other side. */
  readonly faults: string[] = [];
  port = 0;

  private constructor() {
    this.server = createServer((socket) => this.accept(socket));
  }

  static async listen(): Promise<Relay> {
    const relay = new Relay();
    await new Promise<void>((resolve, reject) => {
      relay.server.once('error', reject);
      relay.server.listen(0, '127.0.0.1', () => resolve());
    });
    const address = relay.server.address();
    relay.port = typeof address === 'object' && address ? address.port : 0;
    return relay;
  }

  /** The value of VELKARO_WV2_STANDIN for the program. */
  get endpoint(): string {
    return `127.0.0.1:${this.port}`;
  }

  get connected(): boolean {
    return this.socket !== undefined && !this.socket.destroyed;
  }

  /** Handles each notification; the next one waits until the handler's promise settles. */
  onMessage(handler: (message: Message) => Promise<void> | void): void {
    this.handler = handler;
  }

  waitConnected(timeoutMs: number): Promise<void> {
    if (this.connected) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the stand-in runtime never connected')), timeoutMs);
      this.connectedWaiters.push(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }

  private accept(socket: Socket): void {
    // A new environment (the program restarted its web view) replaces the old channel.
    this.socket?.destroy();
    this.socket = socket;
    this.buffer = '';
    socket.setEncoding('utf8');
    socket.setNoDelay(true);
    socket.on('data', (chunk: string) => this.read(chunk));
    socket.on('close', () => {
      if (this.socket !== socket) return;
      for (const [, waiter] of this.waiting) waiter.reject(new Error('the stand-in runtime went away'));
      this.waiting.clear();
    });
    socket.on('error', () => undefined);
    for (const waiter of this.connectedWaiters.splice(0)) waiter();
  }

  private read(chunk: string): void {
    this.buffer += chunk;
    let end: number;
    while ((end = this.buffer.indexOf('\n')) >= 0) {
      const line = this.buffer.slice(0, end).replace(/\r$/, '');
      this.buffer = this.buffer.slice(end + 1);
      if (line.trim() !== '') this.take(line);
    }
  }

  private take(line: string): void {
    let message: Message;
    try {
      message = JSON.parse(line);
    } catch {
      this.faults.push(line);
      return;
    }
    if (typeof message !== 'object' || message === null || typeof message.t !== 'string') {
      this.faults.push(line);
      return;
    }
    if (message.t === 'reply') {
      const id = message.id as number;
      const waiter = this.waiting.get(id);
      if (!waiter) {
        this.faults.push(line);
        return;
      }
      this.waiting.delete(id);
      waiter.resolve(message);
      return;
    }
    this.received.push(message);
    this.queue = this.queue.then(async () => {
      try {
        await this.handler(message);
      } catch (error) {
        this.faults.push(`handling ${line}: ${String(error)}`);
      }
    });
  }

  /** Sends a request and waits for the DLL's reply (after the program's handlers ran). */
  request(t: string, fields: Record<string, unknown>): Promise<Message> {
    const id = this.nextId++;
    return new Promise<Message>((resolve, reject) => {
      if (!this.connected) return reject(new Error(`no stand-in runtime for ${t}`));
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`no reply to ${t} ${JSON.stringify(fields)}`));
      }, REPLY_TIMEOUT_MS);
      this.waiting.set(id, {
        resolve: (m) => {
          clearTimeout(timer);
          resolve(m);
        },
        reject: (e) => {
          clearTimeout(timer);
          reject(e);
        },
      });
      this.write({ t, id, ...fields });
    });
  }

  notify(t: string, fields: Record<string, unknown> = {}): void {
    if (this.connected) this.write({ t, ...fields });
  }

  private write(message: object): void {
    this.socket?.write(JSON.stringify(message) + '\n');
  }

  /** Waits until the DLL has sent a notification that matches. */
  async waitFor(match: (m: Message) => boolean, timeoutMs = 10_000): Promise<Message> {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const found = this.received.find(match);
      if (found) return found;
      if (Date.now() > until) throw new Error('the stand-in runtime never sent the expected message');
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  async close(): Promise<void> {
    this.socket?.destroy();
    await new Promise<void>((resolve) => this.server.close(() => resolve()));
  }
}
