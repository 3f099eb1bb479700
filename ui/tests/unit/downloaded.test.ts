import { beforeEach, describe, expect, it } from 'vitest';
import { setLocale } from '../../src/i18n';
import { downloadedQuestion } from '../../src/app/importFlow';
import { downloadHost, shownFileName } from '../../src/model/origin';
import { FakeHost, settle } from './fakeHost';
import { entry, stateWith } from './fixtures';

beforeEach(() => setLocale('en-US'));

const PATH = 'C:\\Users\\u\\Downloads\\Game.url';

/** A host whose parse_shortcut answers the reading of PATH, marked as downloaded when from is given. */
function hostReading(from?: string) {
  const reading = { ...entry({ name: 'Game', originalShortcutPath: PATH, targetPath: 'steam://run/1' }) };
  return new FakeHost().on('parse_shortcut', () => (from === undefined ? reading : { ...reading, downloadedFrom: from }));
}

async function started(host: FakeHost) {
  const c = host.controller();
  await c.start();
  await settle();
  return c;
}

describe('the address a download came from', () => {
  it.each([
    ['https://dl.example.com/files/Game.url', 'dl.example.com'],
    ['https://user:secret@dl.example.com:8443/x', 'dl.example.com'],
    ['http://[2001:db8::1]/x', '[2001:db8::1]'],
    ['https://bücher.example/x', 'xn--bcher-kva.example'],
    ['https://аpple.com/x', 'xn--pple-43d.com'], // a Cyrillic а shows as what it is
    ['ftp://files.example/x', 'files.example'],
    ['HTTPS://DL.EXAMPLE.COM/', 'dl.example.com'],
    ['about:internet', ''],
    ['javascript:alert(1)', ''],
    ['file://host/share/x', ''],
    ['data:text/html,x', ''],
    ['not an address', ''],
    ['', ''],
    [`https://${'a'.repeat(63)}.${'b'.repeat(63)}.example/`, `${'a'.repeat(63)}.${'b'.repeat(15)}…`],
  ])('%s shows as "%s"', (address, shown) => {
    expect(downloadHost(address)).toBe(shown);
  });

  it.each([
    ['C:\\Users\\u\\Downloads\\Game.url', 'Game.url'],
    ['/home/u/Downloads/Game.url', 'Game.url'],
    ['C:\\d\\invoice\u202efdp.lnk', 'invoice\ufffdfdp.lnk'],
    ['C:\\d\\a\u200fb\u2066c\u0007.lnk', 'a\ufffdb\ufffdc\ufffd.lnk'],
    ['C:\\d\\trail\\', 'trail'],
  ])('the file %s shows as %s', (path, shown) => {
    expect(shownFileName(path)).toBe(shown);
  });

  it('the question names the file and the host, or the Internet when the host is unknown', () => {
    expect(downloadedQuestion(PATH, 'https://dl.example.com/x')).toBe(
      'The shortcut "Game.url" was downloaded from dl.example.com. A shortcut from the Internet can start programs on this computer. Import it only if you trust where it came from.',
    );
    expect(downloadedQuestion(PATH, '')).toBe(
      'The shortcut "Game.url" was downloaded from the Internet. A shortcut from the Internet can start programs on this computer. Import it only if you trust where it came from.',
    );
  });
});

describe('importing a downloaded shortcut', () => {
  it('asks first with Import and Cancel; Cancel imports nothing and asks nothing more', async () => {
    const host = hostReading('https://dl.example.com/Game.url');
    const c = await started(host);
    host.confirms.push(false);
    await c.beginImport(PATH);
    expect(host.asked).toEqual([downloadedQuestion(PATH, 'https://dl.example.com/Game.url')]);
    expect(host.acceptLabels).toEqual(['Import']);
    expect(c.state.pendingImport).toBeNull();
    expect(host.count('save_app_state')).toBe(0);
  });

  it('Import goes on to the form, whose entry does not keep the mark', async () => {
    const host = hostReading('');
    const c = await started(host);
    host.confirms.push(true);
    await c.beginImport(PATH);
    expect(host.asked).toHaveLength(1);
    expect(c.state.pendingImport).not.toBeNull();
    await c.confirmImport();
    expect(host.stored.shortcuts).toHaveLength(1);
    expect(host.stored.shortcuts[0]).not.toHaveProperty('downloadedFrom');
  });

  it('a shortcut without the mark is not asked about', async () => {
    const host = hostReading();
    const c = await started(host);
    await c.beginImport(PATH);
    expect(host.asked).toEqual([]);
    expect(c.state.pendingImport).not.toBeNull();
  });

  it('the question comes before the one about a duplicate, which a Cancel spares', async () => {
    const host = hostReading('https://dl.example.com/');
    host.stored = stateWith({ shortcuts: [entry({ originalShortcutPath: PATH })] });
    const c = await started(host);
    host.confirms.push(false);
    await c.beginImport(PATH);
    expect(host.asked).toHaveLength(1);
    expect(host.asked[0]).toContain('dl.example.com');
  });
});
