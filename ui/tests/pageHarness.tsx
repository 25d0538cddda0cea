// Renders one page inside the toasts and a memory router, on a fresh store.
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import type { ReactElement } from 'react';
import { ToastProvider } from '../src/components/toast';
import { freshStore } from './storeHarness';
import type { MockBackendOptions } from '../src/shell/mockBackend';

function Where() {
  const location = useLocation();
  return <output data-testid="location">{location.pathname}</output>;
}

export function renderPage(path: string, page: ReactElement, options: Partial<MockBackendOptions> = {}) {
  const harness = freshStore(options);
  const user = userEvent.setup();
  const view = render(
    <ToastProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path={path} element={page} />
          <Route path="*" element={<p>elsewhere</p>} />
        </Routes>
        <Where />
      </MemoryRouter>
    </ToastProvider>,
  );
  return { ...harness, user, view, location: () => screen.getByTestId('location').textContent };
}
