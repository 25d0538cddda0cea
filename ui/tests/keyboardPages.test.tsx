// Each page from the keyboard alone: Tab reaches the controls in reading
// order, Enter and Space press buttons, Space toggles, Escape closes dialogs.
import { describe, expect, it } from 'vitest';
import { screen, waitFor } from '@testing-library/react';
import { WelcomePage } from '../src/pages/wizard/WelcomePage';
import { PathPage } from '../src/pages/wizard/PathPage';
import { OptionsPage } from '../src/pages/wizard/OptionsPage';
import { ReviewPage } from '../src/pages/wizard/ReviewPage';
import { SettingsPage } from '../src/pages/settings/SettingsPage';
import { AboutPage } from '../src/pages/settings/AboutPage';
import { DEFAULT_RELEASE_ARCHIVE_URL, DEFAULT_RELEASE_VERSION_URL } from '../src/config/deployment';
import { defaultSettings } from '../src/shell/mockBackend';
import { renderPage } from './pageHarness';

const confirmed = defaultSettings({
  launcherKind: 'other',
  launcherSelectionConfirmed: true,
  archiveChannel: 'release',
  modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL,
  remoteVersionUrl: DEFAULT_RELEASE_VERSION_URL,
});

/** Names of the elements Tab visits from the top, until one repeats. */
async function tabOrder(user: ReturnType<typeof renderPage>['user'], limit = 30): Promise<string[]> {
  const names: string[] = [];
  const seen = new Set<Element>();
  (document.activeElement as HTMLElement | null)?.blur();
  for (let i = 0; i < limit; i += 1) {
    await user.tab();
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body || seen.has(element)) break;
    seen.add(element);
    const labelledBy = element.getAttribute('aria-labelledby');
    const name =
      element.getAttribute('aria-label') ||
      (labelledBy && document.getElementById(labelledBy)?.textContent) ||
      (element.tagName === 'INPUT' ? element.id : element.textContent?.trim()) ||
      element.tagName;
    names.push(name);
  }
  return names;
}

describe('keyboard', () => {
  it('Welcome: Get started first, then the links and the card; Enter starts', async () => {
    const { user, location } = renderPage('/welcome', <WelcomePage />);
    await screen.findByRole('button', { name: /Get started/ });
    const order = await tabOrder(user);
    expect(order.slice(0, 3)).toEqual(['Get started', 'Settings', 'About']);
    expect(order).toEqual(expect.arrayContaining(['Copy IP', 'Dismiss']));
    screen.getByRole('button', { name: /Get started/ }).focus();
    await user.keyboard('{Enter}');
    expect(location()).toBe('/path');
  });

  it('Folder: change launcher, the manual section, the folder field, Back and Next in order', async () => {
    const { user } = renderPage('/path', <PathPage />, { settings: confirmed });
    await screen.findByLabelText('Minecraft folder');
    const order = await tabOrder(user);
    expect(order).toEqual([
      'Change launcher',
      'Advanced: manual path',
      'path-folder',
      'Browse...',
      'Open folder',
      'Back',
      'Next',
    ]);
    screen.getByRole('button', { name: 'Advanced: manual path' }).focus();
    await user.keyboard(' ');
    await waitFor(() => expect(screen.queryByLabelText('Minecraft folder')).toBeNull());
    await user.keyboard('{Enter}');
    expect(await screen.findByLabelText('Minecraft folder')).toBeInTheDocument();
    screen.getByRole('button', { name: 'Change launcher' }).focus();
    await user.keyboard('{Enter}');
    await screen.findByRole('dialog');
    await user.keyboard('{Escape}');
  });

  it('Options: the channel is one tab stop with arrow keys, Space toggles NeoForge', async () => {
    const { store, user } = renderPage('/options', <OptionsPage />, { settings: confirmed });
    await screen.findByRole('radiogroup');
    const order = await tabOrder(user);
    expect(order.slice(0, 4)).toEqual(['Release', 'Install NeoForge', 'Use recommended', 'memory-slider']);
    expect(order.slice(-2)).toEqual(['Back', 'Next']);
    screen.getByRole('switch', { name: 'Install NeoForge' }).focus();
    await user.keyboard(' ');
    expect(store.getState().settings?.installForge).toBe(false);
    screen.getByRole('radio', { name: 'Release' }).focus();
    await user.keyboard('{ArrowRight}');
    expect(await screen.findByRole('dialog', { name: 'Beta source links' })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByLabelText('Archive URL')).toHaveFocus());
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(store.getState().settings?.archiveChannel).toBe('release');
  });

  it('Review: the edit links, then Cancel and the start button; Space starts', async () => {
    const { user, location } = renderPage('/review', <ReviewPage />, { settings: confirmed });
    const start = await screen.findByRole('button', { name: /Install/ });
    await waitFor(() => expect(start).toBeEnabled());
    expect(await tabOrder(user)).toEqual(['Edit', 'Edit', 'Cancel', 'Install']);
    start.focus();
    await user.keyboard(' ');
    await waitFor(() => expect(location()).toBe('/install'));
  });

  it('Settings: every control in order, the remove dialog opens with Enter and closes with Escape', async () => {
    const { user } = renderPage('/settings', <SettingsPage />, { settings: confirmed });
    await screen.findByRole('button', { name: 'Save' });
    const order = await tabOrder(user);
    expect(order.slice(0, 7)).toEqual([
      'Theme',
      'Language',
      'settings-java',
      'settings-7z',
      'Verify TLS',
      'Back to setup',
      'Save',
    ]);
    expect(order.slice(-1)).toEqual(['Remove files']);
    screen.getByRole('button', { name: 'Remove files' }).focus();
    await user.keyboard('{Enter}');
    await screen.findByRole('dialog', { name: 'Remove ZiduravaduRER?' });
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByRole('button', { name: 'Remove files' })).toHaveFocus();
  });

  it('About: the card and both credit links are reachable', async () => {
    const { user } = renderPage('/about', <AboutPage />);
    await screen.findByTestId('about-version');
    const order = await tabOrder(user);
    expect(order).toEqual(
      expect.arrayContaining(['Copy IP', 'Explore Harrowfen', 'Dismiss', 'Minecraft Forge', 'Support']),
    );
  });
});
