import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { InstallPlan, InstallerSettings, OperationResult } from '../src/backend/types';
import { ToastProvider, useAutomaticToasts } from '../src/components/toast';
import { resetSetupStore, useSetupStore, type SetupFields } from '../src/store/setupStore';
import { loadBackendTable } from './backendTexts';

const table = loadBackendTable() as Record<string, Record<string, string>>;

function Frame() {
  useAutomaticToasts();
  return null;
}

function toasts() {
  return screen.queryAllByTestId('toast').map((node) => ({
    kind: node.dataset.kind,
    title: node.querySelector('[data-testid=toast-title]')?.textContent,
    code: node.querySelector('[data-testid=toast-code]')?.textContent ?? null,
    message: node.querySelector('[data-testid=toast-message]')?.textContent,
  }));
}

const set = (fields: Partial<SetupFields>) => act(() => useSetupStore.setState(fields));
const plan = (warnings: string[]) => ({ warnings, steps: [] }) as unknown as InstallPlan;
let runs = 0;
const finish = (response: Partial<OperationResult>) =>
  set({
    result: {
      action: 'install',
      force: false,
      completedAt: `2026-01-01T00:00:0${(runs += 1)}Z`,
      response: { success: false, message: '', requiresConfirmation: false, cancelled: false, ...response },
    },
  });

describe('automatic toasts', () => {
  afterEach(() => resetSetupStore());

  const mount = () =>
    render(
      <ToastProvider>
        <Frame />
      </ToastProvider>,
    );

  it('a store error toasts once per new text; silent texts never', () => {
    mount();
    set({ error: table.results.cancelled });
    set({ error: table.results.passwordRequired });
    expect(toasts()).toEqual([]);

    set({ error: 'Canceled by user' });
    expect(toasts()).toEqual([
      { kind: 'error', title: 'Action failed', code: 'QX-099', message: 'The action could not be completed.' },
    ]);
    set({ error: null });
    set({ error: 'Canceled by user' });
    expect(toasts()).toHaveLength(1);
    set({ error: table.results.lockPresent });
    set({ error: 'Canceled by user' });
    expect(toasts()).toHaveLength(3);
  });

  it('the version warning of a plan toasts once until a plan comes without it', () => {
    mount();
    const warning = table.failures.versionUnreadable;
    set({ plan: plan(['Something else', warning]) });
    expect(toasts()).toEqual([
      {
        kind: 'error',
        title: 'Version link issue',
        code: 'QX-002',
        message: 'One or more links are invalid or not trusted.',
      },
    ]);
    set({ plan: plan([warning]) });
    expect(toasts()).toHaveLength(1);
    set({ plan: plan([]) });
    set({ plan: plan([warning]) });
    expect(toasts()).toHaveLength(2);
  });

  it('a finished run toasts its outcome, except cancelled, confirmation and silent failures', () => {
    mount();
    finish({ success: true, message: '' });
    finish({ success: true, message: table.results.installSuccess });
    finish({ cancelled: true, message: 'Something failed' });
    finish({ requiresConfirmation: true, message: 'Needs a yes' });
    finish({ message: table.extraction.wrongPassword.replace('{}', 'bad') });
    finish({ message: table.failures.serversDatInUse });
    expect(toasts()).toEqual([
      { kind: 'success', title: 'Completed', code: null, message: 'Setup finished successfully.' },
      { kind: 'success', title: 'Completed', code: null, message: table.results.installSuccess },
      {
        kind: 'error',
        title: 'Setup did not finish',
        code: 'QX-007',
        message: "The game's server list (servers.dat) is open in another program.",
      },
    ]);
    // The same result again, a re-render, raises nothing.
    set({ result: { ...useSetupStore.getState().result! } });
    expect(toasts()).toHaveLength(3);
  });

  it('a failed run, whose text is also the store error, raises one toast', () => {
    mount();
    const message = table.failures.serversDatInUse;
    set({
      error: message,
      result: {
        action: 'install',
        force: false,
        completedAt: '2026-01-01T00:01:00Z',
        response: { success: false, message, requiresConfirmation: false, cancelled: false },
      },
    });
    expect(toasts()).toEqual([
      {
        kind: 'error',
        title: 'Setup did not finish',
        code: 'QX-007',
        message: "The game's server list (servers.dat) is open in another program.",
      },
    ]);
    // A validation that stops the next attempt before any run is an error of its own.
    set({ result: null, error: table.failures.minecraftDirRequired });
    expect(toasts().map((toast) => toast.title)).toEqual(['Setup did not finish', 'Action failed']);
  });

  it('in German the titles are German, the support-code texts English, and a language change repeats nothing', () => {
    mount();
    set({ settings: { language: 'de' } as unknown as InstallerSettings });
    set({ error: table.failures.versionUnreadable });
    expect(toasts()).toEqual([
      {
        kind: 'error',
        title: 'Aktion fehlgeschlagen',
        code: 'QX-002',
        message: 'One or more links are invalid or not trusted.',
      },
    ]);
    set({ settings: { language: 'en' } as unknown as InstallerSettings });
    expect(toasts()).toHaveLength(1);
  });
});
