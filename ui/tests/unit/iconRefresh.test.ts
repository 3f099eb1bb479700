import { describe, expect, it, vi } from 'vitest';
import { pngSize, refreshSmallIcons } from '../../src/app/iconRefresh';
import type { ShortcutRecord } from '../../src/model/types';
import { FakeHost, settle } from './fakeHost';
import { entry, stateWith } from './fixtures';

/** A data URL whose PNG header says width x height (the pixels do not matter here). */
function pngUrl(width: number, height = width, tail = ''): string {
  const bytes = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52];
  for (const v of [width, height]) bytes.push((v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
  bytes.push(8, 6, 0, 0, 0);
  return 'data:image/png;base64,' + btoa(String.fromCharCode(...bytes)) + tail;
}

describe('pngSize', () => {
  it.each([
    [pngUrl(32), { width: 32, height: 32 }],
    [pngUrl(128, 64), { width: 128, height: 64 }],
    [pngUrl(70000, 16), { width: 70000, height: 16 }],
    ['data:image/png;base64,QQ==', null],
    ['data:image/gif;base64,' + pngUrl(32).split(',')[1], null],
    ['', null],
    ['data:image/png;base64,' + '*'.repeat(40), null],
  ])('%s', (url, size) => expect(pngSize(url)).toEqual(size));
});

describe('refreshSmallIcons', () => {
  const fresh = pngUrl(128, 128, 'fresh');
  function library(): ShortcutRecord[] {
    return [
      entry({ id: 'old', iconPath: 'C:\\a.ico', iconDataUrl: pngUrl(32) }),
      entry({ id: 'gone', iconPath: 'C:\\gone.ico', iconDataUrl: pngUrl(32) }),
      entry({ id: 'sharp', iconPath: 'C:\\b.ico', iconDataUrl: pngUrl(128) }),
      entry({ id: 'small-only', iconPath: 'C:\\small.ico', iconDataUrl: pngUrl(32) }),
      entry({ id: 'no-source', iconPath: '', targetPath: '', iconDataUrl: pngUrl(16) }),
      entry({ id: 'letter', iconPath: 'C:\\c.ico', iconDataUrl: '' }),
    ];
  }
  const answers: Record<string, string | null> = {
    'C:\\a.ico': fresh,
    'C:\\gone.ico': null,
    'C:\\small.ico': pngUrl(32, 32, 'again'),
  };

  it('asks only for small icons with a source and takes larger answers only', async () => {
    const list = library();
    const before = list.map((e) => ({ ...e }));
    const asked: string[] = [];
    const changed = await refreshSmallIcons(list, async (e) => {
      asked.push(e.id);
      return answers[e.iconPath] ?? null;
    });
    expect(changed).toBe(true);
    expect(asked).toEqual(['old', 'gone', 'small-only']);
    expect(list[0]).toEqual({ ...before[0], iconDataUrl: fresh });
    expect(list.slice(1)).toEqual(before.slice(1));
  });

  it('answers false when nothing grew', async () => {
    const list = library().slice(1);
    expect(await refreshSmallIcons(list, async (e) => answers[e.iconPath] ?? null)).toBe(false);
  });

  it('leaves an entry the user changed while its icon was read', async () => {
    const list = library().slice(0, 1);
    const changed = await refreshSmallIcons(list, async (e) => {
      e.iconPath = 'C:\\other.ico';
      return fresh;
    });
    expect(changed).toBe(false);
    expect(list[0].iconDataUrl).toBe(pngUrl(32));
  });

  it('runs after start-up, one request at a time, with one save at the end', async () => {
    const host = new FakeHost(stateWith({ shortcuts: library() }));
    const requests = host.slow('extract_icon_data', (args) => {
      const answer = answers[(args as { iconPath: string }).iconPath];
      if (answer === undefined || answer === null) throw 'no icon';
      return answer;
    });
    const c = host.controller();
    await c.start();
    await vi.waitFor(() => expect(host.count('save_app_state')).toBe(1));
    await settle();
    expect(host.count('save_app_state')).toBe(1);
    expect(requests.most).toBe(1);
    const stored = host.stored.shortcuts;
    expect(stored.map((s) => s.iconDataUrl)).toEqual([fresh, ...library().slice(1).map((e) => e.iconDataUrl)]);
    expect(stored[0].updatedAt).toBe(library()[0].updatedAt);
    c.destroy();
  });
});
