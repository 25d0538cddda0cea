// The frame: routes and redirects, the stepper, the header or title bar,
// the window-wide behaviours, the theme and the automatic run.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { AppRoot, isErrorCodesShortcut } from '../src/frame/AppRoot';
import { ToastProvider } from '../src/components/toast';
import { backgroundIntensityFor, isWizardPath, stepIndexForPath } from '../src/frame/routes';
import { applyTheme, resolveTheme } from '../src/frame/theme';
import { setTransport } from '../src/shell';
import { createMockTransport } from '../src/shell/mock';
import { LAST_ROUTE_KEY, useSetupStore } from '../src/store/setupStore';
import { freshStore, settle } from './storeHarness';

let seen: string[] = [];
let go: ReturnType<typeof useNavigate> = () => undefined;
function Spy() {
  const location = useLocation();
  go = useNavigate();
  seen.push(location.pathname);
  return <span data-testid="path">{location.pathname}</span>;
}

function renderAt(path: string, before?: string) {
  seen = [];
  return render(
    <ToastProvider>
      <MemoryRouter initialEntries={before ? [before, path] : [path]} initialIndex={before ? 1 : 0}>
        <AppRoot />
        <Spy />
      </MemoryRouter>
    </ToastProvider>,
  );
}

const path = () => screen.getByTestId('path').textContent;

describe('route tables', () => {
  it.each([
    ['/welcome', 0.9],
    ['/done', 0.8],
    ['/settings', 0.35],
    ['/about', 0.35],
    ['/path', 0.55],
    ['/options', 0.55],
    ['/review', 0.55],
    ['/error-codes', 0.55],
    ['/nowhere', 0.55],
  ])('background on %s is %s', (route, intensity) => {
    expect(backgroundIntensityFor(route)).toBe(intensity);
  });

  it.each([
    [undefined, 0.45],
    [null, 0.45],
    [50, 0.725],
    [100, 1],
    [250, 1],
    [-20, 0.45],
  ])('background on /install at %s %% is %s', (overall, intensity) => {
    expect(backgroundIntensityFor('/install', overall)).toBeCloseTo(intensity, 10);
  });

  it.each([
    ['/welcome', true, 0],
    ['/welcome/anything', true, 0],
    ['/path', true, 1],
    ['/review', true, 3],
    ['/install', true, 4],
    ['/done', true, 5],
    ['/settings', false, 0],
    ['/error-codes', false, 0],
  ])('%s: wizard %s, step %s', (route, wizard, index) => {
    expect(isWizardPath(route)).toBe(wizard);
    expect(stepIndexForPath(route)).toBe(index);
  });

  it.each([
    [{ ctrlKey: true, altKey: true, code: 'KeyZ' }, true],
    [{ ctrlKey: true, altKey: true, code: 'KeyY' }, false],
    [{ ctrlKey: false, altKey: true, code: 'KeyZ' }, false],
    [{ ctrlKey: true, altKey: false, code: 'KeyZ' }, false],
  ])('shortcut %j is %s', (event, expected) => {
    expect(isErrorCodesShortcut(event)).toBe(expected);
  });

  it.each([
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    ['auto', true, 'dark'],
    ['auto', false, 'light'],
    [undefined, true, 'dark'],
  ])('theme %s with a dark system %s resolves to %s', (chosen, prefersDark, resolved) => {
    expect(resolveTheme(chosen, prefersDark)).toBe(resolved);
  });
});

describe('AppRoot', () => {
  it.each(['/', '/nowhere', '/welcome/anything'])(
    '%s shows the welcome page and replaces the history entry',
    async (start) => {
      freshStore();
      renderAt(start, '/about');
      await waitFor(() => expect(path()).toBe('/welcome'));
      await waitFor(() => expect(useSetupStore.getState().lastWizardRoute).toBe('/welcome'));
      expect(window.localStorage.getItem(LAST_ROUTE_KEY)).toBe('/welcome');
      // The old path left no history entry: Back goes to the page before it.
      act(() => void go(-1));
      await waitFor(() => expect(path()).toBe('/about'));
    },
  );

  it('remembers the last wizard route and offers the way back to it off the wizard', async () => {
    freshStore();
    renderAt('/review');
    await waitFor(() => expect(useSetupStore.getState().lastWizardRoute).toBe('/review'));
    expect(screen.getByTestId('wizard-stepper')).toBeInTheDocument();
    expect(screen.queryByText('Continue Setup')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await waitFor(() => expect(path()).toBe('/settings'));
    expect(screen.queryByTestId('wizard-stepper')).toBeNull();
    fireEvent.click(await screen.findByRole('button', { name: 'Continue Setup' }));
    await waitFor(() => expect(path()).toBe('/review'));
  });

  it('keeps the leaving page on its own route while it fades out, so the next page mounts once', async () => {
    freshStore();
    renderAt('/about');
    await screen.findByTestId('about-page');
    const mounts: string[] = [];
    const watch = new MutationObserver(() => {
      for (const page of document.querySelectorAll('[data-testid=error-codes-page]')) {
        if (!(page as HTMLElement).dataset.seen) {
          (page as HTMLElement).dataset.seen = '1';
          mounts.push('error-codes');
        }
      }
    });
    watch.observe(document.body, { childList: true, subtree: true });
    try {
      act(() => void go('/error-codes'));
      // While the old page leaves it still shows itself, not the next route.
      expect(screen.getByTestId('about-page')).toBeInTheDocument();
      expect(screen.queryByTestId('error-codes-page')).toBeNull();
      await screen.findByTestId('error-codes-page');
      await waitFor(() => expect(screen.queryByTestId('about-page')).toBeNull());
      expect(screen.getAllByTestId('error-codes-page')).toHaveLength(1);
      expect(mounts).toEqual(['error-codes']);
    } finally {
      watch.disconnect();
    }
  });

  it('takes /welcome as the way back on a fresh profile', async () => {
    window.localStorage.removeItem(LAST_ROUTE_KEY);
    freshStore();
    renderAt('/about');
    fireEvent.click(await screen.findByRole('button', { name: 'Continue Setup' }));
    await waitFor(() => expect(path()).toBe('/welcome'));
  });

  it('marks the current step for assistive technology and enables only it', async () => {
    freshStore();
    renderAt('/options');
    const current = await screen.findByRole('button', { name: 'Options' });
    expect(current).toHaveAttribute('aria-current', 'step');
    expect(current).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Welcome' })).toBeDisabled();
    expect(screen.getByRole('navigation', { name: 'Setup steps' })).toBeInTheDocument();
  });

  it('opens the error-code page on Ctrl+Alt+Z, whatever else is held, and cancels the key', async () => {
    freshStore();
    renderAt('/welcome');
    fireEvent.keyDown(window, { code: 'KeyZ', key: 'z', altKey: true });
    fireEvent.keyDown(window, { code: 'KeyZ', key: 'z', ctrlKey: true });
    expect(path()).toBe('/welcome');
    const event = new KeyboardEvent('keydown', {
      code: 'KeyZ',
      key: 'y',
      ctrlKey: true,
      altKey: true,
      shiftKey: true,
      cancelable: true,
    });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(seen).toContain('/error-codes');
  });

  it('cancels every context menu, inputs included', () => {
    freshStore();
    renderAt('/welcome');
    const input = document.createElement('input');
    document.body.appendChild(input);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    input.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    input.remove();
  });

  it('shows the plain header off Windows and never calls a window operation', async () => {
    const { backend } = freshStore();
    renderAt('/welcome');
    expect(await screen.findByTestId('plain-header')).toBeInTheDocument();
    expect(screen.queryByTestId('title-bar')).toBeNull();
    await settle();
    expect(backend.transport.calls.some((c) => c.cmd.startsWith('plugin:window|'))).toBe(false);
  });

  it('warms the launcher list once on mounting', async () => {
    const { backend } = freshStore();
    renderAt('/welcome');
    await waitFor(() => expect(backend.count('list_available_launchers')).toBe(1));
  });

  it('marks the theme on the root element and follows the system while on auto', async () => {
    let listener: (() => void) | null = null;
    let dark = false;
    vi.stubGlobal(
      'matchMedia',
      vi.fn(() => ({
        get matches() {
          return dark;
        },
        addEventListener: (_: string, fn: () => void) => (listener = fn),
        removeEventListener: () => (listener = null),
      })),
    );
    try {
      freshStore();
      renderAt('/welcome');
      await waitFor(() => expect(useSetupStore.getState().initialized).toBe(true));
      expect(document.documentElement.dataset.theme).toBe('light');
      expect(document.documentElement.classList.contains('dark')).toBe(false);
      dark = true;
      act(() => listener?.());
      expect(document.documentElement.classList.contains('dark')).toBe(true);
      act(() => useSetupStore.getState().patchSettings({ theme: 'light' }));
      expect(document.documentElement.dataset.theme).toBe('light');
      expect(listener).toBeNull();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('starts the automatic run once the store is ready and goes to the install page', async () => {
    const { backend } = freshStore({ launch: { action: 'uninstall', autoRun: true } });
    renderAt('/welcome');
    await waitFor(() => expect(backend.count('run_install')).toBe(1));
    await waitFor(() => expect(path()).toBe('/install'));
    const run = backend.transport.calls.find((c) => c.cmd === 'run_install')!;
    expect((run.args.request as { action: string }).action).toBe('uninstall');
    expect(useSetupStore.getState().autoRunAction).toBeNull();
    await settle();
    expect(backend.count('run_install')).toBe(1);
  });
});

describe('theme marks', () => {
  it('sets and removes the dark class with data-theme', () => {
    const root = document.createElement('div');
    applyTheme(root, 'dark');
    expect(root.className).toBe('dark');
    applyTheme(root, 'light');
    expect(root.classList.contains('dark')).toBe(false);
    expect(root.getAttribute('data-theme')).toBe('light');
  });
});

describe('TitleBar', () => {
  function windowTransport(maximized: { value: boolean }) {
    const transport = createMockTransport({
      undecorated: true,
      handlers: {
        'plugin:window|is_maximized': () => maximized.value,
        'plugin:window|toggle_maximize': () => {
          maximized.value = !maximized.value;
          return null;
        },
        'plugin:window|minimize': () => null,
        'plugin:window|close': () => {
          throw 'the window is closed';
        },
        'plugin:event|listen': () => null,
      },
    });
    return transport;
  }

  it('is drawn for an undecorated window, tracks the maximised state and calls the window operations', async () => {
    const { backend } = freshStore();
    const maximized = { value: true };
    const win = windowTransport(maximized);
    // The store's commands still go to the scripted back end.
    win.handle('scan_environment', (a) => backend.transport.invoke('scan_environment', a));
    for (const cmd of [
      'load_settings',
      'get_launch_options',
      'validate_paths',
      'plan_install',
      'inspect_system',
      'list_available_launchers',
    ]) {
      win.handle(cmd, (a) => backend.transport.invoke(cmd, a));
    }
    setTransport(win);
    renderAt('/welcome');
    const bar = await screen.findByTestId('title-bar');
    expect(bar).toHaveTextContent('ZiduravaduRER Setup');
    const maximize = screen.getByRole('button', { name: 'Maximize' });
    await waitFor(() => expect(maximize).toHaveAttribute('data-maximized', 'true'));
    fireEvent.click(maximize);
    await waitFor(() => expect(maximize).toHaveAttribute('data-maximized', 'false'));
    expect(win.calls.filter((c) => c.cmd === 'plugin:window|toggle_maximize')).toHaveLength(1);
    // A double click on the bar's drag region toggles through the page (no native shell here).
    fireEvent.doubleClick(bar.querySelector('[data-drag-region]')!);
    await waitFor(() => expect(maximize).toHaveAttribute('data-maximized', 'true'));
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    await waitFor(() => expect(win.calls.some((c) => c.cmd === 'plugin:window|minimize')).toBe(true));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    // A failed window action is told in a toast, classified like any failure.
    const toast = await screen.findByRole('alert');
    expect(within(toast).getByTestId('toast-title')).toHaveTextContent('Action failed');
    expect(within(toast).getByTestId('toast-code')).toHaveTextContent('QX-099');
    expect(within(toast).getByTestId('toast-details')).toHaveTextContent('the window is closed');
    expect(screen.getByTestId('title-bar')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Setup' })).toHaveAttribute('aria-current', 'page');
  });

  it('draws no window buttons when the shell offers no window', async () => {
    freshStore();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Windows NT 10.0; Win64; x64)');
    renderAt('/welcome');
    expect(await screen.findByTestId('title-bar')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Minimize' })).toBeNull();
  });
});
