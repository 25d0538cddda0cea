// A fresh store on a scripted mock back end for every test.
import { resetBackendCaches } from '../src/backend/api';
import { setTransport } from '../src/shell';
import { createMockBackend, type MockBackendOptions, type ScenarioTexts } from '../src/shell/mockBackend';
import { resetSetupStore, useSetupStore } from '../src/store/setupStore';

/** Neutral stand-ins for the store's mechanics; real back-end words come from the shared table. */
export const FIXTURE_TEXTS: ScenarioTexts = {
  installSteps: ['fixture step 1', 'fixture step 2', 'fixture step 3', 'fixture step 4'],
  uninstallSteps: ['fixture undo 1', 'fixture undo 2'],
  downloadedArchive: 'fixture archive at {}',
  cancelled: 'fixture cancelled',
  passwordRequired: 'fixture password required',
  wrongPassword: 'fixture wrong password',
  anotherRun: 'fixture another run',
};

export function freshStore(options: Partial<MockBackendOptions> = {}) {
  resetBackendCaches();
  resetSetupStore();
  const backend = createMockBackend({ texts: FIXTURE_TEXTS, ...options });
  setTransport(backend.transport);
  return { backend, store: useSetupStore };
}

/** A promise with its resolve and reject in hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every pending promise callback run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
