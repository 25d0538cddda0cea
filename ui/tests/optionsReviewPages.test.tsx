import { describe, expect, it } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { OptionsPage } from '../src/pages/wizard/OptionsPage';
import { ReviewPage } from '../src/pages/wizard/ReviewPage';
import { DEFAULT_RELEASE_ARCHIVE_URL, DEFAULT_RELEASE_VERSION_URL } from '../src/config/deployment';
import { defaultPlan, defaultProfile, defaultSettings } from '../src/shell/mockBackend';
import type { InstallRequest } from '../src/backend/types';
import backendTexts from '../../shared-texts/backend-texts.json';
import { renderPage } from './pageHarness';
import { FIXTURE_TEXTS, deferred } from './storeHarness';

const release = {
  archiveChannel: 'release',
  modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL,
  remoteVersionUrl: DEFAULT_RELEASE_VERSION_URL,
};

describe('Options page', () => {
  it('puts the release defaults back when the override is cleared or legacy', async () => {
    const { store, user } = renderPage('/options', <OptionsPage />, {
      settings: defaultSettings({ ...release, remoteVersionUrl: 'https://old.example/STORAGE/zorurerir/version.txt' }),
    });
    await waitFor(() => expect(store.getState().settings?.remoteVersionUrl).toBe(DEFAULT_RELEASE_VERSION_URL));
    await user.click(screen.getByRole('button', { name: 'Advanced options' }));
    const field = await screen.findByLabelText('Modpack URL override');
    await user.clear(field);
    await waitFor(() => expect(store.getState().settings?.modpackUrl).toBe(DEFAULT_RELEASE_ARCHIVE_URL));
    await user.type(field, 'x');
    expect(store.getState().settings?.modpackUrl).toBe(`${DEFAULT_RELEASE_ARCHIVE_URL}x`);
  });

  it('choosing Beta and cancelling keeps release; saving checks both links first', async () => {
    const { store, user } = renderPage('/options', <OptionsPage />, { settings: defaultSettings(release) });
    await user.click(await screen.findByRole('radio', { name: 'Beta' }));
    let dialog = await screen.findByRole('dialog', { name: 'Beta source links' });
    await user.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(store.getState().settings?.archiveChannel).toBe('release');

    await user.click(screen.getByRole('radio', { name: 'Beta' }));
    dialog = await screen.findByRole('dialog');
    const archive = within(dialog).getByLabelText('Archive URL');
    await waitFor(() => expect(archive).toHaveFocus());
    await user.click(archive);
    await user.paste('https://127.0.0.1/pack.zip');
    await user.click(within(dialog).getByLabelText('Version URL'));
    await user.paste('http://beta.example/version.txt');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Check Beta links')).toBeInTheDocument();
    expect(within(dialog).getByText('Enter a valid https archive URL.')).toBeInTheDocument();
    expect(within(dialog).getByText('Enter a valid https version URL.')).toBeInTheDocument();
    expect(store.getState().settings?.archiveChannel).toBe('release');

    await user.clear(archive);
    await user.click(archive);
    await user.paste(' https://beta.example/pack.zip ');
    const version = within(dialog).getByLabelText('Version URL');
    await user.clear(version);
    await user.click(version);
    await user.paste('https://beta.example/version.txt');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(store.getState().settings).toMatchObject({
      archiveChannel: 'beta',
      modpackUrl: 'https://beta.example/pack.zip',
      remoteVersionUrl: 'https://beta.example/version.txt',
    });
    expect(screen.getByText('Beta links saved')).toBeInTheDocument();

    // Release drops the custom links
    await user.click(screen.getByRole('radio', { name: 'Release' }));
    expect(store.getState().settings).toMatchObject(release);
  }, 20000);

  it('a beta channel loaded with a bad link keeps Next disabled', async () => {
    renderPage('/options', <OptionsPage />, {
      settings: defaultSettings({
        archiveChannel: 'beta',
        modpackUrl: 'https://beta.example/p.zip',
        remoteVersionUrl: '',
      }),
    });
    expect(await screen.findByText('Add valid Beta archive and version links before continuing.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Next/ })).toBeDisabled();
  });

  it('unknown RAM: slider 4 to 64 and no recommendation; 4608 MiB shows 4.5 and is valid', async () => {
    const { backend } = renderPage('/options', <OptionsPage />, {
      settings: defaultSettings({ ...release, minecraftMemoryMib: 4608, minecraftMemoryCustomized: true }),
      profile: defaultProfile({ ramBytes: null }),
    });
    const slider = await screen.findByRole('slider', { name: 'Minecraft memory' });
    await waitFor(() => expect(backend.count('inspect_system')).toBeGreaterThan(0));
    expect(slider).toHaveAttribute('min', '4');
    expect(slider).toHaveAttribute('max', '64');
    expect(screen.getByText('4.5 GiB allocated to Minecraft')).toBeInTheDocument();
    expect(screen.getByText('System RAM could not be detected. Choose at least 4 GiB.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Use recommended' })).toBeNull();
    expect(screen.getByRole('button', { name: /Next/ })).toBeEnabled();
  });

  it('below 6 GiB the system is incompatible and Next stays disabled whatever the slider says', async () => {
    const { store } = renderPage('/options', <OptionsPage />, {
      settings: defaultSettings(release),
      profile: defaultProfile({ ramBytes: 5 * 1024 ** 3 }),
    });
    expect(
      await screen.findByText('ZiduravaduRER is not compatible with systems below 6 GiB RAM.'),
    ).toBeInTheDocument();
    expect(screen.getByRole('slider')).toHaveAttribute('max', '4');
    store.getState().patchSettings({ minecraftMemoryMib: 4096, minecraftMemoryCustomized: true });
    await waitFor(() => expect(screen.getByText('4 GiB allocated to Minecraft')).toBeInTheDocument());
    expect(screen.getByRole('button', { name: /Next/ })).toBeDisabled();
  });

  it('the slider customises the memory and Use recommended hands it back', async () => {
    const { store, user } = renderPage('/options', <OptionsPage />, {
      settings: defaultSettings(release),
      profile: defaultProfile({ ramBytes: 16 * 1024 ** 3 }),
    });
    expect(await screen.findByText('16 GiB system RAM detected')).toBeInTheDocument();
    await waitFor(() => expect(store.getState().settings?.minecraftMemoryMib).toBe(8192));
    expect(screen.getByText('Compatible')).toBeInTheDocument();
    const slider = screen.getByRole('slider');
    expect(slider).toHaveAttribute('max', '14');
    fireEvent.change(slider, { target: { value: '9' } });
    expect(store.getState().settings).toMatchObject({ minecraftMemoryMib: 9216, minecraftMemoryCustomized: true });
    await user.click(screen.getByRole('button', { name: 'Use recommended' }));
    expect(store.getState().settings).toMatchObject({ minecraftMemoryMib: 8192, minecraftMemoryCustomized: false });
  });
});

describe('Review page', () => {
  it.each([
    ['it', 'none', false, "Conferma le impostazioni e avvia l'installazione."],
    ['it', '1.0.0', false, "Conferma le impostazioni e avvia l'aggiornamento."],
    ['de', '1.0.0', true, 'Bestaetige die Einstellungen und starte die Neuinstallation.'],
    // English keeps the sentence with the intent's label in lower case.
    ['en', 'none', false, 'Confirm settings and start the install run.'],
    ['en', '1.0.0', true, 'Confirm settings and start the reinstall run.'],
  ])(
    'in %s with version %s (up to date %s) the sentence reads whole: %s',
    async (language, local, upToDate, sentence) => {
      const { backend } = renderPage('/review', <ReviewPage />, { settings: defaultSettings({ language }) });
      backend.transport.handle('plan_install', () =>
        defaultPlan('install', FIXTURE_TEXTS.installSteps, { localVersion: local, onlineVersion: '1.0.0', upToDate }),
      );
      expect(await screen.findByText(sentence)).toBeInTheDocument();
    },
  );

  it('lists the options, the overrides and the steps with their translated names', async () => {
    const { backend } = renderPage('/review', <ReviewPage />, {
      settings: defaultSettings({
        ...release,
        launcherKind: 'prism',
        minecraftMemoryMib: 6144,
        minecraftMemoryCustomized: true,
      }),
    });
    backend.transport.handle('plan_install', () => ({
      ...defaultPlan('install', ['Version Check', 'Install Forge', backendTexts.installSteps[5]], {
        localVersion: '1.0.0',
        onlineVersion: '1.1.0',
      }),
      steps: [
        { index: 1, name: 'Version Check', enabled: true },
        { index: 2, name: 'Install Forge', enabled: false },
        { index: 3, name: backendTexts.installSteps[5], enabled: true },
        { index: 10, name: 'Something New', enabled: true },
      ],
    }));
    const steps = await screen.findByTestId('review-steps');
    await waitFor(() => expect(within(steps).getAllByRole('listitem')).toHaveLength(4));
    const items = within(steps)
      .getAllByRole('listitem')
      .map((li) => li.textContent);
    expect(items).toEqual([
      '01Version Check',
      '02Configure launcher profile (skipped)',
      '03Configure launcher profile',
      '10Something New',
    ]);
    const options = screen.getByTestId('review-options').textContent;
    expect(options).toContain('Launcher: Prism Launcher');
    expect(options).toContain('Minecraft memory: 6 GiB');
    expect(options).toContain('Current version: 1.0.0');
    expect(screen.getByRole('heading', { name: 'Review and continue' })).toBeInTheDocument();
    expect(screen.getByText('Confirm settings and start the upgrade run.')).toBeInTheDocument();
    expect(screen.queryByTestId('review-overrides')).toBeNull();
  });

  it('shows a saved local archive but a 7-Zip preference only when changed', async () => {
    const { store } = renderPage('/review', <ReviewPage />, {
      settings: defaultSettings({ ...release, localArchivePath: '/home/p/pack.zip' }),
    });
    const box = await screen.findByTestId('review-overrides');
    expect(box).toHaveTextContent('Local archive override: /home/p/pack.zip');
    expect(box).not.toHaveTextContent('Prefer 7-Zip');
    store.getState().patchSettings({ prefer7z: true });
    await waitFor(() => expect(box).toHaveTextContent('Prefer 7-Zip extraction: Yes'));
  });

  it('an up-to-date folder asks first; Back runs nothing and Reinstall starts the forced run', async () => {
    const { backend, store, user, location } = renderPage('/review', <ReviewPage />, {
      settings: defaultSettings({ ...release, launcherSelectionConfirmed: true, archivePassword: 'old' }),
    });
    const requests: InstallRequest[] = [];
    const gate = deferred<void>();
    backend.transport.handle('plan_install', (args) =>
      defaultPlan('install', FIXTURE_TEXTS.installSteps, {
        localVersion: '1.1.0',
        onlineVersion: '1.1.0',
        upToDate: true,
        requiresConfirmation: true,
        ...((args.request as InstallRequest).forceReinstall ? { requiresConfirmation: false } : {}),
      }),
    );
    backend.transport.handle('run_install', async (args) => {
      requests.push(args.request as InstallRequest);
      await gate.promise;
      return { success: true, message: '', requiresConfirmation: false, cancelled: false };
    });
    const start = await screen.findByRole('button', { name: /Reinstall/ });
    await waitFor(() => expect(start).toBeEnabled());
    await user.click(start);
    const dialog = await screen.findByRole('dialog', { name: 'Already up to date' });
    await user.click(within(dialog).getByText('Back'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.count('run_install')).toBe(0);

    await user.click(start);
    await user.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Reinstall' }));
    await waitFor(() => expect(location()).toBe('/install'));
    await waitFor(() => expect(requests).toHaveLength(1));
    expect(requests[0].forceReinstall).toBe(true);
    expect(requests[0].settings.archivePassword).toBe('');
    expect(store.getState().running).toBe(true);
    gate.resolve();
  });

  it('a validation that is not ok blocks the start', async () => {
    const { backend } = renderPage('/review', <ReviewPage />, { settings: defaultSettings(release) });
    backend.transport.handle('validate_paths', () => ({
      ok: false,
      errors: ['Select the folder that contains Minecraft files'],
      warnings: [],
    }));
    expect(await screen.findByText('Fix folder or source settings before continuing.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Install/ })).toBeDisabled();
  });
});
