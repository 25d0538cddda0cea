// A scripted back end on the mock transport, for tests: every command the
// interface uses answers with plausible records, and runs follow small
// scenario scripts. The back end's own words (step names, status texts) are
// passed in from the shared table of back-end texts, never written here.
// Every call is checked against the shared record shapes (schema.ts), both
// what the interface sends and what a handler answers, so a record the real
// back end would refuse fails here too.
import type {
  EnvironmentScan,
  InstallAction,
  InstallPlan,
  InstallRequest,
  InstallerSettings,
  OperationResult,
  PathValidation,
  ProgressEvent,
  SystemProfile,
} from '../backend/types';
import { checkCommandAnswer, checkCommandArgs } from '../backend/schema';
import { createMockTransport, type MockTransport } from './mock';

/** The back-end texts a scenario needs. */
export interface ScenarioTexts {
  installSteps: string[];
  uninstallSteps: string[];
  /** "Downloaded archive to {}" */
  downloadedArchive: string;
  /** "Cancelled by user" */
  cancelled: string;
  passwordRequired: string;
  wrongPassword: string;
  /** The refusal of a second run. */
  anotherRun: string;
}

export function defaultSettings(overrides: Partial<InstallerSettings> = {}): InstallerSettings {
  return {
    minecraftDir: '/home/player/.minecraft',
    launcherKind: 'official',
    launcherSelectionConfirmed: false,
    launcherDataRoot: '',
    minecraftMemoryMib: 5120,
    minecraftMemoryCustomized: false,
    systemRamBytes: null,
    remoteVersionUrl: '',
    modpackUrl: '',
    archiveChannel: 'release',
    forgeInstallerName: '',
    installForge: true,
    javaPath: '',
    archivePassword: '',
    prefer7z: false,
    sevenZipPath: '',
    localArchivePath: '',
    remoteVersionUrls: [],
    modpackUrls: [],
    httpProxy: '',
    httpsProxy: '',
    verifyTls: true,
    downloadTimeoutSec: 60,
    connectTimeoutSec: 30,
    stepDelayMs: 0,
    ioThrottleMs: 0,
    showForgeInstallerLogs: false,
    theme: 'auto',
    language: 'en',
    dailyUpdateNotifications: false,
    lastUpdateCheckDate: '',
    lastUpdateNotifyDate: '',
    ...overrides,
  };
}

export function defaultProfile(overrides: Partial<SystemProfile> = {}): SystemProfile {
  return {
    cpuName: 'Test CPU',
    logicalCpuCount: 8,
    gpus: [],
    ramBytes: 16 * 1024 ** 3,
    freeStorageBytes: 100 * 1024 ** 3,
    storagePath: '/home/player',
    displayWidth: 1920,
    displayHeight: 1080,
    scaleFactor: 1,
    javaPath: null,
    warnings: [],
    ...overrides,
  };
}

export function defaultPlan(action: InstallAction, steps: string[], overrides: Partial<InstallPlan> = {}): InstallPlan {
  return {
    action,
    steps: steps.map((name, i) => ({ index: i + 1, name, enabled: true })),
    localVersion: 'none',
    onlineVersion: '1.0.0',
    upToDate: false,
    requiresConfirmation: false,
    warnings: [],
    ...overrides,
  };
}

export const okValidation = (): PathValidation => ({ ok: true, errors: [], warnings: [] });

export type RunScript = (run: RunContext) => Promise<OperationResult>;

export interface RunContext {
  request: InstallRequest;
  /** Sends one progress event (missing fields are filled in). */
  emit(event: Partial<ProgressEvent> & Pick<ProgressEvent, 'kind'>): void;
  /** Resolves once cancel_install was called during this run. */
  cancelled: Promise<void>;
  steps: string[];
  texts: ScenarioTexts;
}

export interface MockBackendOptions {
  texts: ScenarioTexts;
  settings?: InstallerSettings;
  hasSettingsFile?: boolean;
  launch?: { action: string | null; autoRun: boolean };
  profile?: SystemProfile;
  run?: RunScript;
}

export interface MockBackend {
  transport: MockTransport;
  /** How many times each command was called. */
  count(cmd: string): number;
  setRun(script: RunScript): void;
}

const ok = (message = ''): OperationResult => ({
  success: true,
  message,
  requiresConfirmation: false,
  cancelled: false,
});
const failed = (message: string): OperationResult => ({
  success: false,
  message,
  requiresConfirmation: false,
  cancelled: false,
});

function stamp(): string {
  return new Date().toISOString().replace('T', ' ').slice(0, 19);
}

/** Walks every step with a progress event in between; the download step logs where the archive went. */
async function walkSteps(run: RunContext, until = run.steps.length): Promise<void> {
  const total = run.steps.length;
  for (let i = 0; i < until; i += 1) {
    const stepName = run.steps[i];
    run.emit({ kind: 'step', stepIndex: i + 1, totalSteps: total, stepName, statusMessage: stepName });
    run.emit({
      kind: 'progress',
      stepIndex: i + 1,
      totalSteps: total,
      stepName,
      stepProgress: 50,
      overallProgress: ((i + 0.5) / total) * 100,
    });
    if (i === 1 && run.request.action === 'install') {
      run.emit({
        kind: 'progress',
        stepIndex: 2,
        totalSteps: total,
        stepName,
        retryAttempt: 1,
        resumed: true,
        bytesCompleted: 512,
        bytesTotal: 1024,
      });
      run.emit({
        kind: 'log',
        statusMessage: run.texts.downloadedArchive.replace('{}', '/tmp/ziduravadurer-work/archive.zip'),
      });
    }
    await Promise.resolve();
  }
}

/** A whole successful run, with a retried and resumed download. */
export const successfulRun: RunScript = async (run) => {
  await walkSteps(run);
  run.emit({
    kind: 'done',
    stepIndex: run.steps.length,
    totalSteps: run.steps.length,
    overallProgress: 100,
    statusMessage: run.steps[run.steps.length - 1],
  });
  return ok();
};

/** Password required, then wrong, then right: decided by the request's archive password. */
export function passwordRun(rightPassword: string): RunScript {
  return async (run) => {
    await walkSteps(run, 3);
    const given = run.request.settings.archivePassword;
    if (!given) return failed(run.texts.passwordRequired);
    if (given !== rightPassword) return failed(run.texts.wrongPassword);
    return successfulRun(run);
  };
}

/** Runs the first steps, then waits for cancel_install. */
export const cancellableRun: RunScript = async (run) => {
  await walkSteps(run, 2);
  await run.cancelled;
  return { success: false, message: run.texts.cancelled, requiresConfirmation: false, cancelled: true };
};

/** Fails with the given back-end text after the first step. */
export function failingRun(message: string): RunScript {
  return async (run) => {
    await walkSteps(run, 1);
    return failed(message);
  };
}

export function createMockBackend(options: MockBackendOptions): MockBackend {
  const transport = createMockTransport({ checkArgs: checkCommandArgs, checkAnswer: checkCommandAnswer });
  let settings = options.settings ?? defaultSettings();
  let runScript = options.run ?? successfulRun;
  let runGoing = false;
  let cancelRun: (() => void) | null = null;
  const texts = options.texts;
  const stepsOf = (action: InstallAction) => (action === 'install' ? texts.installSteps : texts.uninstallSteps);

  const scan = (): EnvironmentScan => ({
    defaultMinecraftDir: '/home/player/.minecraft',
    configPath: '/home/player/.config/veldrastansmpapp/settings.json',
    hasSettingsFile: options.hasSettingsFile ?? true,
    settings,
    localVersion: 'none',
    javaDetected: '/usr/lib/jvm/java-17/bin/java',
    hasProgressFile: false,
  });

  transport.handle('scan_environment', scan);
  transport.handle('load_settings', () => settings);
  transport.handle('save_settings', (args) => {
    settings = args.settings as InstallerSettings;
    return null;
  });
  transport.handle('get_launch_options', () => options.launch ?? { action: null, autoRun: false });
  transport.handle('validate_paths', okValidation);
  transport.handle('plan_install', (args) => {
    const request = args.request as InstallRequest;
    return defaultPlan(request.action, stepsOf(request.action));
  });
  transport.handle('inspect_system', () => options.profile ?? defaultProfile());
  transport.handle('list_available_launchers', () => []);
  transport.handle('select_folder', () => null);
  transport.handle('open_folder', () => null);
  transport.handle('open_launcher', () => null);
  transport.handle('ensure_ziduravadurer_server_entry', (args) => ({
    mcDir: args.userSelectedDir as string,
    updated: true,
  }));
  let vanilla = false;
  transport.handle('get_mode_state', (args) => ({
    mcDir: args.userSelectedDir as string,
    isVanillaMode: vanilla,
    hasVanillaSnapshot: vanilla,
    hasZiduravadurerSnapshot: !vanilla,
  }));
  transport.handle('switch_mode', (args) => {
    vanilla = args.targetMode === 'vanilla';
    return { mcDir: args.userSelectedDir as string, isVanillaMode: vanilla, message: '' };
  });
  transport.handle('cancel_install', () => {
    if (!cancelRun) return false;
    cancelRun();
    return true;
  });
  transport.handle('run_install', async (args) => {
    if (runGoing) throw texts.anotherRun;
    runGoing = true;
    const request = args.request as InstallRequest;
    let cancel!: () => void;
    const cancelled = new Promise<void>((resolve) => (cancel = resolve));
    cancelRun = cancel;
    const steps = stepsOf(request.action);
    try {
      return await runScript({
        request,
        steps,
        texts,
        cancelled,
        emit: (event) =>
          transport.emit('installer://progress', {
            action: request.action,
            stepIndex: 0,
            totalSteps: steps.length,
            stepName: '',
            stepProgress: 0,
            overallProgress: 0,
            statusMessage: '',
            timestamp: stamp(),
            ...event,
          } satisfies ProgressEvent),
      });
    } finally {
      runGoing = false;
      cancelRun = null;
    }
  });

  return {
    transport,
    count: (cmd) => transport.calls.filter((c) => c.cmd === cmd).length,
    setRun: (script) => {
      runScript = script;
    },
  };
}
