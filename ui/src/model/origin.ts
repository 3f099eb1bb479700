// What the question about a downloaded shortcut shows of it: the file's name and the host it came
// from, in forms that cannot pass for something else.

/** Characters that reorder or hide the text around them, and control characters. */
const MISLEADING = /[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]/gu;

const MAX_SHOWN = 80;

function shortened(text: string): string {
  const chars = Array.from(text);
  return chars.length <= MAX_SHOWN ? text : `${chars.slice(0, MAX_SHOWN - 1).join('')}…`;
}

/**
 * The last part of a path, each character that reorders or hides text replaced by U+FFFD, so that
 * "invoice\u202Efdp.lnk" shows what it is.
 */
export function shownFileName(path: string): string {
  const parts = path.split(/[\\/]+/).filter((p) => p !== '');
  return shortened((parts.at(-1) ?? '').replace(MISLEADING, '\ufffd'));
}

/**
 * The host of the address a download came from, or '' when it names none that can be shown: only
 * web and FTP addresses count, and the host comes as the address parser writes it (international
 * names in their ASCII form, so that look-alike letters show as what they are).
 */
export function downloadHost(address: string): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return '';
  }
  if (!['http:', 'https:', 'ftp:'].includes(url.protocol)) return '';
  return shortened(url.hostname);
}
