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
  it('shows the launch options from the back end and the store once initialised', async () => {
    resetBackendCaches();
    resetSetupStore();
    setTransport(createMockBackend({ texts: FIXTURE_TEXTS, launch: { action: 'install', autoRun: true } }).transport);
    renderAt('/');
    expect(await screen.findByTestId('launch-options')).toHaveTextContent('{"action":"install","autoRun":true}');
    expect(await screen.findByText('ready · /home/player/.minecraft')).toBeInTheDocument();
  });

  it('shows the error text when the call fails, and the undecorated flag', async () => {
    resetSetupStore();
    setTransport(createMockTransport({ undecorated: true }));
    renderAt('/install');
    expect(await screen.findByTestId('launch-error')).toHaveTextContent('Command get_launch_options not found');
    expect(screen.getByTestId('shell')).toHaveTextContent('mock · undecorated');
    expect(screen.getByTestId('route')).toHaveTextContent('/install');
  });
});
