// The store through the scripted runs, in the back end's own words.
import { describe, expect, it } from 'vitest';
import { resetBackendCaches } from '../src/backend/api';
import { setTransport } from '../src/shell';
import { cancellableRun, createMockBackend, failingRun, passwordRun, successfulRun } from '../src/shell/mockBackend';
import { resetSetupStore, useSetupStore } from '../src/store/setupStore';
import { scenarioTexts } from './backendTexts';
import { settle } from './storeHarness';

const texts = scenarioTexts();

async function start(run: Parameters<typeof createMockBackend>[0]['run']) {
  resetBackendCaches();
  resetSetupStore();
  const backend = createMockBackend({ texts, run });
  setTransport(backend.transport);
  await useSetupStore.getState().init();
  await settle();
  return backend;
}

async function frame() {
  await new Promise((resolve) => setTimeout(resolve, 20));
}

describe('scenarios with the back end texts', () => {
  it('a successful run logs every step and where the archive went', async () => {
    await start(successfulRun);
    await useSetupStore.getState().execute('install');
    await frame();
    const { result, fullLogs, progress } = useSetupStore.getState();
    expect(result?.response.success).toBe(true);
    for (const step of texts.installSteps) expect(fullLogs.some((l) => l.endsWith(`[step] ${step}`))).toBe(true);
    const prefix = texts.downloadedArchive.replace('{}', '');
    expect(fullLogs.some((l) => l.includes(prefix))).toBe(true);
    expect(progress?.kind).toBe('done');
  });

  it('password required, then wrong, then right', async () => {
    await start(passwordRun('secret'));
    const store = useSetupStore.getState();
    await store.execute('install');
    expect(useSetupStore.getState().error).toBe(texts.passwordRequired);
    useSetupStore.getState().patchSettings({ archivePassword: 'guess' });
    await useSetupStore.getState().execute('install');
    expect(useSetupStore.getState().error).toBe(texts.wrongPassword);
    useSetupStore.getState().patchSettings({ archivePassword: 'secret' });
    await useSetupStore.getState().execute('install');
    expect(useSetupStore.getState().result?.response.success).toBe(true);
  });

  it('cancel ends the run as cancelled with no error', async () => {
    await start(cancellableRun);
    const run = useSetupStore.getState().execute('install');
    await settle();
    await useSetupStore.getState().cancel();
    await run;
    expect(useSetupStore.getState().result?.response).toMatchObject({ cancelled: true, message: texts.cancelled });
    expect(useSetupStore.getState().error).toBeNull();
  });

  it('a failure carries the back end text as the error', async () => {
    await start(failingRun(texts.wrongPassword));
    await useSetupStore.getState().execute('uninstall');
    expect(useSetupStore.getState().error).toBe(texts.wrongPassword);
  });
});
