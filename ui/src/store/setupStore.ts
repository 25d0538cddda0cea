// The interface's single state store. Its actions are the only code that
// calls the settings, scan, validation, plan, run and cancel commands.
import { create } from 'zustand';
import {
  buildInstallRequest,
  cancelInstall,
  failureText,
  fetchSystemProfile,
  getLaunchOptions,
  lastSystemProfileKey,
  loadSettings,
  planInstall,
  runInstall,
  saveSettings,
  scanEnvironment,
  subscribeProgress,
  systemProfileInFlight,
  systemProfileKey,
  validatePaths,
} from '../backend/api';
import type { Unlisten } from '../shell';
import type {
  EnvironmentScan,
  InstallAction,
  InstallPlan,
  InstallerSettings,
  LaunchOptions,
  OperationResult,
  PathValidation,
  ProgressEvent,
  SystemProfile,
} from '../backend/types';
import { browserLanguage, normalizeLanguage, type Language } from './language';
import {
  FULL_LOG_CAP,
  LOG_CAP,
  appendCapped,
  cancelProgressFlush,
  setFlushTarget,
  takeProgressEvent,
} from './progressIntake';
import { computeRamPolicy } from './ramPolicy';

export { computeRamPolicy, type RamPolicy } from './ramPolicy';
export { browserLanguage, normalizeLanguage } from './language';
export { cancelProgressFlush, scheduleProgressFlush } from './progressIntake';

export const LAST_ROUTE_KEY = 'ziduravadurer:lastWizardRoute';
export const VALIDATION_FAILED = 'Validation failed.';
/** The back end's refusal of a second run; a run started while one is going gets it too. */
export const ANOTHER_RUN = 'Another operation is currently running.';

export interface RunResult {
  action: InstallAction;
  /** Whether the run was a confirmed reinstall: a retry repeats it as confirmed. */
  force: boolean;
  response: OperationResult;
  completedAt: string;
}

/**
 * The last `execute`: what it was asked to do and, once its run started, the
 * plan the run was started on. The Install page tells from it a run that
 * never started, and keeps the run's intent while the plan is refreshed.
 */
export interface RunAttempt {
  action: InstallAction;
  force: boolean;
  started: boolean;
  plan: InstallPlan | null;
}

/** The player's look before the settings are loaded whole: what the first paint uses. */
export interface StartPreferences {
  language: Language;
  theme: string;
}

export interface SetupFields {
  initialized: boolean;
  startPreferences: StartPreferences | null;
  busy: boolean;
  running: boolean;
  cancelling: boolean;
  settings: InstallerSettings | null;
  scan: EnvironmentScan | null;
  systemProfile: SystemProfile | null;
  validation: PathValidation | null;
  plan: InstallPlan | null;
  progress: ProgressEvent | null;
  logs: string[];
  fullLogs: string[];
  result: RunResult | null;
  attempt: RunAttempt | null;
  error: string | null;
  pendingAction: InstallAction;
  autoRunAction: InstallAction | null;
  lastWizardRoute: string;
}

export interface SetupActions {
  init(): Promise<void>;
  refreshSystemProfile(): Promise<void>;
  patchSettings(partial: Partial<InstallerSettings>): void;
  persistSettings(): Promise<boolean>;
  refreshPlan(action?: InstallAction, force?: boolean): Promise<void>;
  execute(action: InstallAction, force?: boolean): Promise<void>;
  cancel(): Promise<void>;
  clearLogs(): void;
  setLastWizardRoute(route: string): void;
  consumeAutoRunAction(): void;
}

export type SetupState = SetupFields & SetupActions;

export const nowIso = () => new Date().toISOString();

function storedRoute(): string {
  try {
    const value = typeof window !== 'undefined' ? window.localStorage.getItem(LAST_ROUTE_KEY) : null;
    return value ? value : '/welcome';
  } catch {
    return '/welcome';
  }
}

function asAction(value: unknown): InstallAction | null {
  return value === 'install' || value === 'uninstall' ? value : null;
}

export function initialFields(): SetupFields {
  return {
    initialized: false,
    startPreferences: null,
    busy: false,
    running: false,
    cancelling: false,
    settings: null,
    scan: null,
    systemProfile: null,
    validation: null,
    plan: null,
    progress: null,
    logs: [],
    fullLogs: [],
    result: null,
    attempt: null,
    error: null,
    pendingAction: 'install',
    autoRunAction: null,
    lastWizardRoute: storedRoute(),
  };
}

/** The language a pass works in: the stored choice when there is one, else the browser's. */
export function workingLanguage(
  scan: Pick<EnvironmentScan, 'hasSettingsFile'>,
  loaded: Pick<InstallerSettings, 'language'>,
): Language {
  const stored = scan.hasSettingsFile ? (loaded.language ?? '').trim() : '';
  return stored ? normalizeLanguage(stored) : browserLanguage();
}

type StartAnswers = [EnvironmentScan, InstallerSettings, LaunchOptions];

// The first pass's three calls when they were started before it (for the
// first paint); the pass takes them, a later pass calls afresh.
let startCalls: Promise<StartAnswers> | null = null;

const callStart = (): Promise<StartAnswers> => Promise.all([scanEnvironment(), loadSettings(), getLaunchOptions()]);

/**
 * Starts init's first calls now and answers once the player's language and
 * theme are known (or the calls failed), so the first paint can wait for them.
 */
export function loadStartPreferences(): Promise<void> {
  startCalls ??= callStart();
  return startCalls.then(
    ([scan, loaded]) => {
      if (!useSetupStore.getState().settings) {
        useSetupStore.setState({ startPreferences: { language: workingLanguage(scan, loaded), theme: loaded.theme } });
      }
    },
    () => undefined, // init reports it
  );
}

// Beside the state: one init pass at a time, one progress subscription per
// page load, whether the automatic run was already taken, and whether an
// execute has claimed the run. The claim is taken before execute's first
// await, so two quick calls cannot both start a run.
let initPass: Promise<void> | null = null;
let progressSubscription: Unlisten | null = null;
let autoRunConsumed = false;
let runClaimed = false;
// Checks (validation and plan) are answered in the order the back end
// finishes them, not the order they were asked: a plan that waits on a slow
// version source may come after a newer one. Each check takes a number, and
// only the latest one's answers are kept.
let checksAsked = 0;
const askCheck = () => ++checksAsked;
const isLatestCheck = (ticket: number) => ticket === checksAsked;

export const useSetupStore = create<SetupState>()((set, get) => {
  const failed = (reason: unknown): RunResult['response'] => ({
    success: false,
    message: failureText(reason),
    requiresConfirmation: false,
    cancelled: false,
  });

  const runInit = async () => {
    set({ busy: true, error: null });
    try {
      const started = startCalls ?? callStart();
      startCalls = null;
      const [scan, loaded, launch] = await started;
      const settings: InstallerSettings = { ...loaded, language: workingLanguage(scan, loaded) };
      const launchAction = asAction(launch.action);
      const planAction: InstallAction = launchAction ?? 'install';
      fetchSystemProfile(settings).catch(() => undefined);
      const ticket = askCheck();
      const [validation, plan] = await Promise.all([
        validatePaths(settings),
        planInstall(buildInstallRequest(planAction, settings, false)),
      ]);
      // Without the subscription no progress would ever arrive: its failure
      // fails the pass, and the next pass subscribes again.
      if (!progressSubscription) progressSubscription = await subscribeProgress(takeProgressEvent);
      set({
        initialized: true,
        settings,
        scan,
        ...(isLatestCheck(ticket) ? { validation, plan } : {}),
        pendingAction: planAction,
        autoRunAction: launch.autoRun && !autoRunConsumed ? launchAction : null,
        busy: false,
        error: null,
      });
      void get().refreshSystemProfile();
    } catch (reason) {
      set({ busy: false, error: failureText(reason) });
    }
  };

  // execute's steps once it holds the run claim.
  const executeClaimed = async (action: InstallAction, force: boolean, found: InstallerSettings) => {
    // Busy from the first moment: a page shown right after this call (the
    // automatic run) sees checks under way, never a run that did not start.
    set({
      busy: true,
      running: false,
      cancelling: false,
      error: null,
      pendingAction: action,
      result: null,
      attempt: { action, force, started: false, plan: null },
    });
    const key = systemProfileKey(found);
    if (systemProfileInFlight(key) || key !== lastSystemProfileKey()) {
      await get().refreshSystemProfile();
    }
    // The run carries the settings as they stand after the profile refresh.
    // (A second call that came meanwhile was refused; this run is the answer.)
    const settings = get().settings ?? found;
    set({ error: null });
    const finished = (response: OperationResult): RunResult => ({ action, force, response, completedAt: nowIso() });
    const ticket = askCheck();
    try {
      const validation = await validatePaths(settings);
      if (!validation.ok) {
        set({ busy: false, validation, error: validation.errors[0] ?? VALIDATION_FAILED });
        return;
      }
      const plan = await planInstall(buildInstallRequest(action, settings, force));
      if (isLatestCheck(ticket)) set({ plan, validation });
      if (action === 'install' && plan.requiresConfirmation && !force) {
        set({ busy: false });
        return;
      }
      set({
        running: true,
        cancelling: false,
        busy: false,
        logs: [],
        fullLogs: [],
        progress: null,
        attempt: { action, force, started: true, plan },
      });
      cancelProgressFlush();
      const response = await runInstall(buildInstallRequest(action, settings, force));
      if (response.cancelled) {
        set({
          running: false,
          busy: false,
          cancelling: false,
          error: null,
          result: finished(response),
        });
        return;
      }
      const afterRun = askCheck();
      const scan = await scanEnvironment();
      const replan = await planInstall(buildInstallRequest(action, settings, false));
      set({
        running: false,
        cancelling: false,
        scan,
        ...(isLatestCheck(afterRun) ? { plan: replan } : {}),
        result: finished(response),
        error: response.success ? null : response.message,
      });
    } catch (reason) {
      set({
        running: false,
        busy: false,
        cancelling: false,
        error: failureText(reason),
        result: finished(failed(reason)),
      });
    }
  };

  return {
    ...initialFields(),

    init() {
      if (get().initialized) return Promise.resolve();
      // A page that mounts while the first pass waits shares it.
      if (!initPass) {
        initPass = runInit().finally(() => {
          initPass = null;
        });
      }
      return initPass;
    },

    async refreshSystemProfile() {
      const settings = get().settings;
      if (!settings) return;
      const key = systemProfileKey(settings);
      let profile: SystemProfile;
      try {
        profile = await fetchSystemProfile(settings);
      } catch {
        return;
      }
      const current = get().settings;
      if (!current || systemProfileKey(current) !== key) return; // the folder changed meanwhile
      const policy = profile.ramBytes != null ? computeRamPolicy(profile.ramBytes) : null;
      const next: InstallerSettings = { ...current, systemRamBytes: profile.ramBytes ?? null };
      if (!current.minecraftMemoryCustomized && policy?.recommendedMib != null) {
        next.minecraftMemoryMib = policy.recommendedMib;
      }
      set({ settings: next, systemProfile: profile });
    },

    patchSettings(partial) {
      const old = get().settings;
      if (!old) return;
      const next = { ...old, ...partial };
      set({ settings: next });
      if (systemProfileKey(next) !== systemProfileKey(old)) void get().refreshSystemProfile();
    },

    async persistSettings() {
      const settings = get().settings;
      if (!settings) return false;
      set({ busy: true, error: null });
      try {
        await saveSettings(settings);
        const ticket = askCheck();
        const [scan, validation] = await Promise.all([scanEnvironment(), validatePaths(settings)]);
        set({ scan, ...(isLatestCheck(ticket) ? { validation } : {}), busy: false });
        return true;
      } catch (reason) {
        set({ busy: false, error: failureText(reason) });
        return false;
      }
    },

    async refreshPlan(action = get().pendingAction, force = false) {
      const settings = get().settings;
      if (!settings) return;
      const ticket = askCheck();
      try {
        const [validation, plan] = await Promise.all([
          validatePaths(settings),
          planInstall(buildInstallRequest(action, settings, force)),
        ]);
        if (isLatestCheck(ticket)) set({ validation, plan, pendingAction: action });
      } catch (reason) {
        set({ error: failureText(reason) });
      }
    },

    async execute(action, force = false) {
      const start = get();
      if (!start.settings) return;
      if (runClaimed || start.running) {
        // Never disturb the run (or its checks) already under way. Other
        // work that holds `busy` (saving the settings) does not stop a run.
        set({ error: ANOTHER_RUN });
        return;
      }
      runClaimed = true;
      try {
        await executeClaimed(action, force, start.settings);
      } finally {
        runClaimed = false;
      }
    },

    async cancel() {
      const state = get();
      if (!state.running || state.cancelling) return;
      set({ cancelling: true, error: null });
      try {
        const stopped = await cancelInstall();
        if (!stopped) set({ cancelling: false });
      } catch (reason) {
        set({ cancelling: false, error: failureText(reason) });
      }
    },

    clearLogs() {
      set({ logs: [], fullLogs: [] });
    },

    setLastWizardRoute(route) {
      try {
        if (typeof window !== 'undefined') window.localStorage.setItem(LAST_ROUTE_KEY, route);
      } catch {
        // storage refused: the store still knows the route
      }
      set({ lastWizardRoute: route });
    },

    consumeAutoRunAction() {
      autoRunConsumed = true;
      set({ autoRunAction: null });
    },
  };
});

setFlushTarget(({ event, lines }) => {
  useSetupStore.setState((state) => {
    const update: Partial<SetupFields> = {};
    if (event) update.progress = event;
    if (lines.length > 0) {
      update.logs = appendCapped(state.logs, lines, LOG_CAP);
      update.fullLogs = appendCapped(state.fullLogs, lines, FULL_LOG_CAP);
    }
    return update;
  });
});

/** For tests: the store and everything beside it as at a fresh page load. */
export function resetSetupStore(): void {
  initPass = null;
  startCalls = null;
  progressSubscription?.();
  progressSubscription = null;
  autoRunConsumed = false;
  runClaimed = false;
  cancelProgressFlush();
  useSetupStore.setState(initialFields());
}
