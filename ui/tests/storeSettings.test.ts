import { describe, expect, it } from 'vitest';
import type { InstallRequest } from '../src/backend/types';
import { initialFields, LAST_ROUTE_KEY } from '../src/store/setupStore';
import { deferred, freshStore, settle } from './storeHarness';

async function ready() {
  const harness = freshStore();
  await harness.store.getState().init();
  await settle();
  return harness;
}

describe('persistSettings', () => {
  it('saves, then rescans and revalidates with the same settings', async () => {
    const { store, backend } = await ready();
    store.getState().patchSettings({ theme: 'dark' });
    await expect(store.getState().persistSettings()).resolves.toBe(true);
    const saved = backend.transport.calls.find((c) => c.cmd === 'save_settings')!;
    expect((saved.args.settings as { theme: string }).theme).toBe('dark');
    expect(store.getState()).toMatchObject({ busy: false, error: null });
  });

  it.each(['save_settings', 'scan_environment', 'validate_paths'])(
    'a failing %s answers false with its text',
    async (cmd) => {
      const { store, backend } = await ready();
      backend.transport.handle(cmd, () => {
        throw `${cmd} failed`;
      });
      await expect(store.getState().persistSettings()).resolves.toBe(false);
      expect(store.getState()).toMatchObject({ busy: false, error: `${cmd} failed` });
    },
  );

  it('without settings answers false and sends nothing', async () => {
    const { store, backend } = freshStore();
    await expect(store.getState().persistSettings()).resolves.toBe(false);
    expect(backend.transport.calls).toEqual([]);
  });
});

describe('refreshPlan', () => {
  it('plans for the given action and keeps it as the pending action', async () => {
    const { store, backend } = await ready();
    await store.getState().refreshPlan('uninstall');
    const last = backend.transport.calls.filter((c) => c.cmd === 'plan_install').at(-1)!;
    expect(last.args.request as InstallRequest).toMatchObject({
      action: 'uninstall',
      forceReinstall: false,
      skipSteps: [],
    });
    expect(store.getState().pendingAction).toBe('uninstall');
    expect(store.getState().plan?.action).toBe('uninstall');
  });

  it('a plan that answers after a newer one is not shown over it', async () => {
    const { store, backend } = await ready();
    const shown = store.getState().plan!;
    // The first plan waits on a slow version source; the second answers at once.
    const slow = deferred<unknown>();
    backend.transport.handle('plan_install', () => slow.promise);
    const older = store.getState().refreshPlan('uninstall');
    await settle();
    backend.transport.handle('plan_install', (args) => ({
      ...shown,
      action: (args.request as InstallRequest).action,
      onlineVersion: 'newer',
    }));
    await store.getState().refreshPlan('install');
    expect(store.getState().plan).toMatchObject({ action: 'install', onlineVersion: 'newer' });
    slow.resolve({ ...shown, action: 'uninstall', onlineVersion: 'older' });
    await older;
    expect(store.getState().plan).toMatchObject({ action: 'install', onlineVersion: 'newer' });
    expect(store.getState().pendingAction).toBe('install');
  });

  it('a failure sets the error and leaves the plan and busy alone', async () => {
    const { store, backend } = await ready();
    const plan = store.getState().plan;
    backend.transport.handle('plan_install', () => {
      throw new Error('plan broke');
    });
    await store.getState().refreshPlan();
    expect(store.getState()).toMatchObject({ error: 'plan broke', busy: false });
    expect(store.getState().plan).toBe(plan);
  });
});

describe('routes and logs', () => {
  it('the last wizard route comes from browser storage and is written back', async () => {
    window.localStorage.removeItem(LAST_ROUTE_KEY);
    expect(initialFields().lastWizardRoute).toBe('/welcome');
    window.localStorage.setItem(LAST_ROUTE_KEY, '');
    expect(initialFields().lastWizardRoute).toBe('/welcome');
    const { store } = freshStore();
    store.getState().setLastWizardRoute('/options');
    expect(window.localStorage.getItem(LAST_ROUTE_KEY)).toBe('/options');
    expect(store.getState().lastWizardRoute).toBe('/options');
    expect(initialFields().lastWizardRoute).toBe('/options');
  });

  it('clearLogs empties both lists', () => {
    const { store } = freshStore();
    store.setState({ logs: ['a'], fullLogs: ['a', 'b'] });
    store.getState().clearLogs();
    expect(store.getState()).toMatchObject({ logs: [], fullLogs: [] });
  });
});
