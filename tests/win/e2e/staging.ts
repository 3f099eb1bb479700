// Where the build stages velkaro.exe with the stand-in runtime, and the registry
// record through which a program without the loader beside it finds the runtime.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { BUILD, REPO, WINE_ROOT, windowsPath } from './wine';

const STAGE = join(BUILD, 'tests/win/e2e-stage');
/** The program with WebView2Loader.dll beside it. */
export const LOADER_PROGRAM = join(STAGE, 'velkaro.exe');
/** The same program alone in its folder. */
export const RUNTIME_PROGRAM = join(STAGE, 'runtime-route/velkaro.exe');
/** The folder an installed runtime is recorded under (its DLL below, by architecture). */
const RUNTIME_FOLDER = join(STAGE, 'webview2-runtime');

const CLIENT_STATE = 'HKCU\\SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';

function reg(args: string[]): Promise<number> {
  return new Promise((resolve) => {
    execFile(join(REPO, 'tests/win/wine-run'), ['reg', ...args], { env: { ...process.env, VELKARO_WINE_ROOT: WINE_ROOT } }, (error) =>
      resolve(error ? Number((error as { code?: number }).code ?? 1) : 0),
    );
  });
}

export async function useInstalledRuntime(): Promise<void> {
  const code = await reg(['add', CLIENT_STATE, '/v', 'EBWebView', '/d', windowsPath(RUNTIME_FOLDER), '/f']);
  if (code !== 0) throw new Error('cannot record the installed runtime');
}

/** No installed runtime (a missing value is fine). */
export async function useNoInstalledRuntime(): Promise<void> {
  await reg(['delete', CLIENT_STATE, '/v', 'EBWebView', '/f']);
}
