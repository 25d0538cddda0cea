import { render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it } from 'vitest';
import { StartPage } from '../src/pages/StartPage';
import { setTransport } from '../src/shell';
import { createMockTransport } from '../src/shell/mock';

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <StartPage />
    </MemoryRouter>,
  );
}

describe('StartPage', () => {
  it('shows the launch options from the back end', async () => {
    setTransport(createMockTransport({ handlers: { get_launch_options: () => ({ action: 'install', autoRun: true }) } }));
    renderAt('/');
    expect(await screen.findByTestId('launch-options')).toHaveTextContent('{"action":"install","autoRun":true}');
  });

  it('shows the error text when the call fails, and the undecorated flag', async () => {
    setTransport(createMockTransport({ undecorated: true }));
    renderAt('/install');
    expect(await screen.findByTestId('launch-error')).toHaveTextContent('Command get_launch_options not found');
    expect(screen.getByTestId('shell')).toHaveTextContent('mock · undecorated');
    expect(screen.getByTestId('route')).toHaveTextContent('/install');
  });
});
