import { vi } from 'vitest';
import { createController, type Deps } from '../../src/app/controller';
import { HostError, type HostEvent } from '../../src/host/bridge';
import type { Choice, Consent } from '../../src/app/dialogs';
import type { AppStateData } from '../../src/model/types';
import { stateWith } from './fixtures';

type Handler = (args: Record<string, unknown>) => unknown;

/** A scripted host: commands answer from handlers, every request is recorded. */
export class FakeHost {
  calls: { cmd: string; args: Record<string, unknown> }[] = [];
  handlers = new Map<string, Handler>();
  stored: AppStateData;
  eventHandlers = new Set<(e: HostEvent) => void>();
  prompts: (string | null)[] = [];
  confirms: boolean[] = [];
  /** Answers of list picks: the chosen value, or null for a cancel. */
  choices: (string | null)[] = [];
  offered: Choice[][] = [];
  informed: string[] = [];
  /** Answers of the question whether to open a link; none left cancels. */
  consents: Consent[] = [];
  /** The box label offered with each such question. */
  consentBoxes: string[] = [];
  asked: string[] = [];
  /** The label of each question's OK button, undefined for the plain OK. */
  acceptLabels: (string | undefined)[] = [];
  promptDefaults: string[] = [];
  downloads: { name: string; text: string }[] = [];
  languages = { preferred: ['en-US'] as string[], display: 'en-US' };
  events = new EventTarget();

  constructor(stored: AppStateData = stateWith()) {
    this.stored = stored;
    this.on('get_app_state', () => JSON.parse(JSON.stringify(this.stored)));
    this.on('save_app_state', (a) => {
      this.stored = JSON.parse(JSON.stringify(a.state));
      return null;
    });
    this.on('get_system_locale', () => '');
    this.on('set_language', (a) => a.locale);
    for (const cmd of ['set_window_always_on_top', 'set_launch_at_startup', 'set_global_hot_key', 'minimize_window', 'hide_window_to_tray', 'exit_app', 'show_docked_window', 'hide_docked_window', 'open_target_folder', 'shell.start_dragging']) {
      this.on(cmd, () => null);
    }
    this.on('shell.capabilities', () => ({ runAsAdministrator: false }));
    this.on('get_usage', () => ({ launches: [] }));
    this.on('snap_window_if_near_edge', () => ({ docked: false, position: 'none' }));
    this.on('extract_icon_data', () => {
      throw new HostError('no icon');
    });
  }

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  /**
   * Answers cmd with handler after a moment, as a host busy with a file would, and keeps the
   * most requests of it that were out at one time.
   */
  slow(cmd: string, handler: Handler): { most: number } {
    const seen = { most: 0 };
    let out = 0;
    this.on(cmd, async (args) => {
      out += 1;
      seen.most = Math.max(seen.most, out);
      await new Promise((r) => setTimeout(r, 1));
      out -= 1;
      return handler(args);
    });
    return seen;
  }

  fail(cmd: string, text: string): this {
    return this.on(cmd, () => {
      throw new HostError(text);
    });
  }

  names(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  sent(cmd: string): { cmd: string; args: Record<string, unknown> }[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  count(cmd: string): number {
    return this.calls.filter((c) => c.cmd === cmd).length;
  }

  emit(event: HostEvent): void {
    for (const h of this.eventHandlers) h(event);
  }

  deps(): Deps {
    return {
      invoke: vi.fn(async (cmd: string, args: object = {}) => {
        this.calls.push({ cmd, args: args as Record<string, unknown> });
        const handler = this.handlers.get(cmd);
        if (!handler) throw new HostError(`unknown command "${cmd}"`);
        return handler(args as Record<string, unknown>);
      }) as Deps['invoke'],
      onHostEvent: (h) => {
        this.eventHandlers.add(h);
        return () => this.eventHandlers.delete(h);
      },
      dialogs: {
        prompt: async (message, defaultText) => {
          this.asked.push(message);
          this.promptDefaults.push(defaultText ?? '');
          return this.prompts.length ? this.prompts.shift()! : null;
        },
        confirm: async (message, acceptLabel) => {
          this.asked.push(message);
          this.acceptLabels.push(acceptLabel);
          return this.confirms.length ? this.confirms.shift()! : false;
        },
        choose: async (message, choices) => {
          this.asked.push(message);
          this.offered.push(choices.map((c) => ({ ...c })));
          return this.choices.length ? this.choices.shift()! : null;
        },
        inform: async (message) => {
          this.informed.push(message);
        },
        consent: async (message, always) => {
          this.asked.push(message);
          this.consentBoxes.push(always);
          return this.consents.length ? this.consents.shift()! : null;
        },
      },
      languages: () => this.languages,
      download: (name, text) => this.downloads.push({ name, text }),
      events: this.events,
    };
  }

  controller() {
    return createController(this.deps());
  }
}

/** Lets every pending promise chain run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
