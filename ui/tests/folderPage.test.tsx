import { describe, expect, it } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import { PathPage } from '../src/pages/wizard/PathPage';
import { WelcomePage } from '../src/pages/wizard/WelcomePage';
import { defaultPlan, defaultSettings } from '../src/shell/mockBackend';
import { renderPage } from './pageHarness';
import { loadBackendTable } from './backendTexts';
import { FIXTURE_TEXTS, settle } from './storeHarness';

const PRISM = {
  id: 'prism',
  name: 'Prism Launcher',
  dataRoot: '/home/p/.local/share/PrismLauncher',
  minecraftDir: '/home/p/.local/share/PrismLauncher/instances/ZiduravaduRER/.minecraft',
};

describe('Folder page', () => {
  it('opens the chooser until a launcher is confirmed, and a detected launcher sets kind, data root and folder', async () => {
    const { backend, store, user } = renderPage('/path', <PathPage />);
    backend.transport.handle('list_available_launchers', () => [PRISM]);
    const dialog = await screen.findByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
    await within(dialog).findByRole('combobox');
    expect(within(dialog).getByRole('combobox')).toHaveTextContent('Prism Launcher');
    // Focus starts on the select once the list is there, not on the close button.
    await waitFor(() => expect(within(dialog).getByRole('combobox')).toHaveFocus());
    await user.click(within(dialog).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(store.getState().settings).toMatchObject({
      launcherKind: 'prism',
      launcherSelectionConfirmed: true,
      launcherDataRoot: PRISM.dataRoot,
      minecraftDir: PRISM.minecraftDir,
    });
    expect(screen.getByTestId('launcher-name')).toHaveTextContent('Prism Launcher');
    expect(screen.getByText(`Profile location: ${PRISM.minecraftDir}`)).toBeInTheDocument();
    // a folder chosen through a detected launcher never asks for the server entry here
    await new Promise((r) => setTimeout(r, 300));
    expect(backend.count('ensure_ziduravadurer_server_entry')).toBe(0);
  });

  it('goes back to Welcome when the chooser is cancelled with Escape', async () => {
    const { user, location } = renderPage('/path', <PathPage />);
    await screen.findByRole('dialog');
    await waitFor(() => expect(document.activeElement?.closest('[role="dialog"]')).not.toBeNull());
    await user.keyboard('{Escape}');
    await waitFor(() => expect(location()).toBe('/welcome'));
  });

  it('offers only the manual choice after a failed launcher list, and confirming gives the manual choice', async () => {
    const { backend, store, user } = renderPage('/path', <PathPage />);
    backend.transport.handle('list_available_launchers', () => {
      throw 'launcher detection failed';
    });
    const dialog = await screen.findByRole('dialog');
    expect(await screen.findByText('Could not open launcher')).toBeInTheDocument();
    expect(within(dialog).getByRole('combobox')).not.toHaveTextContent('Official');
    await user.click(within(dialog).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(store.getState().settings?.launcherKind).toBe('other'));
    expect(store.getState().settings).toMatchObject({ launcherSelectionConfirmed: true, launcherDataRoot: '' });
  });

  it('the server entry goes only into the folder the player confirms with Next, validated as it stands', async () => {
    const { backend, store, user, location } = renderPage('/path', <PathPage />, {
      settings: defaultSettings({ minecraftDir: '/home/player/.minecraft' }),
    });
    const folders: string[] = [];
    const validated: string[] = [];
    let failNext = false;
    backend.transport.handle('validate_paths', (args) => {
      const dir = (args.settings as { minecraftDir: string }).minecraftDir;
      validated.push(dir);
      return dir.trim()
        ? { ok: true, errors: [], warnings: [] }
        : { ok: false, errors: ['Minecraft directory is required'], warnings: [] };
    });
    backend.transport.handle('ensure_ziduravadurer_server_entry', (args) => {
      folders.push(args.userSelectedDir as string);
      if (failNext) {
        failNext = false;
        throw 'Failed writing temporary servers.dat: disk full';
      }
      return { mcDir: args.userSelectedDir as string, updated: true };
    });
    // The manual choice in the chooser: the field still holds the launcher's default folder.
    const dialog = await screen.findByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
    await within(dialog).findByRole('combobox');
    await user.click(within(dialog).getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(store.getState().settings?.launcherKind).toBe('other'));
    await new Promise((r) => setTimeout(r, 400));
    expect(folders).toEqual([]);

    await user.click(screen.getByRole('button', { name: 'Advanced: manual path' }));
    const field = await screen.findByLabelText('Minecraft folder');
    await user.clear(field);
    expect(await screen.findByText('Minecraft directory is required')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Next/ })).toBeDisabled();
    failNext = true;
    await user.type(field, '/games/mc');
    expect(store.getState().settings).toMatchObject({
      minecraftDir: '/games/mc',
      launcherKind: 'other',
      launcherDataRoot: '',
    });
    await waitFor(() => expect(validated).toContain('/games/mc'));
    expect(await screen.findByText('Folder settings pass validation.')).toBeInTheDocument();
    await new Promise((r) => setTimeout(r, 400));
    // Typing writes nothing: not the partial texts, not the whole one.
    expect(folders).toEqual([]);
    await user.click(screen.getByRole('button', { name: /Next/ }));
    expect(location()).toBe('/options');
    await waitFor(() => expect(folders).toEqual(['/games/mc']));
    expect(await screen.findByText('Server list update skipped', {})).toBeInTheDocument();
  });

  it('a folder to be created is information, and Next stays open', async () => {
    const template = loadBackendTable() as { notices: { minecraftDirWillBeCreated: string } };
    const notice = template.notices.minecraftDirWillBeCreated.replace('{}', '/games/new/.minecraft');
    const { backend } = renderPage('/path', <PathPage />, {
      settings: defaultSettings({ launcherSelectionConfirmed: true, minecraftDir: '/games/new/.minecraft' }),
    });
    backend.transport.handle('validate_paths', () => ({ ok: true, errors: [], warnings: [notice] }));
    const shown = await screen.findByText(notice, {});
    expect(shown.closest('[data-kind]')).toHaveAttribute('data-kind', 'info');
    expect(screen.getByText('Folder settings pass validation.')).toBeInTheDocument();
    expect(screen.queryByTestId('validation-errors')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: /Next/ })).toBeEnabled();
  });

  it('shows the intent and the detected version, or Unknown for a version that is no version label', async () => {
    const { backend } = renderPage('/path', <PathPage />, {
      settings: defaultSettings({ launcherSelectionConfirmed: true }),
    });
    backend.transport.handle('plan_install', () =>
      defaultPlan('install', FIXTURE_TEXTS.installSteps, { localVersion: '1.0 beta', onlineVersion: '1.1' }),
    );
    expect(await screen.findByText('Detected Unknown. Primary action will be Upgrade.', {})).toBeInTheDocument();
    expect(screen.getByTestId('intent-pill')).toHaveTextContent('Upgrade');
  });
});

describe('Welcome page', () => {
  const bothSnapshots = (vanilla: boolean) => ({
    mcDir: '/home/player/.minecraft',
    isVanillaMode: vanilla,
    hasVanillaSnapshot: true,
    hasZiduravadurerSnapshot: true,
  });

  it.each([
    [
      'the official launcher, confirmed, both snapshots',
      { launcherKind: 'official' as const, launcherSelectionConfirmed: true },
      true,
      true,
    ],
    ['a Prism Launcher folder', { launcherKind: 'prism' as const, launcherSelectionConfirmed: true }, true, false],
    ['a manual folder', { launcherKind: 'other' as const, launcherSelectionConfirmed: true }, true, false],
    ['an unconfirmed choice', { launcherKind: 'official' as const, launcherSelectionConfirmed: false }, true, false],
    ['a missing snapshot', { launcherKind: 'official' as const, launcherSelectionConfirmed: true }, false, false],
  ])('mode button for %s: %s', async (_name, patch, both, shown) => {
    const { backend } = renderPage('/welcome', <WelcomePage />, { settings: defaultSettings(patch) });
    backend.transport.handle('get_mode_state', () => ({ ...bothSnapshots(false), hasVanillaSnapshot: both }));
    await waitFor(() => expect(backend.count('get_mode_state')).toBeGreaterThan(0));
    await settle();
    expect(screen.queryByRole('button', { name: 'Back to Vanilla' }) !== null).toBe(shown);
  });

  it('asks no mode state for a blank folder', async () => {
    const { backend, store } = renderPage('/welcome', <WelcomePage />, {
      settings: defaultSettings({ minecraftDir: '   ' }),
    });
    await waitFor(() => expect(store.getState().initialized).toBe(true));
    await settle();
    expect(backend.count('get_mode_state')).toBe(0);
  });

  it('switches back to the pack from vanilla and toasts the result', async () => {
    const { backend, user } = renderPage('/welcome', <WelcomePage />, {
      settings: defaultSettings({ launcherSelectionConfirmed: true }),
    });
    let vanilla = true;
    const targets: string[] = [];
    backend.transport.handle('get_mode_state', () => bothSnapshots(vanilla));
    backend.transport.handle('switch_mode', (args) => {
      targets.push(args.targetMode as string);
      vanilla = args.targetMode === 'vanilla';
      return { mcDir: '/home/player/.minecraft', isVanillaMode: vanilla, message: '<b>Swapped</b> folders' };
    });
    await user.click(await screen.findByRole('button', { name: 'Back to ZiduravaduRER' }));
    expect(await screen.findByText('ZiduravaduRER files are now active.')).toBeInTheDocument();
    expect(screen.getByText('Swapped folders')).toBeInTheDocument();
    expect(targets).toEqual(['ziduravadurer']);
    expect(await screen.findByRole('button', { name: 'Back to Vanilla' })).toBeEnabled();
  });

  it('a failed switch gives the classified toast', async () => {
    const { backend, user } = renderPage('/welcome', <WelcomePage />, {
      settings: defaultSettings({ launcherSelectionConfirmed: true }),
    });
    backend.transport.handle('get_mode_state', () => bothSnapshots(false));
    backend.transport.handle('switch_mode', () => {
      throw 'Snapshot folder is missing for mode target vanilla';
    });
    await user.click(await screen.findByRole('button', { name: 'Back to Vanilla' }));
    expect(await screen.findByText('Could not switch mode')).toBeInTheDocument();
    expect(screen.getByText('QX-008')).toBeInTheDocument();
  });
});
