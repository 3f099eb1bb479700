// The only way from the view to the host: named requests answered by a value or one
// localized error text, plus events the host pushes (file drags), and the echo of the
// host's ping.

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

export interface WebView2Like {
  postMessage(message: unknown): void;
  /** Newer runtimes only: hands DOM objects (dropped File objects) to the host with a message. */
  postMessageWithAdditionalObjects?(message: unknown, objects: ArrayLike<unknown>): void;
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

/**
 * How long a leave waits for the drag to come back: the page sees a leave whenever the
 * pointer crosses from one element to another, and one just before every drop.
 */
export const DRAG_LEAVE_DELAY_MS = 80;

function carriesFiles(event: DragEvent): boolean {
  const types = event.dataTransfer?.types;
  return types !== undefined && Array.from(types).includes('Files');
}

/**
 * The effect a file drag over the page asks for: a copy where the source allows one, else
 * a link; never a move, which would take the file away from where the user keeps it. A
 * source that allows only a move gets no drop.
 */
export function fileDropEffect(allowed: string | undefined): 'copy' | 'link' | 'none' {
  switch (allowed) {
    case 'link':
    case 'linkMove':
      return 'link';
    case 'move':
    case 'none':
      return 'none';
    default:
      // copy, copyLink, copyMove, all, and a source that did not say.
      return 'copy';
  }
}

/**
 * File drags under WebView2. The runtime's own drop target covers the whole page, so the
 * host's window never sees a drag: the page turns the DOM's drag events into the same
 * notifications the other shells send, and hands dropped files to the host, which reads
 * their paths and answers with the "drop" notification. Drags without files (text,
 * links, anything started in the page) are left alone. Returns the function that stops
 * watching.
 */
export function watchFileDrags(
  target: EventTarget,
  view: WebView2Like,
  deliver: (message: unknown) => void,
): () => void {
  let over = false;
  let leaveTimer: ReturnType<typeof setTimeout> | undefined;

  const cancelLeave = () => {
    if (leaveTimer !== undefined) clearTimeout(leaveTimer);
    leaveTimer = undefined;
  };
  const onEnterOrOver = (event: Event) => {
    const drag = event as DragEvent;
    if (!carriesFiles(drag)) return;
    // Without this the drop would open the file in the view.
    drag.preventDefault();
    if (drag.dataTransfer) drag.dataTransfer.dropEffect = fileDropEffect(drag.dataTransfer.effectAllowed);
    cancelLeave();
    if (!over) {
      over = true;
      deliver({ event: 'drag', kind: 'over', paths: [] });
    }
  };
  const onLeave = (event: Event) => {
    if (!carriesFiles(event as DragEvent) || !over) return;
    cancelLeave();
    leaveTimer = setTimeout(() => {
      leaveTimer = undefined;
      over = false;
      deliver({ event: 'drag', kind: 'leave', paths: [] });
    }, DRAG_LEAVE_DELAY_MS);
  };
  const onDrop = (event: Event) => {
    const drag = event as DragEvent;
    if (!carriesFiles(drag)) return;
    drag.preventDefault();
    cancelLeave();
    over = false;
    const files = Array.from(drag.dataTransfer?.files ?? []);
    view.postMessageWithAdditionalObjects?.({ event: 'drop' }, files);
  };

  const options = { capture: true };
  target.addEventListener('dragenter', onEnterOrOver, options);
  target.addEventListener('dragover', onEnterOrOver, options);
  target.addEventListener('dragleave', onLeave, options);
  target.addEventListener('drop', onDrop, options);
  return () => {
    cancelLeave();
    target.removeEventListener('dragenter', onEnterOrOver, options);
    target.removeEventListener('dragover', onEnterOrOver, options);
    target.removeEventListener('dragleave', onLeave, options);
    target.removeEventListener('drop', onDrop, options);
  };
}

/**
 * WebView2 hands over parsed objects in both directions. A runtime too old to pass files
 * with a message leaves drags to the host's own drop target.
 */
function webView2Transport(view: WebView2Like, dragTarget: EventTarget): Transport {
  return {
    send: (message) => view.postMessage(message),
    listen: (receive) => {
      view.addEventListener('message', (e) => receive(parse(e.data)));
      if (typeof view.postMessageWithAdditionalObjects === 'function') watchFileDrags(dragTarget, view, receive);
    },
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

/** dragTarget: where file drags over the page are watched (the window; tests pass their own). */
export function detectTransport(dragTarget: EventTarget = window): Transport {
  const view = webView2();
  return view ? webView2Transport(view, dragTarget) : webKitTransport();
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
    if (m.event === 'ping') {
      // The host asks for a sign of life when the runtime reports the page unresponsive;
      // without the echo it loads the page again.
      if (typeof m.token === 'number') this.transport.send({ cmd: 'pong', args: { token: m.token } });
      return;
    }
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
