// The apps of the Start menu as the host lists them: checked, put in name order and searched.
import { collator } from '../i18n';
import { prepare, rankItems, type Prepared } from './match';

export interface StartMenuApp {
  /** The shortcut's file name without its extension. */
  name: string;
  /** The shortcut file itself: what is read when the app is added. */
  path: string;
  /** The program, or for an Internet shortcut its address. */
  targetPath: string;
  arguments: string;
  iconPath: string;
  iconIndex: number;
}

/** Why the host's listing is not the whole menu: entries left unread, exactly so many or more. */
export interface StartMenuStop {
  leftOut: number;
  exact: boolean;
}

export interface StartMenuListing {
  apps: StartMenuApp[];
  /** null: the host looked at every entry of the menu. */
  stopped: StartMenuStop | null;
}

const TEXT_MEMBERS = ['name', 'path', 'targetPath', 'arguments', 'iconPath'] as const;

/**
 * The well-formed items of the host's answer, each once by path. Anything else is left out
 * rather than shown half: the list is an offer, and an item that can't be read is no loss.
 */
export function readStartMenuApps(answer: unknown): StartMenuApp[] {
  if (!Array.isArray(answer)) return [];
  const seen = new Set<string>();
  const apps: StartMenuApp[] = [];
  for (const item of answer) {
    if (typeof item !== 'object' || item === null) continue;
    const record = item as Record<string, unknown>;
    if (!TEXT_MEMBERS.every((key) => typeof record[key] === 'string')) continue;
    const iconIndex = record.iconIndex;
    if (typeof iconIndex !== 'number' || !Number.isInteger(iconIndex)) continue;
    const path = record.path as string;
    if (path === '' || seen.has(path)) continue;
    seen.add(path);
    apps.push({
      name: record.name as string,
      path,
      targetPath: record.targetPath as string,
      arguments: record.arguments as string,
      iconPath: record.iconPath as string,
      iconIndex,
    });
  }
  return apps;
}

/**
 * The host's answer: its apps as readStartMenuApps takes them, and whether it stopped before
 * the end of the menu. A stop that can't be read still counts as one (with nothing counted),
 * so that a list cut short never passes for the whole menu.
 */
export function readStartMenuListing(answer: unknown): StartMenuListing {
  const record = typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
  const apps = readStartMenuApps(record.apps);
  const stopped = record.stopped;
  if (stopped === null || stopped === undefined) return { apps, stopped: null };
  const stop = typeof stopped === 'object' ? (stopped as Record<string, unknown>) : {};
  const leftOut = stop.leftOut;
  const counted = typeof leftOut === 'number' && Number.isSafeInteger(leftOut) && leftOut >= 0;
  return { apps, stopped: { leftOut: counted ? leftOut : 0, exact: counted && stop.exact === true } };
}

/** Name order in the given language; equal names by path, so the order never depends on the host's. */
export function sortStartMenuApps(apps: readonly StartMenuApp[], localeCode?: string): StartMenuApp[] {
  const compare = collator(localeCode).compare;
  return [...apps].sort((a, b) => compare(a.name, b.name) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
}

const preparedNames = new WeakMap<StartMenuApp, Prepared>();

/** The apps whose name matches the query, best first, ranked as the main search ranks names. */
export function filterStartMenuApps(apps: readonly StartMenuApp[], query: string): StartMenuApp[] {
  return rankItems(apps, query, (app) => {
    let name = preparedNames.get(app);
    if (!name) preparedNames.set(app, (name = prepare(app.name)));
    return { name };
  });
}

export function isInternetShortcut(path: string): boolean {
  return path.toLowerCase().endsWith('.url');
}

/** A desktop application entry, which names the command it runs inside itself. */
export function isDesktopEntry(path: string): boolean {
  return path.trim().toLowerCase().endsWith('.desktop');
}

/**
 * What to ask `extract_icon_data` for an app's icon, or null when it names no source. An
 * Internet shortcut's target is an address, never a file to take an icon from.
 */
export function iconSource(app: StartMenuApp): { iconPath: string; targetPath: string; iconIndex: number } | null {
  const targetPath = isInternetShortcut(app.path) ? '' : app.targetPath;
  if (app.iconPath === '' && targetPath === '') return null;
  return { iconPath: app.iconPath, targetPath, iconIndex: app.iconIndex };
}

/** The badge shown until (or instead of) the icon: the name's first character in upper case. */
export function appLetter(name: string): string {
  const first = Array.from(name.trim())[0];
  return first === undefined ? '?' : first.toUpperCase();
}
