// The Windows side of the flows: velkaro.exe started under the build tree's Wine
// prefix (the one scripts/test-windows prepares), paths between the two systems,
// and the tool that looks at the program's window and tray from outside.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { userInfo } from 'node:os';
import { join, resolve, sep } from 'node:path';

// Loaded by Playwright as a CommonJS module (the repository root has no package of its own).
export const REPO = resolve(__dirname, '../../..');
export const BUILD = resolve(REPO, process.env.VELKARO_WINDOWS_BUILD ?? 'build/windows');
export const WINE_ROOT = process.env.VELKARO_WINE_ROOT ?? join(BUILD, 'wine');
export const PREFIX = join(WINE_ROOT, 'prefix');
const WINE_RUN = join(REPO, 'tests/win/wine-run');
export const HELPERS = join(BUILD, 'tests/win/e2e');

/** The Windows user's folders in the prefix, as the program sees them. */
export const USER_HOME = `C:\\users\\${userInfo().username}`;
export const DESKTOP = `${USER_HOME}\\Desktop`;
export const APP_DATA = `${USER_HOME}\\AppData\\Roaming\\com.velkaro.app`;

/** A Windows path of the prefix (C:) or of the Linux file system (Z:) as a Linux path. */
export function unixPath(windows: string): string {
  const drive = windows.slice(0, 2).toUpperCase();
  const rest = windows.slice(3).split('\\').join('/');
  if (drive === 'C:') return join(PREFIX, 'drive_c', rest);
  if (drive === 'Z:') return `/${rest}`;
  throw new Error(`no Linux place for ${windows}`);
}

/** A Linux path as the program sees it. */
export function windowsPath(unix: string): string {
  const driveC = join(PREFIX, 'drive_c') + sep;
  if (unix.startsWith(driveC)) return `C:\\${unix.slice(driveC.length).split('/').join('\\')}`;
  return `Z:${unix.split('/').join('\\')}`;
}

function wineEnv(extra: Record<string, string> = {}): NodeJS.ProcessEnv {
  return { ...process.env, VELKARO_WINE_ROOT: WINE_ROOT, ...extra };
}

/** Runs the tool once; its JSON answer. */
export function tool(...args: string[]): Promise<any> {
  return new Promise((resolveAnswer, reject) => {
    execFile(WINE_RUN, [join(HELPERS, 'velkaro_e2e_tool.exe'), ...args], { env: wineEnv(), timeout: 30_000 }, (error, stdout) => {
      const line = stdout.trim().split('\n').filter((l) => l.startsWith('{')).pop();
      if (!line) return reject(new Error(`tool ${args.join(' ')} answered nothing${error ? `: ${error.message}` : ''}`));
      resolveAnswer(JSON.parse(line));
    });
  });
}

export interface WindowState {
  visible: boolean;
  minimized: boolean;
  rect: [number, number, number, number];
  client: [number, number];
  pid: number;
  error?: string;
}

export const mainWindow = (): Promise<WindowState> => tool('window');

export class Program {
  readonly exited: Promise<number>;
  exitCode: number | undefined;
  output = '';

  private constructor(private readonly child: ChildProcess) {
    child.stdout?.on('data', (d) => (this.output += d));
    child.stderr?.on('data', (d) => (this.output += d));
    this.exited = new Promise((r) =>
      child.on('exit', (code, signal) => {
        this.exitCode = code ?? (signal ? 128 : -1);
        r(this.exitCode);
      }),
    );
  }

  /** Starts a Windows program under Wine with extra environment variables. */
  static start(exe: string, env: Record<string, string>): Program {
    if (!existsSync(exe)) throw new Error(`no program at ${exe}`);
    const child = spawn(WINE_RUN, [exe], { env: wineEnv(env), stdio: ['ignore', 'pipe', 'pipe'] });
    return new Program(child);
  }

  /** The exit code, or undefined when it has not ended in time. */
  async exitWithin(ms: number): Promise<number | undefined> {
    return Promise.race([this.exited, new Promise<undefined>((r) => setTimeout(() => r(undefined), ms))]);
  }

  /** Ends it at once, whatever state it is in (a failed flow). */
  async end(): Promise<void> {
    if (this.exitCode !== undefined) return;
    await tool('end').catch(() => undefined);
    if ((await this.exitWithin(5000)) === undefined) this.child.kill('SIGKILL');
    await this.exited;
  }
}
