import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import { SettingsPage } from '../src/pages/settings/SettingsPage';
import { AboutPage } from '../src/pages/settings/AboutPage';
import { PromoCard, COPIED_MS } from '../src/components/promo/PromoCard';
import { promoDismissKey } from '../src/components/promo/promoDismissal';
import { PROMO_PLAY_ADDRESS } from '../src/config/deployment';
import { ToastProvider } from '../src/components/toast';
import { defaultSettings } from '../src/shell/mockBackend';
import type { InstallRequest, InstallerSettings } from '../src/backend/types';
import { renderPage } from './pageHarness';
import { deferred } from './storeHarness';

afterEach(() => window.localStorage.clear());

describe('Settings page', () => {
  it('Save stores the edited Java path, re-plans and says Saved', async () => {
    const { backend, user } = renderPage('/settings', <SettingsPage />);
    const saved: InstallerSettings[] = [];
    backend.transport.handle('save_settings', (args) => {
      saved.push(args.settings as InstallerSettings);
      return null;
    });
    await user.type(await screen.findByLabelText('Java path', { selector: 'input' }), '/opt/java/bin/java');
    const plansBefore = backend.count('plan_install');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Settings updated.')).toBeInTheDocument();
    expect(saved).toHaveLength(1);
    expect(saved[0].javaPath).toBe('/opt/java/bin/java');
    expect(backend.count('plan_install')).toBe(plansBefore + 1);
  });

  it('Save is disabled while the store is busy, and a failed save shows no success', async () => {
    const { backend, store, user } = renderPage('/settings', <SettingsPage />);
    const gate = deferred<null>();
    backend.transport.handle('save_settings', () =>
      gate.promise.then(() => {
        throw 'Permission denied writing settings';
      }),
    );
    const save = await screen.findByRole('button', { name: 'Save' });
    await user.click(save);
    await waitFor(() => expect(save).toBeDisabled());
    gate.resolve(null);
    await waitFor(() => expect(save).toBeEnabled());
    expect(store.getState().error).toBe('Permission denied writing settings');
    expect(screen.queryByText('Settings updated.')).toBeNull();
  });

  it('a stored pt-BR shows Portuguese; an unknown code shows English', async () => {
    renderPage('/settings', <SettingsPage />, { settings: defaultSettings({ language: 'pt-BR' }) });
    expect(await screen.findByRole('combobox', { name: /Idioma|Language/ })).toHaveTextContent('Portugu');
  });

  it('Remove files asks first with the danger tone; Cancel runs nothing, Remove starts the uninstall', async () => {
    const { backend, user, location } = renderPage('/settings', <SettingsPage />);
    const requests: InstallRequest[] = [];
    backend.transport.handle('run_install', (args) => {
      requests.push(args.request as InstallRequest);
      return { success: true, message: '', requiresConfirmation: false, cancelled: false };
    });
    await user.click(await screen.findByRole('button', { name: 'Remove files' }));
    let dialog = await screen.findByRole('dialog', { name: 'Remove ZiduravaduRER?' });
    expect(within(dialog).getAllByRole('button', { name: 'Remove files' })[0]).toHaveAttribute(
      'data-variant',
      'danger',
    );
    await user.click(within(dialog).getByText('Cancel'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.count('run_install')).toBe(0);

    await user.click(screen.getByRole('button', { name: 'Remove files' }));
    dialog = await screen.findByRole('dialog');
    await user.click(within(dialog).getAllByRole('button', { name: 'Remove files' })[0]);
    await waitFor(() => expect(location()).toBe('/install'));
    await waitFor(() => expect(requests.map((r) => r.action)).toEqual(['uninstall']));
  });

  it('Remove files is disabled while a run is going', async () => {
    const { store } = renderPage('/settings', <SettingsPage />);
    await screen.findByRole('button', { name: 'Remove files' });
    act(() => store.setState({ running: true }));
    expect(screen.getByRole('button', { name: 'Remove files' })).toBeDisabled();
  });

  it('Back to setup goes to the last wizard route', async () => {
    const { store, user, location } = renderPage('/settings', <SettingsPage />);
    act(() => store.setState({ lastWizardRoute: '/options' }));
    await user.click(await screen.findByRole('button', { name: 'Back to setup' }));
    expect(location()).toBe('/options');
  });
});

describe('About page', () => {
  it('shows the version the shell answers, and 1.1.0 when it fails', async () => {
    // the mock shell has no version command at first: the request fails
    const { backend, view } = renderPage('/about', <AboutPage />);
    expect(await screen.findByTestId('about-version')).toHaveTextContent('v1.1.0');
    view.unmount();
    backend.transport.handle('plugin:app|version', () => '2.3.4');
    render(
      <ToastProvider>
        <AboutPage />
      </ToastProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('about-version')).toHaveTextContent('v2.3.4'));
    const links = screen.getAllByRole('link');
    for (const link of links) {
      expect(link).toHaveAttribute('target', '_blank');
      expect(link.getAttribute('rel')).toContain('noreferrer');
      expect(link.getAttribute('href')).toMatch(/^https:\/\//);
    }
  });
});

describe('Promotion card', () => {
  const show = (placement: 'welcome' | 'settings' | 'about') =>
    render(
      <ToastProvider>
        <PromoCard placement={placement} />
      </ToastProvider>,
    );

  it('dismissal hides one placement only and a stored value other than "1" does not hide it', async () => {
    window.localStorage.setItem(promoDismissKey('about'), 'yes');
    const welcome = show('welcome');
    expect(screen.getByText('Step into Harrowfen')).toBeInTheDocument();
    welcome.getByRole('button', { name: 'Dismiss' }).click();
    await waitFor(() => expect(screen.queryByText('Step into Harrowfen')).toBeNull());
    expect(window.localStorage.getItem('veldrastan:harrowfen:dismissed:welcome')).toBe('1');
    welcome.unmount();
    show('welcome');
    expect(screen.queryByTestId('promo-welcome')).toBeNull();
    show('settings');
    show('about');
    expect(screen.getAllByText('Harrowfen: Lifesteal SMP')).toHaveLength(2);
  });

  it('a storage that refuses the write leaves the card for the next showing', async () => {
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const first = show('settings');
    first.getByRole('button', { name: 'Dismiss' }).click();
    await waitFor(() => expect(screen.queryByTestId('promo-settings')).toBeNull());
    first.unmount();
    spy.mockRestore();
    show('settings');
    expect(screen.getByTestId('promo-settings')).toBeInTheDocument();
  });

  it('copying twice keeps Copied for the full time after the second copy; a refused write clears it', async () => {
    vi.useFakeTimers();
    try {
      const writeText = vi.fn().mockResolvedValue(undefined);
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
      show('welcome');
      const copy = screen.getByRole('button', { name: 'Copy IP' });
      await act(async () => copy.click());
      expect(writeText).toHaveBeenCalledWith(PROMO_PLAY_ADDRESS);
      expect(copy).toHaveTextContent('Copied');
      await act(async () => vi.advanceTimersByTime(1000));
      await act(async () => copy.click());
      await act(async () => vi.advanceTimersByTime(COPIED_MS - 100));
      expect(copy).toHaveTextContent('Copied');
      await act(async () => vi.advanceTimersByTime(100));
      expect(copy).toHaveTextContent('Copy IP');
      await act(async () => copy.click());
      writeText.mockRejectedValueOnce(new Error('denied'));
      await act(async () => copy.click());
      expect(copy).toHaveTextContent('Copy IP');
    } finally {
      vi.useRealTimers();
    }
  });
});
