import { describe, expect, it } from 'vitest';
import { Band, fold, matchQuery, prepare, prepareQuery, rankItems, withinOneEdit } from '../../src/model/match';
import { entryTexts, fileName } from '../../src/model/search';
import { frecency, HALF_LIFE_DAYS, readUsage, usageBoost } from '../../src/model/usage';

/** The ranking of names alone, as the picker ranks them. */
function ranked(names: string[], query: string, boost: Record<string, number> = {}): string[] {
  return rankItems(names, query, (n) => ({ name: prepare(n) }), (n) => boost[n] ?? 0);
}

function band(name: string, query: string, others: string[] = []): number | null {
  return matchQuery(prepareQuery(query)!, prepare(name), others.map(prepare))?.band ?? null;
}

const EVERYDAY = [
  'Barcode Scanner',
  'Visual Studio Code',
  'Code',
  'Notepad++',
  'Notepad',
  'Windows Terminal',
  'Spotify',
  'Microsoft Word',
  'PowerPoint',
  'Rechner',
  'éclair',
  '记事本',
  'メモ帳',
  '메모장',
];

describe('the matcher: bands', () => {
  it.each([
    // An exact name, a name's beginning, a word's beginning, word starts as an acronym.
    ['Code', 'code', Band.Exact],
    ['Notepad', 'NOTEPAD', Band.Exact],
    ['Notepad++', 'notepad', Band.Prefix],
    ['Visual Studio Code', 'visual stu', Band.Prefix],
    ['Visual Studio Code', 'code', Band.WordStarts],
    ['Visual Studio Code', 'studio vis', Band.WordStarts],
    ['Visual Studio Code', 'vsc', Band.Acronym],
    ['Windows Terminal', 'wt', Band.Acronym],
    ['PowerPoint', 'pp', Band.Acronym],
    ['PowerPoint', 'point', Band.WordStarts],
    ['7zip File Manager', 'zip', Band.WordStarts],
    // Letters in order with gaps, and an inner piece of a word.
    ['Barcode Scanner', 'code', Band.InOrder],
    ['Spotify', 'spotfy', Band.InOrder],
    ['Visual Studio Code', 'vscode', Band.InOrder],
    // Other texts than the name.
    ['Mail', 'thunder', Band.OtherText],
    // One typo, only from four letters on.
    ['Spotify', 'sptoify', Band.Typo],
    ['Spotify', 'spotiyf', Band.Typo],
    ['Microsoft Word', 'wrod', Band.Typo],
    ['Firefox', 'firefix', Band.Typo],
    ['Word', 'wro', null],
    ['Spotify', 'sptoifx', null],
    // Case and accents.
    ['Rechner', 'rechner', Band.Exact],
    ['éclair', 'eclair', Band.Exact],
    ['Éclair au café', 'cafe', Band.WordStarts],
    ['eclair', 'ÉCLAIR', Band.Exact],
    // Chinese, Japanese and Korean: substrings, no gaps.
    ['记事本', '事本', Band.InOrder],
    ['记事本', '记事', Band.Prefix],
    ['メモ帳', 'モ帳', Band.InOrder],
    ['메모장', '모장', Band.InOrder],
    ['记事本', '记本', null],
    ['Notepad 记事本', '记事本', Band.WordStarts],
  ])('%j for %j: band %j', (name, query, expected) => {
    expect(band(name, query, name === 'Mail' ? ['thunder.exe'] : [])).toBe(expected);
  });

  it('a match in the name beats the same match in the other texts', () => {
    expect(band('Pad', 'notes', ['pad.exe', '', 'Meeting notes'])).toBe(Band.OtherText);
    const items = [
      { name: 'Meeting timer', remark: '' },
      { name: 'Pad', remark: 'Meeting notes' },
    ];
    const order = rankItems(items, 'meeting', (i) => ({ name: prepare(i.name), others: [prepare(i.remark)] }));
    expect(order.map((i) => i.name)).toEqual(['Meeting timer', 'Pad']);
  });

  it('every word of the query must match somewhere', () => {
    expect(band('Pad', 'pad meeting', ['', '', 'Meeting notes'])).toBe(Band.OtherText);
    expect(band('Pad', 'pad zebra', ['', '', 'Meeting notes'])).toBeNull();
  });
});

describe('the matcher: order', () => {
  it.each([
    ['code', ['Code', 'Visual Studio Code', 'Barcode Scanner']],
    ['notepad', ['Notepad', 'Notepad++']],
    // Letters in order far apart still match, after every closer match.
    ['note', ['Notepad', 'Notepad++', 'Windows Terminal']],
    ['vsc', ['Visual Studio Code']],
    ['wt', ['Windows Terminal']],
    ['spotfy', ['Spotify']],
    ['eclair', ['éclair']],
    ['事本', ['记事本']],
    ['モ帳', ['メモ帳']],
    ['모장', ['메모장']],
  ])('%j ranks %j', (query, expected) => {
    expect(ranked(EVERYDAY, query)).toEqual(expected);
  });

  it('prefers few gaps, an early start, word starts and camel-case humps', () => {
    expect(ranked(['Teams', 'Task Manager', 'A Tool for task manners'], 'tm')).toEqual([
      'Task Manager',
      'A Tool for task manners',
      'Teams',
    ]);
    // Too scattered to mean the name: a letter deep inside, the other at the end.
    expect(ranked(['PowerPoint'], 'wt')).toEqual([]);
    expect(ranked(['Terminal', 'Paint', 'Resource Monitor', 'Remote Desktop'], 'rm')).toEqual([
      'Resource Monitor',
      'Remote Desktop',
      'Terminal',
    ]);
    expect(ranked(['Xpadxxxxxxxxxxxx', 'NotePad'], 'pad')).toEqual(['NotePad', 'Xpadxxxxxxxxxxxx']);
    expect(ranked(['Photos', 'Picture Organizer Tool'], 'pot')).toEqual(['Picture Organizer Tool', 'Photos']);
    expect(ranked(['2048 Game', 'game2'], 'game')).toEqual(['game2', '2048 Game']);
  });

  it('keeps the items\' own order between equal matches, and all of it without a query', () => {
    expect(ranked(['Paint B', 'Paint A', 'Paint C'], 'paint')).toEqual(['Paint B', 'Paint A', 'Paint C']);
    expect(ranked(['b', 'a', 'c'], '   ')).toEqual(['b', 'a', 'c']);
  });

  it('a typo comes after every match without one', () => {
    expect(ranked(['Potify', 'Sports Info Fly'], 'spotify')).toEqual(['Sports Info Fly', 'Potify']);
    expect(ranked(['Spotiyf', 'Spotify Tools'], 'spotify')).toEqual(['Spotify Tools', 'Spotiyf']);
  });
});

describe('the matcher: helpers', () => {
  it.each([
    ['spotify', 'spotify', true],
    ['spotify', 'spotfy', true],
    ['spotfy', 'spotify', true],
    ['spotify', 'spitify', true],
    ['spotify', 'sptoify', true],
    ['spotify', 'sptofiy', false],
    ['spotify', 'spo', false],
    ['ab', 'ba', true],
  ])('%j and %j within one edit: %j', (a, b, expected) => {
    expect(withinOneEdit(a, b)).toBe(expected);
  });

  it('folds case and accents, and leaves Korean syllables whole', () => {
    expect(fold('ÉCLAIR Ğüçlü Straße İstanbul')).toBe('eclair guclu straße istanbul');
    expect(fold('메모장')).toBe('메모장');
  });

  it('entries are searched by name, target file name, description and notes; the folders are not', () => {
    expect(fileName('C:\\Program Files\\App\\thunder.exe')).toBe('thunder.exe');
    expect(fileName('/usr/share/applications/org.gnome.Calculator.desktop')).toBe('org.gnome.Calculator.desktop');
    const texts = entryTexts({ name: 'Mail', targetPath: 'C:\\Program Files\\thunder.exe', description: 'Read mail', remark: 'work' });
    const q = (query: string) => matchQuery(prepareQuery(query)!, texts.name, texts.others)?.band ?? null;
    expect(q('thunder')).toBe(Band.OtherText);
    expect(q('read')).toBe(Band.OtherText);
    expect(q('work')).toBe(Band.OtherText);
    expect(q('program')).toBeNull();
  });
});

describe('usage', () => {
  const DAY = 24 * 60 * 60 * 1000;
  const now = Date.UTC(2026, 11, 14);

  it.each([
    [[], 0],
    [[now], 1],
    [[now - HALF_LIFE_DAYS * DAY], 0.5],
    [[now - 2 * HALF_LIFE_DAYS * DAY], 0.25],
    [[now, now - HALF_LIFE_DAYS * DAY], 1.5],
    [[now + 5 * DAY], 1],
  ])('launches at %j weigh %j', (times, weight) => {
    expect(frecency(times, now)).toBeCloseTo(weight, 6);
  });

  it('the boost grows with use, stays below a band\'s step and reaches 1 at three fresh launches', () => {
    expect(usageBoost(0)).toBe(0);
    expect(usageBoost(3)).toBe(1);
    expect(usageBoost(1)).toBeLessThan(usageBoost(2));
    expect(usageBoost(1e9)).toBeLessThanOrEqual(2);
  });

  it('moves an entry up inside its band, never above a better match', () => {
    const daily = usageBoost(frecency([now, now - DAY, now - 2 * DAY], now));
    // "note": both begin with it, and three launches put the daily one first.
    expect(ranked(['Notepad', 'Notepad++'], 'note', { 'Notepad++': daily })).toEqual(['Notepad++', 'Notepad']);
    // One launch weeks ago is not enough against the shorter name.
    expect(ranked(['Notepad', 'Notepad++'], 'note', { 'Notepad++': usageBoost(frecency([now - 20 * DAY], now)) })).toEqual([
      'Notepad',
      'Notepad++',
    ]);
    // "notepad": the exact name stays first, however much the other is used.
    expect(ranked(['Notepad++', 'Notepad'], 'notepad', { 'Notepad++': usageBoost(1e6) })).toEqual(['Notepad', 'Notepad++']);
    // A fuzzy match never climbs over a word start.
    expect(ranked(['Visual Studio Code', 'Barcode Scanner'], 'code', { 'Barcode Scanner': usageBoost(1e6) })).toEqual([
      'Visual Studio Code',
      'Barcode Scanner',
    ]);
  });

  it('old launches fade: use months ago counts less than use this week', () => {
    const old = usageBoost(frecency([now - 120 * DAY, now - 121 * DAY, now - 122 * DAY, now - 123 * DAY], now));
    const recent = usageBoost(frecency([now - 2 * DAY], now));
    expect(old).toBeLessThan(recent);
  });

  it('reads the host\'s answer, leaving out what is not of its shape', () => {
    const usage = readUsage({
      launches: [
        { id: 'a', times: [1, 2] },
        { id: 'b', times: ['x', 3, null] },
        { id: 7, times: [1] },
        { id: 'c', times: [] },
        { id: 'd' },
        null,
      ],
    });
    expect([...usage]).toEqual([
      ['a', [1000, 2000]],
      ['b', [3000]],
    ]);
    expect(readUsage(null).size).toBe(0);
    expect(readUsage({ launches: 'x' }).size).toBe(0);
  });
});
