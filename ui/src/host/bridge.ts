// The only way from the view to the host: named requests answered by a value or one
// localized error text, plus events the host pushes (file drags).

export interface HostEvent {
  event: string;
  kind?: string;
  paths?: string[];
  [member: string]: unknown;
}

/** A failed request; the message is the host's already-localized text. */
export class HostError extends Error {}

export interface Transport {
  send(message: object): void;
  /** Registers the receiver of every parsed message from the host. */
  listen(receive: (message: unknown) => void): void;
}

interface WebView2Like {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
}

function webView2(): WebView2Like | undefined {
  return (globalThis as { chrome?: { webview?: WebView2Like } }).chrome?.webview;
}

function parse(data: unknown): unknown {
  if (typeof data !== 'string') return data;
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}

/** WebView2 hands over parsed objects in both directions. */
function webView2Transport(view: WebView2Like): Transport {
  return {
    send: (message) => view.postMessage(message),
    listen: (receive) => view.addEventListener('message', (e) => receive(parse(e.data))),
  };
}

/**
 * WebKitGTK: a relay script in an isolated world carries strings between the page and the
 * host's message handler through DOM events on the window.
 */
function webKitTransport(): Transport {
  return {
    send: (message) =>
      window.dispatchEvent(new CustomEvent('velkaro-request', { detail: JSON.stringify(message) })),
    listen: (receive) =>
      window.addEventListener('velkaro-message', (e) => receive(parse((e as CustomEvent).detail))),
  };
}

export function detectTransport(): Transport {
  const view = webView2();
  return view ? webView2Transport(view) : webKitTransport();
}

type Pending = { resolve: (value: unknown) => void; reject: (error: Error) => void };

export class Bridge {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly handlers = new Set<(event: HostEvent) => void>();

  constructor(private readonly transport: Transport) {
    transport.listen((message) => this.receive(message));
  }

  invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
    const id = this.nextId++;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      try {
        this.transport.send({ id, cmd, args });
      } catch (error) {
        this.pending.delete(id);
        reject(new HostError(error instanceof Error ? error.message : String(error)));
      }
    });
  }

  /** Returns the function that ends the subscription. */
  onHostEvent(handler: (event: HostEvent) => void): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  private receive(message: unknown): void {
    if (typeof message !== 'object' || message === null) return;
    const m = message as Record<string, unknown>;
    if (typeof m.event === 'string') {
      for (const handler of [...this.handlers]) handler(m as HostEvent);
      return;
    }
    if (typeof m.id !== 'number') return;
    const waiting = this.pending.get(m.id);
    if (!waiting) return;
    this.pending.delete(m.id);
    if (m.ok === true) waiting.resolve(m.value ?? null);
    else waiting.reject(new HostError(typeof m.error === 'string' ? m.error : String(m.error)));
  }
}

let shared: Bridge | undefined;

function bridge(): Bridge {
  shared ??= new Bridge(detectTransport());
  return shared;
}

export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  return bridge().invoke<T>(cmd, args);
}

export function onHostEvent(handler: (event: HostEvent) => void): () => void {
  return bridge().onHostEvent(handler);
}

/** The text to show for any failure of a request. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
