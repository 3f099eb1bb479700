import { ref } from 'vue';
import {
  DICTIONARIES,
  FALLBACK_LOCALE,
  SUPPORTED_LOCALES,
  type LocaleCode,
  type MessageKey,
} from '../../i18n/ui/index';

export { SUPPORTED_LOCALES, FALLBACK_LOCALE, FOLLOW_SYSTEM, type LocaleCode, type MessageKey } from '../../i18n/ui/index';

export type Params = Record<string, string | number>;

/** Maps any language tag to one of the ten locales. */
export function resolveLocale(tag?: string | null): LocaleCode {
  const value = (tag ?? '').trim().replace(/_/g, '-').toLowerCase();
  if (value === '') return FALLBACK_LOCALE;
  const dash = value.indexOf('-');
  const lang = dash < 0 ? value : value.slice(0, dash);
  if (lang === 'zh') {
    // A script or region subtag decides; "hk" in zh-Hans-HK still means traditional.
    return /-(hant|tw|hk|mo)(?![A-Za-z0-9_])/.test(value) ? 'zh-TW' : 'zh-CN';
  }
  const match = SUPPORTED_LOCALES.find((l) => l.code.toLowerCase().split('-')[0] === lang);
  return match ? match.code : FALLBACK_LOCALE;
}

function initialLocale(): LocaleCode {
  const nav = typeof navigator !== 'undefined' ? navigator.language : '';
  return resolveLocale(nav);
}

/** The current locale; reactive so every text and the name order follow it at once. */
export const locale = ref<LocaleCode>(initialLocale());

export function setLocale(code: LocaleCode): void {
  locale.value = code;
  if (typeof document !== 'undefined') document.documentElement.lang = code;
}

export function t(key: MessageKey | string, params?: Params): string {
  const template =
    DICTIONARIES[locale.value][key] ?? DICTIONARIES[FALLBACK_LOCALE][key] ?? DICTIONARIES['zh-CN'][key] ?? key;
  if (!params) return template;
  // One left-to-right pass: inserted values are never searched again.
  return template.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

export function allTranslations(key: MessageKey): string[] {
  return SUPPORTED_LOCALES.map((l) => DICTIONARIES[l.code][key] ?? key);
}

const collators = new Map<string, Intl.Collator>();
/** The locale's default collation, cached because sorting 1000 names calls it often. */
export function collator(code: string = locale.value): Intl.Collator {
  let c = collators.get(code);
  if (!c) {
    c = new Intl.Collator(code);
    collators.set(code, c);
  }
  return c;
}
