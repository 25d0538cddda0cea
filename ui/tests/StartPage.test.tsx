import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { StartPage } from '../src/pages/StartPage';
import { setTransport } from '../src/shell';
import { createMockTransport } from '../src/shell/mock';
import { createMockBackend } from '../src/shell/mockBackend';
import { resetSetupStore } from '../src/store/setupStore';
import { resetBackendCaches } from '../src/backend/api';
import { FIXTURE_TEXTS } from './storeHarness';

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <StartPage />
    </MemoryRouter>,
  );
}

describe('StartPage', () => {
  it('shows what the store made of the launch options; only the store asks for them', async () => {
    resetBackendCaches();
    resetSetupStore();
    const backend = createMockBackend({ texts: FIXTURE_TEXTS, launch: { action: 'uninstall', autoRun: true } });
    setTransport(backend.transport);
    renderAt('/');
    expect(await screen.findByTestId('launch-options')).toHaveTextContent(
      '{"pendingAction":"uninstall","autoRunAction":"uninstall"}',
    );
    expect(await screen.findByText('ready · /home/player/.minecraft')).toBeInTheDocument();
    expect(backend.count('get_launch_options')).toBe(1);
  });

  it('shows the error text when the call fails, and the undecorated flag', async () => {
    resetSetupStore();
    setTransport(createMockTransport({ undecorated: true }));
    renderAt('/install');
    expect(await screen.findByTestId('launch-error')).toHaveTextContent(/Command \w+ not found/);
    expect(screen.getByTestId('shell')).toHaveTextContent('mock · undecorated');
    expect(screen.getByTestId('route')).toHaveTextContent('/install');
  });
});
