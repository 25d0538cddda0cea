// The Install page with the real store and a run_install the test answers:
// the archive password road, cancel and retry, and the finish rule.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import type { InstallRequest, OperationResult, ProgressEvent } from '../src/backend/types';
import { ToastProvider } from '../src/components/toast';
import { InstallPage } from '../src/pages/InstallPage';
import { useSetupStore } from '../src/store/setupStore';
import { scenarioTexts } from './backendTexts';
import { deferred, freshStore } from './storeHarness';

const texts = scenarioTexts();
const WRONG = texts.wrongPassword.replace('{}', 'The password provided is incorrect');
const ARCHIVE = '/tmp/zr-work/run-1/ZiduravaduRERFiles.zip';

const failed = (message: string): OperationResult => ({
  success: false,
  message,
  requiresConfirmation: false,
  cancelled: false,
});
const ok = (message = 'Installation Complete!'): OperationResult => ({
  success: true,
  message,
  requiresConfirmation: false,
  cancelled: false,
});

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

/** The store on the scripted back end, with every run_install held until the test answers it. */
async function setUp(startPath = '/install') {
  const { backend } = freshStore({ texts });
  const runs: { request: InstallRequest; answer: ReturnType<typeof deferred<OperationResult>> }[] = [];
  backend.transport.handle('run_install', (args) => {
    const answer = deferred<OperationResult>();
    runs.push({ request: args.request as InstallRequest, answer });
    return answer.promise;
  });
  await useSetupStore.getState().init();
  const emit = (event: Partial<ProgressEvent>) =>
    act(async () => {
      backend.transport.emit('installer://progress', {
        kind: 'progress',
        action: 'install',
        stepIndex: 1,
        totalSteps: texts.installSteps.length,
        stepName: '',
        stepProgress: 0,
        overallProgress: 0,
        statusMessage: '',
        timestamp: '2026-12-16 12:00:00',
        ...event,
      });
      await new Promise((resolve) => setTimeout(resolve, 25)); // one displayed frame
    });
  /** The run up to extraction, with the archive line the password retry reads back. */
  const upToExtraction = async () => {
    await emit({ kind: 'step', stepIndex: 2, statusMessage: texts.installSteps[1] });
    await emit({ kind: 'log', statusMessage: texts.downloadedArchive.replace('{}', ARCHIVE) });
    await emit({ kind: 'step', stepIndex: 3, statusMessage: texts.installSteps[2], overallProgress: 25 });
  };
  const answer = async (index: number, result: OperationResult) => {
    await act(async () => {
      runs[index].answer.resolve(result);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  };
  render(
    <ToastProvider>
      <MemoryRouter initialEntries={[startPath]}>
        <Routes>
          <Route path="/install" element={<InstallPage />} />
          <Route path="/done" element={<span>done page</span>} />
          <Route path="*" element={<span>other page</span>} />
        </Routes>
        <Where />
      </MemoryRouter>
    </ToastProvider>,
  );
  return { backend, runs, emit, upToExtraction, answer };
}

const where = () => screen.getByTestId('where').textContent;
const dialog = () => screen.queryByRole('dialog');
const stepState = (index: number) =>
  within(screen.getByTestId('step-list')).getAllByRole('listitem')[index - 1].dataset.state;

async function typeAndConfirm(password: string) {
  const input = within(screen.getByRole('dialog')).getByLabelText('Archive password');
  fireEvent.change(input, { target: { value: password } });
  await act(async () => {
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Continue' }));
  });
}

describe('InstallPage', () => {
  it('asks for the password, tells a wrong one, waits on the same wrong text, and finishes with the right one', async () => {
    const { runs, upToExtraction, answer, emit } = await setUp();
    act(() => void useSetupStore.getState().execute('install'));
    await waitFor(() => expect(runs).toHaveLength(1));
    expect(runs[0].request.settings.archivePassword).toBe('');
    await upToExtraction();
    expect(stepState(3)).toBe('running');
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeEnabled();

    // 1. Required: the dialog opens by itself.
    await answer(0, failed(texts.passwordRequired));
    const first = await screen.findByRole('dialog', { name: 'Archive password required' });
    expect(within(first).getByLabelText('Archive password')).toHaveAttribute('type', 'password');
    expect(stepState(3)).toBe('paused');

    // Only blanks: refused, nothing runs.
    await typeAndConfirm('   ');
    expect(within(screen.getByRole('dialog')).getByText('Password is required.')).toBeInTheDocument();
    const toast = await screen.findByRole('alert');
    expect(toast).toHaveAttribute('data-kind', 'error');
    expect(within(toast).getByTestId('toast-title')).toHaveTextContent('Archive password required');
    expect(within(toast).getByTestId('toast-message')).toHaveTextContent('Password is required.');
    expect(within(toast).queryByTestId('toast-code')).toBeNull();
    expect(runs).toHaveLength(1);

    // 2. Wrong: sent trimmed, with the archive already on disk, forced.
    await typeAndConfirm('  guess  ');
    await waitFor(() => expect(runs).toHaveLength(2));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(runs[1].request.settings.archivePassword).toBe('guess');
    expect(runs[1].request.settings.localArchivePath).toBe(ARCHIVE);
    expect(runs[1].request.forceReinstall).toBe(true);
    await upToExtraction();
    await answer(1, failed(WRONG));
    expect(await screen.findByRole('dialog', { name: 'Wrong password' })).toBeInTheDocument();
    // The player's own archive setting is back once the retry settled.
    expect(useSetupStore.getState().settings?.localArchivePath).toBe('');

    // 3. The same wrong text again: no dialog by itself, the page waits with Continue.
    await typeAndConfirm('guess2');
    await waitFor(() => expect(runs).toHaveLength(3));
    // The dialog leaves with a 150 ms fade: gone before the failure, so a dialog after it is a new one.
    await waitFor(() => expect(dialog()).toBeNull());
    await upToExtraction();
    await answer(2, failed(WRONG));
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(dialog()).toBeNull();
    expect(stepState(3)).toBe('paused');
    expect(screen.getByTestId('install-sentence')).not.toHaveClass('text-error');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(await screen.findByRole('dialog', { name: 'Wrong password' })).toBeInTheDocument();

    // 4. Right: the run finishes, the password is cleared and the page moves on.
    await typeAndConfirm('secret');
    await waitFor(() => expect(runs).toHaveLength(4));
    expect(runs[3].request.settings.archivePassword).toBe('secret');
    await upToExtraction();
    await emit({ kind: 'done', stepIndex: 9, overallProgress: 100, statusMessage: texts.installSteps[8] });
    await answer(3, ok());
    await waitFor(() => expect(screen.getByRole('button', { name: 'Open folder' })).toBeInTheDocument());
    expect(useSetupStore.getState().settings?.archivePassword).toBe('');
    await waitFor(() => expect(where()).toBe('/done'));
  });

  it('closing the dialog keeps the failure and offers Continue again', async () => {
    const { runs, upToExtraction, answer } = await setUp();
    useSetupStore.getState().patchSettings({ localArchivePath: '/home/player/pack.zip' });
    act(() => void useSetupStore.getState().execute('install'));
    await waitFor(() => expect(runs).toHaveLength(1));
    await upToExtraction();
    await answer(0, failed(texts.passwordRequired));
    const open = await screen.findByRole('dialog');
    fireEvent.click(within(open).getAllByRole('button', { name: 'Cancel' })[0]);
    await waitFor(() => expect(dialog()).toBeNull());
    expect(screen.getByTestId('install-sentence')).toHaveClass('text-error');
    expect(stepState(3)).toBe('failed');
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await typeAndConfirm('pw');
    await waitFor(() => expect(runs).toHaveLength(2));
    expect(runs[1].request.settings.localArchivePath).toBe(ARCHIVE);
    await answer(1, failed('Failed to copy files: disk full'));
    // The player's archive comes back, and a plain failure leaves for the summary.
    expect(useSetupStore.getState().settings?.localArchivePath).toBe('/home/player/pack.zip');
    await waitFor(() => expect(where()).toBe('/done'));
  });

  it('cancels a removal safely: says what stopped, keeps the password, the stopped step is not done, Retry runs it again', async () => {
    const { backend, runs, upToExtraction, answer } = await setUp();
    useSetupStore.getState().patchSettings({ archivePassword: 'kept' });
    act(() => void useSetupStore.getState().execute('uninstall'));
    await waitFor(() => expect(runs).toHaveLength(1));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Removing ZiduravaduRER files...');
    await upToExtraction();
    backend.transport.handle('cancel_install', () => true);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    const cancelling = await screen.findByRole('button', { name: 'Cancelling safely...' });
    expect(cancelling).toBeDisabled();
    expect(backend.count('cancel_install')).toBe(1);
    await answer(0, { success: false, message: texts.cancelled, requiresConfirmation: false, cancelled: true });
    expect(
      await screen.findByText('Removal cancelled safely.', { selector: '[data-testid=install-status]' }),
    ).toBeInTheDocument();
    expect(stepState(2)).toBe('done');
    expect(stepState(3)).toBe('cancelled');
    expect(within(screen.getByTestId('step-list')).getAllByRole('listitem')[2]).toHaveTextContent('cancelled');
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 400));
    });
    expect(where()).toBe('/install');
    expect(useSetupStore.getState().settings?.archivePassword).toBe('kept');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(runs).toHaveLength(2));
    expect(runs[1].request.action).toBe('uninstall');
    expect(runs[1].request.forceReinstall).toBe(false);
  });

  it("Retry after cancelling a confirmed reinstall repeats it as confirmed; the headline keeps the run's intent", async () => {
    const { backend, runs, emit, answer } = await setUp();
    const upToDate = { localVersion: '1.4.0', onlineVersion: '1.4.0', upToDate: true };
    backend.transport.handle('plan_install', (args) => {
      const request = args.request as InstallRequest;
      return {
        action: request.action,
        steps: texts.installSteps.map((name, i) => ({ index: i + 1, name, enabled: true })),
        warnings: [],
        ...upToDate,
        requiresConfirmation: !request.forceReinstall,
      };
    });
    act(() => void useSetupStore.getState().execute('install', true));
    await waitFor(() => expect(runs).toHaveLength(1));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Reinstalling...');
    await emit({ kind: 'step', stepIndex: 2, statusMessage: texts.installSteps[1], overallProgress: 20 });
    backend.transport.handle('cancel_install', () => true);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await answer(0, { success: false, message: texts.cancelled, requiresConfirmation: false, cancelled: true });
    fireEvent.click(await screen.findByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(runs).toHaveLength(2));
    expect(runs[1].request.forceReinstall).toBe(true);

    // A fresh install whose refreshed plan then says "up to date" keeps saying what it did.
    backend.transport.handle('plan_install', (args) => {
      const request = args.request as InstallRequest;
      const done = runs.length > 2;
      return {
        action: request.action,
        steps: texts.installSteps.map((name, i) => ({ index: i + 1, name, enabled: true })),
        warnings: [],
        localVersion: done ? '1.4.0' : 'none',
        onlineVersion: '1.4.0',
        upToDate: done,
        requiresConfirmation: false,
      };
    });
    await answer(1, { success: false, message: texts.cancelled, requiresConfirmation: false, cancelled: true });
    act(() => void useSetupStore.getState().execute('install'));
    await waitFor(() => expect(runs).toHaveLength(3));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Installing...');
    await emit({ kind: 'done', stepIndex: 9, overallProgress: 100, statusMessage: texts.installSteps[8] });
    await answer(2, ok());
    await waitFor(() => expect(useSetupStore.getState().plan?.upToDate).toBe(true));
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Installing...');
  });

  it.each([
    [
      'an automatic run on an invalid folder',
      'install',
      'The run did not start',
      'Minecraft directory must be a full path',
    ],
    ['a removal on an invalid folder', 'uninstall', 'The run did not start', 'Minecraft directory must be a full path'],
  ])('%s: the page says the run did not start, why, and offers Back and Review', async (_name, action, title, why) => {
    const { backend, runs } = await setUp();
    backend.transport.handle('validate_paths', () => ({
      ok: false,
      errors: ['Minecraft directory must be a full path, not one relative to the current folder.'],
      warnings: [],
    }));
    await act(async () => {
      await useSetupStore.getState().execute(action as 'install' | 'uninstall');
    });
    expect(runs).toHaveLength(0);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(title);
    expect(screen.getByTestId('install-status')).toHaveTextContent(why);
    expect(screen.queryByTestId('step-list')).toBeNull();
    expect(screen.queryByRole('progressbar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(where()).toBe(action === 'uninstall' ? '/settings' : '/path');
  });

  it('shown with no run at all (a reload), it says so and leads to Review', async () => {
    await setUp();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('No run in progress');
    expect(
      screen.getByText('Nothing is being installed or removed right now. Start a run from Review.'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Review' }));
    expect(where()).toBe('/review');
  });

  it.each([
    ['the answer before any event', false],
    ['the events after the answer', true],
  ])('the password pause is the same with %s', async (_name, late) => {
    const { runs, upToExtraction, answer } = await setUp();
    act(() => void useSetupStore.getState().execute('install'));
    await waitFor(() => expect(runs).toHaveLength(1));
    if (!late) {
      await answer(0, failed(texts.passwordRequired));
    } else {
      await upToExtraction();
      await answer(0, failed(texts.passwordRequired));
      await upToExtraction();
    }
    const asked = await screen.findByRole('dialog', { name: 'Archive password required' });
    await waitFor(() => expect(within(asked).getByLabelText('Archive password')).toHaveFocus());
    expect(stepState(1)).toBe('done');
    expect(stepState(2)).toBe('done');
    expect(stepState(3)).toBe('paused');
    expect(stepState(4)).toBe('pending');
    expect(screen.getByTestId('install-status')).toHaveTextContent(
      'Waiting for archive password to continue extraction...',
    );
  });

  it.each([
    ['a plain failure', 260, failed('Failed to copy files: disk full')],
    [
      'the reinstall question',
      260,
      { ...failed('Local version matches online version. Reinstall anyway?'), requiresConfirmation: true },
    ],
    ['a success', 750, ok()],
  ])('%s moves on to the summary after %s ms', async (_name, ms, result) => {
    const { runs } = await setUp();
    act(() => void useSetupStore.getState().execute('install'));
    await waitFor(() => expect(runs).toHaveLength(1));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await act(async () => {
        runs[0].answer.resolve(result);
        for (let i = 0; i < 50; i += 1) await Promise.resolve();
      });
      expect(useSetupStore.getState().running).toBe(false);
      act(() => vi.advanceTimersByTime(ms - 10));
      expect(where()).toBe('/install');
      act(() => vi.advanceTimersByTime(20));
      expect(where()).toBe('/done');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a run answered before its last events shows it whole: every step done, 100, complete, never "Loading..."', async () => {
    freshStore({ texts });
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    await new Promise((resolve) => setTimeout(resolve, 25)); // the run's own events are in
    // As when the answer came first: the store still holds an event from the middle of the run.
    const early = { ...useSetupStore.getState().progress!, kind: 'step' as const, stepIndex: 5, overallProgress: 48 };
    useSetupStore.setState({ progress: { ...early, statusMessage: texts.installSteps[4] } });
    render(
      <ToastProvider>
        <MemoryRouter initialEntries={['/install']}>
          <Routes>
            <Route path="/install" element={<InstallPage />} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>,
    );
    const last = texts.installSteps[texts.installSteps.length - 1];
    expect(screen.getByRole('progressbar', { name: last })).toHaveAttribute('aria-valuenow', '100');
    expect(screen.getByTestId('install-status')).toHaveTextContent('Installation complete.');
    for (let index = 1; index <= texts.installSteps.length; index += 1) expect(stepState(index)).toBe('done');
    expect(screen.queryByText('Loading...')).toBeNull();
  });

  it('shown while a successful run is already in the store, it moves on as well', async () => {
    freshStore({ texts });
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    expect(useSetupStore.getState().result?.response.success).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 25)); // the run's last events reach the store
    render(
      <ToastProvider>
        <MemoryRouter initialEntries={['/install']}>
          <Routes>
            <Route path="/install" element={<InstallPage />} />
            <Route path="/done" element={<span>done page</span>} />
          </Routes>
          <Where />
        </MemoryRouter>
      </ToastProvider>,
    );
    expect(screen.getByRole('progressbar', { name: texts.installSteps[8] })).toHaveAttribute('aria-valuenow', '100');
    await waitFor(() => expect(where()).toBe('/done'));
  });
});
