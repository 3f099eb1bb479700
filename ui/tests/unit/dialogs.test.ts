import { describe, expect, it } from 'vitest';
import { createDialogService } from '../../src/app/dialogs';

describe('dialog service', () => {
  it.each([
    ['prompt accepted', (d: ReturnType<typeof createDialogService>) => d.dialogs.prompt('Name', 'x'), 'accept', 'typed', 'typed'],
    ['prompt cancelled', (d: ReturnType<typeof createDialogService>) => d.dialogs.prompt('Name'), 'cancel', undefined, null],
    ['question accepted', (d: ReturnType<typeof createDialogService>) => d.dialogs.confirm('Sure?'), 'accept', undefined, true],
    ['question cancelled', (d: ReturnType<typeof createDialogService>) => d.dialogs.confirm('Sure?'), 'cancel', undefined, false],
    ['list picked', (d: ReturnType<typeof createDialogService>) => d.dialogs.choose('Pick', [{ value: 'a', label: 'A' }]), 'accept', 'a', 'a'],
    ['list cancelled', (d: ReturnType<typeof createDialogService>) => d.dialogs.choose('Pick', []), 'cancel', undefined, null],
    ['notice', (d: ReturnType<typeof createDialogService>) => d.dialogs.inform('Done'), 'accept', undefined, undefined],
    ['link opened once', (d: ReturnType<typeof createDialogService>) => d.dialogs.consent('Open?', 'Always'), 'accept', 'once', 'once'],
    ['link allowed for good', (d: ReturnType<typeof createDialogService>) => d.dialogs.consent('Open?', 'Always'), 'accept', 'always', 'always'],
    ['link cancelled', (d: ReturnType<typeof createDialogService>) => d.dialogs.consent('Open?', 'Always'), 'cancel', undefined, null],
  ] as const)('%s', async (_label, ask, how, value, expected) => {
    const d = createDialogService();
    const answer = ask(d);
    expect(d.state.current).not.toBeNull();
    if (how === 'accept') d.accept(value);
    else d.cancel();
    expect(await answer).toBe(expected);
    expect(d.state.current).toBeNull();
  });

  it('shows one request at a time, the next when the first is answered', async () => {
    const d = createDialogService();
    const first = d.dialogs.confirm('first');
    const second = d.dialogs.prompt('second', 'default');
    expect(d.state.current).toMatchObject({ kind: 'confirm', message: 'first' });
    d.accept();
    expect(await first).toBe(true);
    expect(d.state.current).toMatchObject({ kind: 'prompt', message: 'second', value: 'default' });
    d.cancel();
    expect(await second).toBeNull();
    // An answer without an open dialog changes nothing.
    d.accept('stray');
    expect(d.state.current).toBeNull();
  });
});
