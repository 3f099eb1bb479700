import { afterEach, describe, expect, it } from 'vitest';
import { allTranslations, locale, resolveLocale, setLocale, t } from '../../src/i18n';
import { DICTIONARIES, MESSAGE_KEYS, SUPPORTED_LOCALES } from '../../../i18n/ui/index';

afterEach(() => setLocale('en-US'));

describe('resolveLocale', () => {
  it.each([
    ['zh-Hant-HK', 'zh-TW'],
    ['zh_TW', 'zh-TW'],
    ['zh-HK', 'zh-TW'],
    ['zh-MO', 'zh-TW'],
    ['zh-Hans-HK', 'zh-TW'],
    ['zh', 'zh-CN'],
    ['zh-CN', 'zh-CN'],
    ['zh-SG', 'zh-CN'],
    ['zh-twx', 'zh-CN'],
    ['zh-tw0', 'zh-CN'],
    ['zh-tw_x', 'zh-TW'],
    ['pt-PT', 'pt-BR'],
    ['en-GB', 'en-US'],
    ['de-AT', 'de-DE'],
    ['  FR_ca  ', 'fr-FR'],
    ['ja', 'ja-JP'],
    ['ko-KR', 'ko-KR'],
    ['ru', 'ru-RU'],
    ['es-MX', 'es-ES'],
    ['it-IT', 'en-US'],
    ['', 'en-US'],
    [undefined, 'en-US'],
    [null, 'en-US'],
  ])('%j gives %s', (tag, expected) => {
    expect(resolveLocale(tag as string | undefined)).toBe(expected);
  });
});

describe('t', () => {
  it('leaves placeholders without a value untouched', () => {
    expect(t('msg.importFailed')).toBe('Import failed: {error}');
    expect(t('msg.importFailed', { other: 'x' })).toBe('Import failed: {error}');
  });

  it('inserts values in one pass, never re-reading an inserted placeholder', () => {
    expect(t('confirm.deleteGroup', { name: '{ungrouped}', ungrouped: 'U' })).toBe(
      'Delete group "{ungrouped}"? Its shortcuts will be moved to "U".',
    );
    expect(t('msg.importFailed', { error: 42 })).toBe('Import failed: 42');
  });

  it('returns an unknown key as its text', () => {
    expect(t('no.such.key')).toBe('no.such.key');
  });

  it('follows the current locale and sets the document language', () => {
    setLocale('de-DE');
    expect(locale.value).toBe('de-DE');
    expect(document.documentElement.lang).toBe('de-DE');
    expect(t('group.ungrouped')).toBe('Ohne Gruppe');
  });
});

describe('dictionaries', () => {
  it('allTranslations lists one text per locale in table order', () => {
    const texts = allTranslations('group.common');
    expect(texts).toEqual(['常用', '常用', 'Favorites', 'お気に入り', '즐겨찾기', 'Favoriten', 'Favoris', 'Favoritos', 'Favoritos', 'Избранное']);
    expect(allTranslations('group.ungrouped')).toEqual([
      '未分组', '未分組', 'Ungrouped', '未分類', '미분류', 'Ohne Gruppe', 'Sans groupe', 'Sin grupo', 'Sem grupo', 'Без группы',
    ]);
  });

  // The type checker proves the same at build time; this guards the runtime objects too.
  it('every dictionary has the reference keys and the same placeholders', () => {
    const names = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();
    for (const { code } of SUPPORTED_LOCALES) {
      const dict = DICTIONARIES[code];
      expect(Object.keys(dict).sort(), code).toEqual([...MESSAGE_KEYS].sort());
      for (const key of MESSAGE_KEYS) {
        expect(names(dict[key]!), `${code} ${key}`).toEqual(names(DICTIONARIES['zh-CN'][key]!));
        expect(dict[key]!.trim(), `${code} ${key}`).not.toBe('');
      }
    }
  });

  it('names the product and the state file where the reference text does', () => {
    for (const { code } of SUPPORTED_LOCALES) {
      for (const key of MESSAGE_KEYS) {
        for (const word of ['Velkaro', 'velkaro.json']) {
          if (DICTIONARIES['en-US'][key]!.includes(word)) expect(DICTIONARIES[code][key], `${code} ${key}`).toContain(word);
        }
      }
    }
  });
});
