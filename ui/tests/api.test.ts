import { beforeEach, describe, expect, it } from 'vitest';
import {
  buildInstallRequest,
  fetchSystemProfile,
  lastSystemProfileKey,
  listLaunchersCached,
  resetBackendCaches,
  selectFolder,
  subscribeProgress,
  systemProfileKey,
  warmLauncherList,
} from '../src/backend/api';
import type { LauncherInstance } from '../src/backend/types';
import { setTransport } from '../src/shell';
import { createMockTransport, type MockTransport } from '../src/shell/mock';
import { defaultProfile, defaultSettings } from '../src/shell/mockBackend';
import { deferred, settle } from './storeHarness';

let mock: MockTransport;
const count = (cmd: string) => mock.calls.filter((c) => c.cmd === cmd).length;
const launcher: LauncherInstance = { id: 'prism', name: 'Prism Launcher', dataRoot: '/d', minecraftDir: '/m' };

beforeEach(() => {
  resetBackendCaches();
  mock = createMockTransport();
  setTransport(mock);
});

describe('listLaunchersCached', () => {
  it('three calls before the answer send one command; later calls send none', async () => {
    const answer = deferred<LauncherInstance[]>();
    mock.handle('list_available_launchers', () => answer.promise);
    const calls = [listLaunchersCached(), listLaunchersCached(), listLaunchersCached()];
    await settle();
    answer.resolve([launcher]);
    const lists = await Promise.all(calls);
    expect(lists.every((l) => l[0] === launcher)).toBe(true);
    expect(await listLaunchersCached()).toBe(lists[0]);
    expect(count('list_available_launchers')).toBe(1);
  });

  it('an empty answer counts as a cached list', async () => {
    mock.handle('list_available_launchers', () => []);
    await listLaunchersCached();
    await listLaunchersCached({});
    expect(count('list_available_launchers')).toBe(1);
  });

  it('a failure reaches every sharer, keeps the cache empty, and the next call asks again', async () => {
    mock.handle('list_available_launchers', () => {
      throw 'detection failed';
    });
    const a = listLaunchersCached();
    const b = listLaunchersCached();
    await expect(a).rejects.toBe('detection failed');
    await expect(b).rejects.toBe('detection failed');
    mock.handle('list_available_launchers', () => [launcher]);
    await expect(listLaunchersCached()).resolves.toEqual([launcher]);
    expect(count('list_available_launchers')).toBe(2);
  });

  it('forceRefresh true sends a new command and replaces the cache; other values do not force', async () => {
    mock.handle('list_available_launchers', () => []);
    await listLaunchersCached();
    mock.handle('list_available_launchers', () => [launcher]);
    await listLaunchersCached({ forceRefresh: 'yes' as unknown as boolean });
    expect(count('list_available_launchers')).toBe(1);
    expect(await listLaunchersCached({ forceRefresh: true })).toEqual([launcher]);
    expect(await listLaunchersCached()).toEqual([launcher]);
    expect(count('list_available_launchers')).toBe(2);
  });

  it('warmLauncherList drops its failure', async () => {
    mock.handle('list_available_launchers', () => {
      throw 'nope';
    });
    warmLauncherList();
    await settle();
    expect(count('list_available_launchers')).toBe(1);
  });
});

describe('system profile requests', () => {
  it('keys ignore surrounding blanks; the request keeps them', async () => {
    const a = defaultSettings({ minecraftDir: '  /games/mc ', javaPath: '' });
    const b = defaultSettings({ minecraftDir: '/games/mc', javaPath: ' ', language: 'de' });
    expect(systemProfileKey(a)).toBe(systemProfileKey(b));
    expect(systemProfileKey(a)).toBe('["/games/mc",""]');
    expect(systemProfileKey(defaultSettings({ minecraftDir: 'a"b' }))).toBe('["a\\"b",""]');
    mock.handle('inspect_system', () => defaultProfile());
    await fetchSystemProfile(a);
    expect(mock.calls[0].args).toEqual({ request: { minecraftDir: '  /games/mc ', javaPath: '' } });
    expect(lastSystemProfileKey()).toBe(systemProfileKey(a));
  });

  it('shares a pending request per key and runs different keys side by side', async () => {
    const answers: Array<ReturnType<typeof deferred<unknown>>> = [];
    mock.handle('inspect_system', () => {
      const d = deferred<unknown>();
      answers.push(d);
      return d.promise;
    });
    const first = fetchSystemProfile(defaultSettings({ minecraftDir: '/a' }));
    const same = fetchSystemProfile(defaultSettings({ minecraftDir: '/a ' }));
    const other = fetchSystemProfile(defaultSettings({ minecraftDir: '/b' }));
    expect(count('inspect_system')).toBe(2);
    answers[0].reject('probe failed');
    await expect(first).rejects.toBe('probe failed');
    await expect(same).rejects.toBe('probe failed');
    expect(lastSystemProfileKey()).toBeNull();
    answers[1].resolve(defaultProfile());
    await other;
    expect(lastSystemProfileKey()).toBe('["/b",""]');
    fetchSystemProfile(defaultSettings({ minecraftDir: '/a' })).catch(() => undefined);
    expect(count('inspect_system')).toBe(3);
  });
});

describe('requests and events', () => {
  it('every request skips nothing', () => {
    const settings = defaultSettings();
    expect(buildInstallRequest('uninstall', settings, true)).toEqual({
      action: 'uninstall',
      settings,
      skipSteps: [],
      forceReinstall: true,
    });
  });

  it('select_folder leaves out a missing start folder', async () => {
    mock.handle('select_folder', () => null);
    await selectFolder(undefined);
    await selectFolder('/games');
    expect(mock.calls.map((c) => c.args)).toEqual([{}, { initialDir: '/games' }]);
  });

  it('the progress handler gets the payload alone', async () => {
    const seen: unknown[] = [];
    await subscribeProgress((e) => seen.push(e));
    const payload = { kind: 'log', statusMessage: 'x' };
    mock.emit('installer://progress', payload);
    expect(seen[0]).toBe(payload);
  });
});
