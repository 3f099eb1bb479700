// The app's own modal dialogs: a text prompt, an OK/Cancel question, a pick from a list, a
// notice and the question whether to open a link, with its box to allow such links for good. Operations await an answer; the dialog layer renders whichever request is current
// and answers it. Requests made while one is open wait their turn.
import { reactive } from 'vue';

export interface Choice {
  value: string;
  label: string;
  /** Marked as the present choice. */
  current?: boolean;
}

export interface Dialogs {
  /** The typed text, or null when cancelled. */
  prompt(message: string, defaultText?: string): Promise<string | null>;
  /** acceptLabel names the action in place of OK. */
  confirm(message: string, acceptLabel?: string): Promise<boolean>;
  /** The value of the picked choice, or null when cancelled. */
  choose(title: string, choices: readonly Choice[]): Promise<string | null>;
  /** A message the user acknowledges. */
  inform(message: string): Promise<void>;
  /**
   * Whether to open a link: 'once' for Open, 'always' for Open with the box (labelled
   * `always`) ticked, null when cancelled.
   */
  consent(message: string, always: string): Promise<Consent>;
}

export type Consent = 'once' | 'always' | null;

export type DialogRequest =
  | { kind: 'prompt'; message: string; value: string }
  | { kind: 'confirm'; message: string; acceptLabel?: string }
  | { kind: 'choose'; message: string; choices: readonly Choice[] }
  | { kind: 'inform'; message: string }
  | { kind: 'consent'; message: string; always: string };

interface Waiting {
  request: DialogRequest & { serial: number };
  settle(answer: string | boolean | null): void;
}

export function createDialogService() {
  const state = reactive({ current: null as (DialogRequest & { serial: number }) | null });
  const queue: Waiting[] = [];
  let active: Waiting | null = null;
  let serial = 0;

  function next(): void {
    if (active || queue.length === 0) return;
    active = queue.shift()!;
    state.current = active.request;
  }

  function open(request: DialogRequest): Promise<string | boolean | null> {
    return new Promise((resolve) => {
      queue.push({ request: { ...request, serial: ++serial }, settle: resolve });
      next();
    });
  }

  function finish(answer: string | boolean | null): void {
    const done = active;
    if (!done) return;
    active = null;
    state.current = null;
    done.settle(answer);
    next();
  }

  const dialogs: Dialogs = {
    prompt: async (message, defaultText = '') =>
      (await open({ kind: 'prompt', message, value: defaultText })) as string | null,
    confirm: async (message, acceptLabel) => (await open({ kind: 'confirm', message, acceptLabel })) === true,
    choose: async (message, choices) => (await open({ kind: 'choose', message, choices })) as string | null,
    inform: async (message) => {
      await open({ kind: 'inform', message });
    },
    consent: async (message, always) => {
      const answer = await open({ kind: 'consent', message, always });
      return answer === 'always' ? 'always' : answer === null ? null : 'once';
    },
  };

  return {
    state,
    dialogs,
    /** OK: the prompt's text, true for a question, the picked value for a list, 'always' or 'once' for a link. */
    accept(value?: string): void {
      const kind = active?.request.kind;
      finish(kind === 'confirm' ? true : kind === 'inform' ? null : (value ?? ''));
    },
    cancel(): void {
      finish(active?.request.kind === 'confirm' ? false : null);
    },
  };
}

export type DialogService = ReturnType<typeof createDialogService>;
