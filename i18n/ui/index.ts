import { zhCN } from './zh-CN';
import { zhTW } from './zh-TW';
import { enUS } from './en-US';
import { jaJP } from './ja-JP';
import { koKR } from './ko-KR';
import { deDE } from './de-DE';
import { frFR } from './fr-FR';
import { esES } from './es-ES';
import { ptBR } from './pt-BR';
import { ruRU } from './ru-RU';
import type { MessageKey } from './types';

export type { MessageKey } from './types';

export const SUPPORTED_LOCALES = [
  { code: 'zh-CN', label: '简体中文' },
  { code: 'zh-TW', label: '繁體中文' },
  { code: 'en-US', label: 'English' },
  { code: 'ja-JP', label: '日本語' },
  { code: 'ko-KR', label: '한국어' },
  { code: 'de-DE', label: 'Deutsch' },
  { code: 'fr-FR', label: 'Français' },
  { code: 'es-ES', label: 'Español' },
  { code: 'pt-BR', label: 'Português (Brasil)' },
  { code: 'ru-RU', label: 'Русский' },
] as const;

export type LocaleCode = (typeof SUPPORTED_LOCALES)[number]['code'];

export const FALLBACK_LOCALE: LocaleCode = 'en-US';
export const FOLLOW_SYSTEM = 'system';

/** Partial so that a lookup of an unknown key is typed as possibly missing. */
export const DICTIONARIES: Record<LocaleCode, Partial<Record<string, string>>> = {
  'zh-CN': zhCN,
  'zh-TW': zhTW,
  'en-US': enUS,
  'ja-JP': jaJP,
  'ko-KR': koKR,
  'de-DE': deDE,
  'fr-FR': frFR,
  'es-ES': esES,
  'pt-BR': ptBR,
  'ru-RU': ruRU,
};

export function isLocaleCode(value: unknown): value is LocaleCode {
  return SUPPORTED_LOCALES.some((l) => l.code === value);
}

export type { MessageKey as Key };
export const MESSAGE_KEYS = Object.keys(zhCN) as MessageKey[];
