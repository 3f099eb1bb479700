// File drags under WebView2: the page turns DOM drag events into the host's drag
// notifications and hands dropped files to the host with the message.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  Bridge,
  DRAG_LEAVE_DELAY_MS,
  detectTransport,
  fileDropEffect,
  watchFileDrags,
  type HostEvent,
} from '../../src/host/bridge';

type Listener = (event: { data: unknown }) => void;

class FakeView {
  posted: unknown[] = [];
  withObjects: { message: unknown; objects: unknown[] }[] = [];
  listeners: Listener[] = [];
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  postMessageWithAdditionalObjects(message: unknown, objects: ArrayLike<unknown>) {
    this.withObjects.push({ message, objects: Array.from(objects) });
  }
  addEventListener(_type: 'message', listener: Listener) {
    this.listeners.push(listener);
  }
  fromHost(data: unknown) {
    for (const listener of this.listeners) listener({ data });
  }
}

/** An older runtime: messages only. */
class OldView {
  posted: unknown[] = [];
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  addEventListener() {}
}

function dragEvent(type: string, types: string[], files: File[] = [], effectAllowed = 'all'): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const dataTransfer = { types, files, dropEffect: 'none', effectAllowed };
  Object.defineProperty(event, 'dataTransfer', { value: dataTransfer });
  return event;
}

const FILES = ['Files'];

describe('file drags under WebView2', () => {
  let target: EventTarget;
  let view: FakeView;
  let delivered: unknown[];
  let stop: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    target = new EventTarget();
    view = new FakeView();
    delivered = [];
    stop = watchFileDrags(target, view, (m) => delivered.push(m));
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  const over = { event: 'drag', kind: 'over', paths: [] };
  const leave = { event: 'drag', kind: 'leave', paths: [] };

  it('reports one over for a drag that crosses child elements, and one leave once it is gone', () => {
    const events = [
      dragEvent('dragenter', FILES),
      dragEvent('dragover', FILES),
      // Into a child: the child's enter comes before the parent's leave.
      dragEvent('dragenter', FILES),
      dragEvent('dragleave', FILES),
      dragEvent('dragover', FILES),
    ];
    for (const event of events) target.dispatchEvent(event);
    for (const event of events.filter((e) => e.type !== 'dragleave')) expect(event.defaultPrevented).toBe(true);
    vi.advanceTimersByTime(DRAG_LEAVE_DELAY_MS * 3);
    expect(delivered).toEqual([over]);

    target.dispatchEvent(dragEvent('dragleave', FILES));
    expect(delivered).toEqual([over]);
    vi.advanceTimersByTime(DRAG_LEAVE_DELAY_MS);
    expect(delivered).toEqual([over, leave]);

    // A later drag is a new one.
    target.dispatchEvent(dragEvent('dragenter', FILES));
    expect(delivered).toEqual([over, leave, over]);
  });

  it('hands the dropped files to the host and reports no leave of its own', () => {
    const files = [new File(['x'], 'App.lnk'), new File(['y'], 'notes.txt')];
    target.dispatchEvent(dragEvent('dragenter', FILES));
    target.dispatchEvent(dragEvent('dragleave', FILES));
    const drop = dragEvent('drop', FILES, files);
    target.dispatchEvent(drop);
    vi.advanceTimersByTime(DRAG_LEAVE_DELAY_MS * 3);

    expect(drop.defaultPrevented).toBe(true);
    expect(view.withObjects).toEqual([{ message: { event: 'drop' }, objects: files }]);
    expect(view.posted).toEqual([]);
    expect(delivered).toEqual([over]);
  });

  it.each([
    ['text from another program', ['text/plain']],
    ['a link dragged inside the page', ['text/uri-list', 'text/html']],
    ['a drag that carries no data', []],
  ])('leaves %s alone', (_name, types) => {
    const events = ['dragenter', 'dragover', 'dragleave', 'drop'].map((type) => dragEvent(type, types));
    for (const event of events) target.dispatchEvent(event);
    vi.advanceTimersByTime(DRAG_LEAVE_DELAY_MS * 3);
    expect(events.map((e) => e.defaultPrevented)).toEqual([false, false, false, false]);
    expect(delivered).toEqual([]);
    expect(view.withObjects).toEqual([]);
  });

  it.each([
    ['all', 'copy'],
    ['uninitialized', 'copy'],
    ['copy', 'copy'],
    ['copyMove', 'copy'],
    ['copyLink', 'copy'],
    ['link', 'link'],
    ['linkMove', 'link'],
    ['move', 'none'],
  ])('a source that allows %s gets the drop effect %s', (allowed, effect) => {
    expect(fileDropEffect(allowed)).toBe(effect);
    for (const type of ['dragenter', 'dragover']) {
      const event = dragEvent(type, FILES, [], allowed);
      target.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
      expect((event as DragEvent).dataTransfer!.dropEffect).toBe(effect);
    }
  });

  it('leaves the drop effect of a drag it does not take as it was', () => {
    const event = dragEvent('dragover', ['text/plain'], [], 'link');
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect((event as DragEvent).dataTransfer!.dropEffect).toBe('none');
  });

  it('stops watching when asked, a pending leave included', () => {
    target.dispatchEvent(dragEvent('dragenter', FILES));
    target.dispatchEvent(dragEvent('dragleave', FILES));
    stop();
    vi.advanceTimersByTime(DRAG_LEAVE_DELAY_MS * 3);
    const drop = dragEvent('drop', FILES);
    target.dispatchEvent(drop);
    expect(delivered).toEqual([over]);
    expect(drop.defaultPrevented).toBe(false);
  });
});

describe('the WebView2 transport', () => {
  const global = globalThis as { chrome?: unknown };
  afterEach(() => {
    delete global.chrome;
    vi.useRealTimers();
  });

  it('delivers page drags and the host answer to a drop to the same event handlers', () => {
    vi.useFakeTimers();
    const view = new FakeView();
    global.chrome = { webview: view };
    const page = new EventTarget();
    const bridge = new Bridge(detectTransport(page));
    const seen: HostEvent[] = [];
    bridge.onHostEvent((event) => seen.push(event));

    page.dispatchEvent(dragEvent('dragenter', FILES));
    const file = new File(['x'], 'App.lnk');
    page.dispatchEvent(dragEvent('drop', FILES, [file]));
    expect(view.withObjects).toEqual([{ message: { event: 'drop' }, objects: [file] }]);
    view.fromHost({ event: 'drag', kind: 'drop', paths: ['C:\\Users\\u\\Desktop\\App.lnk'] });

    expect(seen).toEqual([
      { event: 'drag', kind: 'over', paths: [] },
      { event: 'drag', kind: 'drop', paths: ['C:\\Users\\u\\Desktop\\App.lnk'] },
    ]);
  });

  it("echoes the host's ping at once, whatever else waits, and tells no handler of it", async () => {
    const view = new FakeView();
    global.chrome = { webview: view };
    const bridge = new Bridge(detectTransport(new EventTarget()));
    const seen: HostEvent[] = [];
    bridge.onHostEvent((event) => seen.push(event));
    const pending = bridge.invoke('list_start_menu_apps');

    view.fromHost({ event: 'ping', token: 7 });
    view.fromHost({ event: 'ping' });
    view.fromHost({ event: 'ping', token: '8' });
    expect(view.posted).toEqual([{ id: 1, cmd: 'list_start_menu_apps', args: {} }, { cmd: 'pong', args: { token: 7 } }]);
    expect(seen).toEqual([]);

    view.fromHost({ id: 1, ok: true, value: [] });
    await expect(pending).resolves.toEqual([]);
  });

  it('leaves drags to the host on a runtime that cannot pass files with a message', () => {
    global.chrome = { webview: new OldView() };
    const page = new EventTarget();
    const bridge = new Bridge(detectTransport(page));
    const seen: HostEvent[] = [];
    bridge.onHostEvent((event) => seen.push(event));
    const events = ['dragenter', 'dragover', 'drop'].map((type) => dragEvent(type, FILES));
    for (const event of events) page.dispatchEvent(event);
    expect(events.map((e) => e.defaultPrevented)).toEqual([false, false, false]);
    expect(seen).toEqual([]);
  });
});
