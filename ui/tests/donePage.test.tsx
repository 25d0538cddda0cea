// The Done page: no result, the success view with Open Launcher, the failure view with its log.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { describe, expect, it } from 'vitest';
import type { LauncherInstance } from '../src/backend/types';
import { DonePage } from '../src/pages/DonePage';
import { failingRun } from '../src/shell/mockBackend';
import { useSetupStore } from '../src/store/setupStore';
import { scenarioTexts } from './backendTexts';
import { freshStore } from './storeHarness';

const texts = scenarioTexts();
const prism: LauncherInstance = { id: 'prism', name: 'PrismLauncher', dataRoot: '/p', minecraftDir: '/p/mc' };
const custom: LauncherInstance = { id: 'custom-7', name: '  My <Launcher>  ', dataRoot: '/c', minecraftDir: '/c/mc' };

function show() {
  render(
    <MemoryRouter initialEntries={['/done']}>
      <Routes>
        <Route path="/done" element={<DonePage />} />
        <Route path="/welcome" element={<span>welcome page</span>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('DonePage', { timeout: 30000 }, () => {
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
    await waitFor(() => expect(backend.transport.calls.find((c) => c.cmd === 'open_launcher')?.args).toEqual({ id: 'prism' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('with several launchers lets the player choose the one to start', async () => {
    const { backend } = freshStore({ texts });
    backend.transport.handle('list_available_launchers', () => [prism, custom]);
    backend.transport.handle('open_launcher', () => null);
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    show();
    await waitFor(() => expect(backend.count('list_available_launchers')).toBe(1));
    fireEvent.click(await screen.findByRole('button', { name: 'Open Launcher' }));
    const dialog = await screen.findByRole('dialog', { name: 'Open Launcher' });
    const select = within(dialog).getByLabelText('Launcher');
    expect(within(dialog).getByRole('option', { name: 'Prism Launcher' })).toBeInTheDocument();
    expect(within(dialog).getByRole('option', { name: 'My <Launcher>' })).toBeInTheDocument();
    fireEvent.change(select, { target: { value: 'custom-7' } });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.transport.calls.find((c) => c.cmd === 'open_launcher')?.args).toEqual({ id: 'custom-7' });
  });

  it('after a failure shows the summary, and the full log on request', async () => {
    const { backend } = freshStore({ texts, run: failingRun(texts.wrongPassword.replace('{}', 'bad')) });
    backend.transport.handle('list_available_launchers', () => []);
    await useSetupStore.getState().init();
    await useSetupStore.getState().execute('install');
    await new Promise((resolve) => setTimeout(resolve, 25));
    show();
    expect(await screen.findByRole('heading', { name: 'Setup failed' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent('bad');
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
