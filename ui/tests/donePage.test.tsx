// The Done page: no result, the success view with Open Launcher, the failure view with its log.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { describe, expect, it, onTestFinished } from 'vitest';
import type { LauncherInstance } from '../src/backend/types';
import { ToastProvider } from '../src/components/toast';
import { sanitizeMessage } from '../src/lib/messages';
import { DonePage } from '../src/pages/DonePage';
import { failingRun } from '../src/shell/mockBackend';
import { useSetupStore } from '../src/store/setupStore';
import { loadBackendTable, scenarioTexts } from './backendTexts';
import { freshStore } from './storeHarness';

const texts = scenarioTexts();
const prism: LauncherInstance = { id: 'prism', name: 'PrismLauncher', dataRoot: '/p', minecraftDir: '/p/mc' };
const custom: LauncherInstance = { id: 'custom-7', name: '  My <Launcher>  ', dataRoot: '/c', minecraftDir: '/c/mc' };

function show() {
  render(
    <ToastProvider>
      <MemoryRouter initialEntries={['/done']}>
        <Routes>
          <Route path="/done" element={<DonePage />} />
          <Route path="/welcome" element={<span>welcome page</span>} />
        </Routes>
      </MemoryRouter>
    </ToastProvider>,
  );
}

describe('DonePage', () => {
  it('without a finished run says so and leads back to the start', async () => {
    freshStore({ texts });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Back' }));
    expect(screen.getByText('welcome page')).toBeInTheDocument();
  });

  it('after a success starts the one detected launcher without a dialog', async () => {
    const { backend } = freshStore({ texts });
    backend.transport.handle('list_available_launchers', () => [prism]);
    backend.transport.handle('open_launcher', () => null);
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    show();
    expect(await screen.findByRole('heading', { name: 'Setup complete' })).toBeInTheDocument();
    await waitFor(() => expect(backend.count('list_available_launchers')).toBe(1));
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Open Launcher' }));
    });
    await waitFor(() =>
      expect(backend.transport.calls.find((c) => c.cmd === 'open_launcher')?.args).toEqual({ id: 'prism' }),
    );
    expect(screen.queryByRole('dialog')).toBeNull();
    const toast = await screen.findByRole('status');
    expect(toast).toHaveAttribute('data-kind', 'success');
    expect(toast).toHaveTextContent('Launcher opened');
    expect(toast).toHaveTextContent('The selected launcher was started.');
  });

  it('a launcher that fails to start gives the classified toast and keeps the dialog', async () => {
    const { backend } = freshStore({ texts });
    backend.transport.handle('list_available_launchers', () => [prism, custom]);
    backend.transport.handle('open_launcher', () => {
      throw new Error(
        (loadBackendTable().failures as Record<string, string>).launcherStartFailed.replace('{err}', 'not found'),
      );
    });
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    show();
    await waitFor(() => expect(backend.count('list_available_launchers')).toBe(1));
    fireEvent.click(await screen.findByRole('button', { name: 'Open Launcher' }));
    const dialog = await screen.findByRole('dialog', { name: 'Open Launcher' });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    });
    const toast = await screen.findByRole('alert');
    expect(within(toast).getByTestId('toast-title')).toHaveTextContent('Could not open launcher');
    expect(within(toast).getByTestId('toast-code')).toHaveTextContent('QX-009');
    expect(screen.getByRole('dialog', { name: 'Open Launcher' })).toBeInTheDocument();
  });

  it('a launcher list that fails gives the classified toast', async () => {
    const { backend } = freshStore({ texts });
    backend.transport.handle('list_available_launchers', () => {
      throw new Error('Permission denied while reading the launcher folders');
    });
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    show();
    const toast = await screen.findByRole('alert');
    expect(within(toast).getByTestId('toast-title')).toHaveTextContent('Could not open launcher');
    expect(within(toast).getByTestId('toast-code')).toBeInTheDocument();
  });

  it('with several launchers lets the player choose the one to start', async () => {
    // The select primitive asks for pointer capture and scrolling, which jsdom lacks.
    const proto = Element.prototype as unknown as Record<string, unknown>;
    const missing = ['hasPointerCapture', 'releasePointerCapture', 'scrollIntoView'].filter((name) => !(name in proto));
    for (const name of missing) proto[name] = () => false;
    onTestFinished(() => {
      for (const name of missing) delete proto[name];
    });
    const { backend } = freshStore({ texts });
    backend.transport.handle('list_available_launchers', () => [prism, custom]);
    backend.transport.handle('open_launcher', () => null);
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    show();
    await waitFor(() => expect(backend.count('list_available_launchers')).toBe(1));
    fireEvent.click(await screen.findByRole('button', { name: 'Open Launcher' }));
    const dialog = await screen.findByRole('dialog', { name: 'Open Launcher' });
    const select = within(dialog).getByRole('combobox', { name: 'Launcher' });
    expect(select).toHaveTextContent('Prism Launcher');
    const user = userEvent.setup();
    await user.click(select);
    expect(await screen.findByRole('option', { name: 'Prism Launcher' })).toBeInTheDocument();
    // Another launcher shows by its own name, sanitised like every back-end text.
    const customLabel = sanitizeMessage(custom.name);
    expect(customLabel).toBe('My');
    await user.click(screen.getByRole('option', { name: customLabel }));
    await waitFor(() => expect(select).toHaveTextContent(customLabel));
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.transport.calls.find((c) => c.cmd === 'open_launcher')?.args).toEqual({ id: 'custom-7' });
  });

  // A run that fails with `message`, then the Done page: its alert box.
  async function failedRun(message: string) {
    const { backend } = freshStore({ texts, run: failingRun(message) });
    backend.transport.handle('list_available_launchers', () => []);
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    await new Promise((resolve) => setTimeout(resolve, 25));
    show();
    expect(await screen.findByRole('heading', { name: 'Setup failed' })).toBeInTheDocument();
    const summary = screen.getByTestId('done-failure').querySelector('[role=alert]');
    return summary;
  }

  it('after a failure shows its cause and a fix that fits the cause', async () => {
    const results = loadBackendTable().results as Record<string, string>;
    const cause = results.noNeoForgeInstaller;
    const summary = await failedRun(cause);
    expect(summary).toHaveTextContent('The Forge setup step could not complete.');
    expect(screen.getByTestId('done-failure-cause')).toHaveTextContent(sanitizeMessage(cause));
    // Java was found: the hint is about the missing installer, not a Java path.
    expect(screen.getByTestId('done-failure-fix')).toHaveTextContent('Verify the archive source before trying again.');
    expect(summary).not.toHaveTextContent('Java path');
    expect(summary).toHaveTextContent('Error code: QX-006');
  });

  it('after a failure shows the summary, and the full log on request', async () => {
    const summary = await failedRun(texts.wrongPassword.replace('{}', 'bad'));
    expect(summary).toHaveTextContent('Archive extraction needs the correct password.');
    expect(summary).toHaveTextContent('Error code: QX-004');
    fireEvent.click(screen.getByRole('button', { name: 'Show logs' }));
    const logs = screen.getByTestId('done-logs');
    expect(logs).toHaveTextContent(`[step] ${texts.installSteps[0]}`);
    fireEvent.click(screen.getByRole('button', { name: 'Clear logs' }));
    expect(screen.getByTestId('done-logs')).toHaveTextContent('No logs available.');
    fireEvent.click(screen.getByRole('button', { name: 'Open Launcher' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog).toHaveTextContent('No supported launchers found.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });
});
