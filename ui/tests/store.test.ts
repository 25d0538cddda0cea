import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { InstallRequest, OperationResult, ProgressEvent } from '../src/backend/types';
import { cancellableRun, defaultPlan, defaultProfile, defaultSettings, failingRun } from '../src/shell/mockBackend';
import { ANOTHER_RUN, VALIDATION_FAILED, computeRamPolicy, loadStartPreferences } from '../src/store/setupStore';
import { deferred, freshStore, settle } from './storeHarness';
import { scenarioTexts } from './backendTexts';

const GIB = 1024 ** 3;

function setLanguages(languages: string[]) {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
}

describe('init', () => {
  it.each([
    { hasFile: false, stored: 'en', browser: ['de-AT'], expected: 'de' },
    { hasFile: false, stored: 'es', browser: ['fr-FR'], expected: 'en' },
    { hasFile: true, stored: 'PT', browser: ['de-AT'], expected: 'pt' },
    { hasFile: true, stored: 'english', browser: ['ro'], expected: 'en' },
    // A file the launch flags wrote on a first start holds no language.
    { hasFile: true, stored: '', browser: ['ro-RO'], expected: 'ro' },
    { hasFile: true, stored: ' ', browser: ['fr-FR'], expected: 'en' },
  ])('language: settings file $hasFile, stored $stored, browser $browser -> $expected', async (c) => {
    setLanguages(c.browser);
    const { store } = freshStore({ hasSettingsFile: c.hasFile, settings: defaultSettings({ language: c.stored }) });
    await store.getState().init();
    expect(store.getState().settings?.language).toBe(c.expected);
    expect(store.getState().initialized).toBe(true);
  });

  it('the first paint learns the language and theme from the calls init then takes over', async () => {
    setLanguages(['de-AT']);
    const { store, backend } = freshStore({
      hasSettingsFile: true,
      settings: defaultSettings({ language: 'ro', theme: 'light' }),
    });
    await loadStartPreferences();
    expect(store.getState().startPreferences).toEqual({ language: 'ro', theme: 'light' });
    expect(store.getState().settings).toBeNull();
    await store.getState().init();
    expect(store.getState().settings?.language).toBe('ro');
    for (const cmd of ['scan_environment', 'load_settings', 'get_launch_options']) expect(backend.count(cmd)).toBe(1);
  });

  it.each([
    { launch: { action: 'uninstall', autoRun: true }, pending: 'uninstall', auto: 'uninstall' },
    { launch: { action: 'uninstall', autoRun: false }, pending: 'uninstall', auto: null },
    { launch: { action: 'repair', autoRun: true }, pending: 'install', auto: null },
    { launch: { action: null, autoRun: true }, pending: 'install', auto: null },
  ])('launch options $launch', async (c) => {
    const { store, backend } = freshStore({ launch: c.launch });
    await store.getState().init();
    const planCall = backend.transport.calls.find((call) => call.cmd === 'plan_install')!;
    expect((planCall.args.request as InstallRequest).action).toBe(c.pending);
    expect(store.getState().pendingAction).toBe(c.pending);
    expect(store.getState().autoRunAction).toBe(c.auto);
  });

  it('a failed pass leaves the store uninitialised and the next call runs again', async () => {
    const { store, backend } = freshStore();
    backend.transport.handle('scan_environment', () => {
      throw new Error('scan broke');
    });
    await store.getState().init();
    expect(store.getState()).toMatchObject({ initialized: false, busy: false, error: 'scan broke' });
    backend.transport.handle('scan_environment', () => ({
      defaultMinecraftDir: '/home/player/.minecraft',
      configPath: '/home/player/.config/settings.json',
      hasSettingsFile: true,
      settings: defaultSettings(),
      localVersion: 'none',
      javaDetected: '',
      hasProgressFile: false,
    }));
    await store.getState().init();
    expect(store.getState()).toMatchObject({ initialized: true, error: null });
    expect(backend.count('scan_environment')).toBe(2);
  });

  it('a failed progress subscription fails the pass; the next pass subscribes', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
    try {
      const { store, backend } = freshStore();
      const listen = vi.spyOn(backend.transport, 'listen').mockRejectedValueOnce('listen refused');
      await store.getState().init();
      expect(store.getState()).toMatchObject({ initialized: false, busy: false, error: 'listen refused' });
      await store.getState().init();
      expect(store.getState()).toMatchObject({ initialized: true, error: null });
      expect(listen).toHaveBeenCalledTimes(2);
      backend.transport.emit('installer://progress', {
        kind: 'log',
        action: 'install',
        stepIndex: 0,
        totalSteps: 9,
        stepName: '',
        stepProgress: null,
        overallProgress: null,
        statusMessage: 'arrived',
        timestamp: '2025-01-31 14:05:09',
      });
      vi.advanceTimersToNextFrame();
      expect(store.getState().logs).toEqual(['[2025-01-31 14:05:09] arrived']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('concurrent calls share one pass and one progress subscription', async () => {
    const { store, backend } = freshStore({ launch: { action: 'install', autoRun: true } });
    const plan = deferred<unknown>();
    backend.transport.handle('plan_install', () => plan.promise);
    const first = store.getState().init();
    const second = store.getState().init();
    await settle();
    plan.resolve(defaultPlan('install', []));
    await Promise.all([first, second]);
    expect(backend.count('scan_environment')).toBe(1);
    expect(backend.count('plan_install')).toBe(1);
    expect(backend.transport.listenedEvents()).toEqual(['installer://progress']);
    store.getState().consumeAutoRunAction();
    await store.getState().init();
    expect(store.getState().autoRunAction).toBeNull();
  });
});

describe('system profile', () => {
  it.each([
    { customized: false, ram: 16 * GIB, memory: 8192, systemRam: 16 * GIB },
    { customized: true, ram: 16 * GIB, memory: 5120, systemRam: 16 * GIB },
    { customized: false, ram: null, memory: 5120, systemRam: null },
    { customized: false, ram: 5 * GIB, memory: 5120, systemRam: 5 * GIB },
  ])('customised $customized, RAM $ram -> memory $memory', async (c) => {
    const { store } = freshStore({
      settings: defaultSettings({
        minecraftMemoryCustomized: c.customized,
        minecraftMemoryMib: 5120,
        systemRamBytes: 1,
      }),
      profile: defaultProfile({ ramBytes: c.ram }),
    });
    await store.getState().init();
    await settle();
    expect(store.getState().settings).toMatchObject({ minecraftMemoryMib: c.memory, systemRamBytes: c.systemRam });
    expect(store.getState().systemProfile?.ramBytes).toBe(c.ram);
  });

  it('drops an answer for a folder that changed meanwhile and asks again', async () => {
    const { store, backend } = freshStore();
    const answers: Array<ReturnType<typeof deferred<unknown>>> = [];
    backend.transport.handle('inspect_system', () => {
      const d = deferred<unknown>();
      answers.push(d);
      return d.promise;
    });
    await store.getState().init();
    store.getState().patchSettings({ minecraftDir: '/games/other' });
    expect(answers.length).toBe(2);
    const request = backend.transport.calls.filter((c) => c.cmd === 'inspect_system')[1].args.request;
    expect(request).toEqual({ minecraftDir: '/games/other', javaPath: '' });
    answers[0].resolve(defaultProfile({ ramBytes: 8 * GIB }));
    await settle();
    expect(store.getState().systemProfile).toBeNull();
    answers[1].resolve(defaultProfile({ ramBytes: 12 * GIB }));
    await settle();
    expect(store.getState().systemProfile?.ramBytes).toBe(12 * GIB);
    expect(store.getState().settings?.minecraftMemoryMib).toBe(6144);
  });

  it('blanks around the folder keep the key: no new request', async () => {
    const { store, backend } = freshStore();
    await store.getState().init();
    await settle();
    const before = backend.count('inspect_system');
    store.getState().patchSettings({ minecraftDir: '  /home/player/.minecraft ' });
    expect(backend.count('inspect_system')).toBe(before);
  });
});

describe('computeRamPolicy', () => {
  it.each([
    [0, 0, 'incompatible', null, 4096],
    [5.4, 5, 'incompatible', null, 4096],
    [5.5, 6, 'warning', 4096, 4096],
    [7, 7, 'warning', 4096, 5120],
    [8, 8, 'warning', 5120, 6144],
    [11, 11, 'warning', 5120, 9216],
    [12, 12, 'compatible', 6144, 10240],
    [14, 14, 'compatible', 7168, 12288],
    [15.6, 16, 'compatible', 8192, 14336],
    [17, 17, 'compatible', 12288, 15360],
    [64, 64, 'compatible', 12288, 63488],
  ])('%s GiB', (gib, physical, compatibility, recommended, maximum) => {
    expect(computeRamPolicy(gib * GIB)).toEqual({
      physicalGib: physical,
      compatibility,
      recommendedMib: recommended,
      minimumMib: 4096,
      maximumMib: maximum,
    });
  });
});

describe('execute', () => {
  async function ready(options: Parameters<typeof freshStore>[0] = {}) {
    const harness = freshStore(options);
    await harness.store.getState().init();
    await settle();
    return harness;
  }

  it.each([
    { errors: [], error: VALIDATION_FAILED },
    { errors: ['Minecraft folder not found.', 'second'], error: 'Minecraft folder not found.' },
  ])('validation refused: error $error, no run', async (c) => {
    const { store, backend } = await ready();
    backend.transport.handle('validate_paths', () => ({ ok: false, errors: c.errors, warnings: [] }));
    await store.getState().execute('install');
    expect(store.getState()).toMatchObject({ busy: false, running: false, error: c.error, result: null });
    expect(backend.count('run_install')).toBe(0);
  });

  it('an install whose plan needs confirmation does not run unless forced', async () => {
    const { store, backend } = await ready();
    backend.transport.handle('plan_install', (args) => ({
      action: (args.request as InstallRequest).action,
      steps: [],
      localVersion: '1.0.0',
      onlineVersion: '1.0.0',
      upToDate: true,
      requiresConfirmation: true,
      warnings: [],
    }));
    await store.getState().execute('install');
    expect(store.getState()).toMatchObject({ busy: false, running: false, result: null, error: null });
    expect(backend.count('run_install')).toBe(0);
    await store.getState().execute('install', true);
    expect(backend.count('run_install')).toBe(1);
    const run = backend.transport.calls.find((c) => c.cmd === 'run_install')!.args.request as InstallRequest;
    expect(run).toMatchObject({ forceReinstall: true, skipSteps: [] });
  });

  it('a failed run records the message as result and error and refreshes scan and plan', async () => {
    const { store, backend } = await ready({ run: failingRun('fixture failure text') });
    const scans = backend.count('scan_environment');
    await store.getState().execute('install');
    const state = store.getState();
    expect(state.result?.response).toMatchObject({ success: false, message: 'fixture failure text' });
    expect(state.error).toBe('fixture failure text');
    expect(state).toMatchObject({ running: false, busy: false, cancelling: false });
    expect(backend.count('scan_environment')).toBe(scans + 1);
    const lastPlan = backend.transport.calls.filter((c) => c.cmd === 'plan_install').at(-1)!;
    expect((lastPlan.args.request as InstallRequest).forceReinstall).toBe(false);
  });

  it('a rejected run records a failed response with the rejection text', async () => {
    const { store, backend } = await ready();
    backend.transport.handle('run_install', () => {
      throw 'the worker died';
    });
    await store.getState().execute('uninstall');
    expect(store.getState().result).toMatchObject({
      action: 'uninstall',
      response: { success: false, message: 'the worker died', requiresConfirmation: false, cancelled: false },
    });
    expect(store.getState().error).toBe('the worker died');
  });

  it('cancel during a run: one cancel_install for two presses, a cancelled result without rescan', async () => {
    const { store, backend } = await ready({ run: cancellableRun });
    const scans = backend.count('scan_environment');
    const running = store.getState().execute('install');
    await settle();
    expect(store.getState().running).toBe(true);
    await Promise.all([store.getState().cancel(), store.getState().cancel()]);
    await running;
    expect(backend.count('cancel_install')).toBe(1);
    expect(store.getState()).toMatchObject({ running: false, cancelling: false, error: null });
    expect(store.getState().result?.response.cancelled).toBe(true);
    expect(backend.count('scan_environment')).toBe(scans);
  });

  it('cancel when nothing runs does nothing; a refused cancel clears cancelling', async () => {
    const { store, backend } = await ready();
    await store.getState().cancel();
    expect(backend.count('cancel_install')).toBe(0);
    const gate = deferred<OperationResult>();
    backend.transport.handle('run_install', () => gate.promise);
    backend.transport.handle('cancel_install', () => false);
    const running = store.getState().execute('install');
    await settle();
    await store.getState().cancel();
    expect(store.getState().cancelling).toBe(false);
    gate.resolve({ success: true, message: '', requiresConfirmation: false, cancelled: false });
    await running;
  });

  it('a second execute while a run goes leaves the run alone and reports the refusal', async () => {
    const { store, backend } = await ready();
    const gate = deferred<OperationResult>();
    backend.transport.handle('run_install', () => gate.promise);
    const first = store.getState().execute('install');
    await settle();
    store.setState({ logs: ['line'], cancelling: false });
    const before = store.getState();
    await store.getState().execute('uninstall');
    const after = store.getState();
    expect(after.error).toBe(ANOTHER_RUN);
    expect(after.running).toBe(true);
    expect(after.logs).toBe(before.logs);
    expect(after.progress).toBe(before.progress);
    expect(after.result).toBeNull();
    expect(after.pendingAction).toBe('install');
    expect(backend.count('run_install')).toBe(1);
    gate.resolve({ success: true, message: '', requiresConfirmation: false, cancelled: false });
    await first;
    expect(store.getState().result?.response.success).toBe(true);
  });

  it('two quick calls start one run, and the store shows it running', async () => {
    const { store, backend } = await ready();
    const profile = deferred<unknown>();
    backend.transport.handle('inspect_system', () => profile.promise);
    store.getState().patchSettings({ minecraftDir: '/games/other' });
    const gate = deferred<OperationResult>();
    backend.transport.handle('run_install', () => gate.promise);
    const first = store.getState().execute('install');
    const second = store.getState().execute('install');
    profile.resolve(defaultProfile());
    await second;
    await settle();
    expect(store.getState()).toMatchObject({ running: true, error: null });
    expect(backend.count('run_install')).toBe(1);
    gate.resolve({ success: true, message: '', requiresConfirmation: false, cancelled: false });
    await first;
    expect(store.getState().result?.response.success).toBe(true);
    expect(backend.count('run_install')).toBe(1);
  });

  it('a run starts while the settings are being saved', async () => {
    const { store, backend } = await ready();
    const saved = deferred<null>();
    backend.transport.handle('save_settings', () => saved.promise);
    const saving = store.getState().persistSettings();
    expect(store.getState().busy).toBe(true);
    const run = store.getState().execute('uninstall');
    saved.resolve(null);
    await Promise.all([saving, run]);
    expect(backend.count('run_install')).toBe(1);
    expect(store.getState().result?.response.success).toBe(true);
    expect(store.getState().error).toBeNull();
  });

  it.each([
    { why: 'a profile request for the folder is in flight', failFirst: false },
    { why: 'the last profile request for the folder failed', failFirst: true },
  ])('waits for the profile before its checks when $why, and runs with it', async (c) => {
    const { store, backend } = await ready();
    const answers: Array<ReturnType<typeof deferred<unknown>>> = [];
    backend.transport.handle('inspect_system', () => {
      const d = deferred<unknown>();
      answers.push(d);
      return d.promise;
    });
    store.getState().patchSettings({ minecraftDir: '/games/other' });
    if (c.failFirst) {
      answers[0].reject('probe failed');
      await settle();
    }
    const validations = backend.count('validate_paths');
    const run = store.getState().execute('install');
    await settle();
    expect(backend.count('validate_paths')).toBe(validations);
    expect(answers.length).toBe(c.failFirst ? 2 : 1);
    answers.at(-1)!.resolve(defaultProfile({ ramBytes: 12 * GIB }));
    await run;
    const sent = backend.transport.calls.find((call) => call.cmd === 'run_install')!.args.request as InstallRequest;
    expect(sent.settings).toMatchObject({
      minecraftDir: '/games/other',
      systemRamBytes: 12 * GIB,
      minecraftMemoryMib: 6144,
    });
  });

  it("the refusal text is the back end's own", () => {
    const texts = scenarioTexts();
    expect(ANOTHER_RUN).toBe(texts.anotherRun);
  });
});

describe('progress intake', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const event = (
    kind: ProgressEvent['kind'],
    statusMessage: string,
    extra: Partial<ProgressEvent> = {},
  ): ProgressEvent => ({
    kind,
    action: 'install',
    stepIndex: 1,
    totalSteps: 9,
    stepName: 'fixture',
    stepProgress: 0,
    overallProgress: 0,
    statusMessage,
    timestamp: '2025-01-31 14:05:09',
    ...extra,
  });

  async function subscribed() {
    const harness = freshStore();
    await harness.store.getState().init();
    return { ...harness, push: (e: ProgressEvent) => harness.backend.transport.emit('installer://progress', e) };
  }

  it('one update per frame: last non-log event, every line in order, capped lists', async () => {
    const { store, push } = await subscribed();
    for (let i = 0; i < 1000; i += 1) push(event('log', `line ${i}`));
    push(event('progress', 'p1', { overallProgress: 10 }));
    push(event('progress', 'p2', { overallProgress: 20 }));
    expect(store.getState().fullLogs).toEqual([]);
    vi.advanceTimersToNextFrame();
    const state = store.getState();
    expect(state.fullLogs.length).toBe(1000);
    expect(state.logs.length).toBe(800);
    expect(state.logs[0]).toBe('[2025-01-31 14:05:09] line 200');
    expect(state.logs.at(-1)).toBe('[2025-01-31 14:05:09] line 999');
    expect(state.progress?.statusMessage).toBe('p2');
  });

  it('step and done lines carry their kind; a frame of progress events keeps the same lists', async () => {
    const { store, push } = await subscribed();
    push(event('step', 'Fixture Step'));
    push(event('done', 'Fixture Done'));
    vi.advanceTimersToNextFrame();
    expect(store.getState().logs).toEqual([
      '[2025-01-31 14:05:09] [step] Fixture Step',
      '[2025-01-31 14:05:09] [done] Fixture Done',
    ]);
    const { logs, fullLogs } = store.getState();
    push(event('progress', 'half', { overallProgress: 50 }));
    vi.advanceTimersToNextFrame();
    expect(store.getState().progress?.statusMessage).toBe('half');
    expect(store.getState().logs).toBe(logs);
    expect(store.getState().fullLogs).toBe(fullLogs);
  });

  it('a hidden page keeps at most the longest list of pending lines', async () => {
    const { store, push } = await subscribed();
    for (let i = 0; i < 9000; i += 1) push(event('log', `l${i}`));
    vi.advanceTimersToNextFrame();
    expect(store.getState().fullLogs.length).toBe(8000);
    expect(store.getState().fullLogs[0]).toBe('[2025-01-31 14:05:09] l1000');
  });

  it("what is pending when a run starts is dropped; the run's own events arrive", async () => {
    const { store, push, backend } = await subscribed();
    push(event('log', 'stale line'));
    push(event('progress', 'stale'));
    const gate = deferred<OperationResult>();
    backend.transport.handle('run_install', () => {
      push(event('step', 'fresh step'));
      return gate.promise;
    });
    const run = store.getState().execute('install');
    await vi.advanceTimersByTimeAsync(0);
    vi.advanceTimersToNextFrame();
    expect(store.getState().logs).toEqual(['[2025-01-31 14:05:09] [step] fresh step']);
    expect(store.getState().progress?.statusMessage).toBe('fresh step');
    gate.resolve({ success: true, message: '', requiresConfirmation: false, cancelled: false });
    await run;
  });
});
