import { describe, expect, it } from 'vitest';
import { buildInstallRequest } from '../src/backend/api';
import {
  EtaConfidenceShape,
  InstallerSettingsShape,
  LauncherKindShape,
  ProgressEventShape,
  ProgressKindShape,
  checkRecord,
} from '../src/backend/schema';
import { defaultSettings } from '../src/shell/mockBackend';
import { loadBackendTable } from './backendTexts';
import { freshStore } from './storeHarness';

describe('record shapes', () => {
  it.each([
    [
      'a date given as null',
      { lastUpdateCheckDate: null },
      'lastUpdateCheckDate: invalid type: null, expected a string',
    ],
    ['a memory with a fraction', { minecraftMemoryMib: 5120.5 }, 'minecraftMemoryMib: invalid type: floating point'],
    ['a negative memory', { minecraftMemoryMib: -1 }, 'minecraftMemoryMib: invalid value: -1'],
    ['a timeout beyond 32 bits', { downloadTimeoutSec: 2147483648 }, 'downloadTimeoutSec: invalid value'],
    ['a launcher word in capitals', { launcherKind: 'Prism' }, 'launcherKind: invalid type: string'],
    [
      'a single URL for the list',
      { modpackUrls: 'http://x' },
      'modpackUrls: invalid type: string, expected a sequence',
    ],
    ['a number in the URL list', { modpackUrls: ['a', 5] }, 'modpackUrls[1]: invalid type: integer'],
    ['a misspelt key', { prefer7Z: true }, 'unknown field `prefer7Z`'],
  ])('settings with %s are refused', (_what, change, problem) => {
    expect(checkRecord(InstallerSettingsShape, { ...defaultSettings(), ...change })).toContain(problem);
  });

  it('settings without a key are refused by name; systemRamBytes may be null', () => {
    const { archivePassword: _dropped, ...rest } = defaultSettings();
    expect(checkRecord(InstallerSettingsShape, rest)).toBe('InstallerSettings: missing field `archivePassword`');
    expect(checkRecord(InstallerSettingsShape, defaultSettings({ systemRamBytes: null }))).toBeNull();
  });

  it('progress events may carry null progress and leave optional fields out, never null', () => {
    const event = {
      kind: 'progress',
      action: 'install',
      stepIndex: 2,
      totalSteps: 9,
      stepName: 's',
      stepProgress: null,
      overallProgress: null,
      statusMessage: 'Resuming cached download...',
      timestamp: '2025-01-31 14:05:09',
    };
    expect(checkRecord(ProgressEventShape, event)).toBeNull();
    expect(checkRecord(ProgressEventShape, { ...event, bytesTotal: 10, resumed: true })).toBeNull();
    expect(checkRecord(ProgressEventShape, { ...event, bytesTotal: null })).toContain('bytesTotal: invalid type: null');
  });

  it('knows the launcher kinds the back end names, in its order', () => {
    expect(LauncherKindShape.words).toEqual(loadBackendTable().launcherKinds);
  });

  it('knows the event kinds and ETA confidence words the back end sends', () => {
    const table = loadBackendTable();
    expect(ProgressKindShape.words).toEqual(table.eventKinds);
    expect(EtaConfidenceShape.words).toEqual(table.etaConfidence);
  });
});

describe('the mock back end holds calls to the shapes', () => {
  it('refuses a record the real back end would refuse, before its handler runs', async () => {
    const { backend } = freshStore();
    const settings = { ...defaultSettings(), lastUpdateNotifyDate: null };
    await expect(backend.transport.invoke('save_settings', { settings })).rejects.toContain(
      'save_settings.settings.lastUpdateNotifyDate: invalid type: null',
    );
    await expect(
      backend.transport.invoke('plan_install', {
        request: { ...buildInstallRequest('install', defaultSettings(), false), skipSteps: [256] },
      }),
    ).rejects.toContain('request.skipSteps[0]: invalid value: 256');
    await expect(backend.transport.invoke('open_folder', { folder: '/x' })).rejects.toContain('missing field `path`');
    await expect(
      backend.transport.invoke('switch_mode', { userSelectedDir: '/x', targetMode: 'modded' }),
    ).rejects.toContain('targetMode');
    expect(backend.count('save_settings')).toBe(1);
  });

  it('fails a handler whose answer is no back-end record', async () => {
    const { backend } = freshStore();
    backend.transport.handle('get_mode_state', () => ({ mcDir: '/x', isVanillaMode: 'no' }));
    await expect(backend.transport.invoke('get_mode_state', { userSelectedDir: '/x' })).rejects.toContain(
      'get_mode_state answer.isVanillaMode: invalid type: string, expected a boolean',
    );
  });

  it("the store's own records pass through a whole session", async () => {
    const { store, backend } = freshStore();
    await store.getState().init();
    store.getState().patchSettings({ minecraftDir: '/games/other', launcherKind: 'prism' });
    expect(await store.getState().persistSettings()).toBe(true);
    await store.getState().refreshPlan('uninstall');
    await store.getState().execute('install');
    expect(store.getState()).toMatchObject({ error: null, result: { response: { success: true } } });
    expect(backend.count('run_install')).toBe(1);
  });
});
