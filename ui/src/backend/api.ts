// The interface's only way to the back end: one thin wrapper per command it
// uses, the progress subscription, the request builder and two small caches.
// Wrappers hand answers and failures back unchanged: no retry, no time limit.
import { invoke, listen, type Unlisten } from '../shell';
import type {
  EnvironmentScan,
  InstallAction,
  InstallPlan,
  InstallRequest,
  InstallerSettings,
  LaunchOptions,
  LauncherInstance,
  ModeState,
  ModeSwitchResult,
  OperationResult,
  PathValidation,
  ProgressEvent,
  ServerEntryResult,
  SystemProfile,
} from './types';

export const PROGRESS_EVENT = 'installer://progress';

/** The text of a failure: an error object's message, else the value as text. */
export function failureText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export const selectFolder = (initialDir?: string | null) =>
  invoke<string | null>('select_folder', initialDir == null ? {} : { initialDir });
export const openFolder = (path: string) => invoke<null>('open_folder', { path });
export const openLauncher = (id: string) => invoke<null>('open_launcher', { id });
export const scanEnvironment = () => invoke<EnvironmentScan>('scan_environment', {});
export const ensureServerEntry = (minecraftDir: string) =>
  invoke<ServerEntryResult>('ensure_ziduravadurer_server_entry', { userSelectedDir: minecraftDir.trim() });
export const getModeState = (minecraftDir: string) =>
  invoke<ModeState>('get_mode_state', { userSelectedDir: minecraftDir.trim() });
export const switchMode = (minecraftDir: string, targetMode: 'vanilla' | 'ziduravadurer') =>
  invoke<ModeSwitchResult>('switch_mode', { userSelectedDir: minecraftDir.trim(), targetMode });
export const loadSettings = () => invoke<InstallerSettings>('load_settings', {});
export const saveSettings = (settings: InstallerSettings) => invoke<null>('save_settings', { settings });
export const validatePaths = (settings: InstallerSettings) => invoke<PathValidation>('validate_paths', { settings });
export const planInstall = (request: InstallRequest) => invoke<InstallPlan>('plan_install', { request });
export const runInstall = (request: InstallRequest) => invoke<OperationResult>('run_install', { request });
export const getLaunchOptions = () => invoke<LaunchOptions>('get_launch_options', {});
export const cancelInstall = () => invoke<boolean>('cancel_install', {});

/** The request of a plan or a run; the interface never skips a step. */
export function buildInstallRequest(
  action: InstallAction,
  settings: InstallerSettings,
  forceReinstall: boolean,
): InstallRequest {
  return { action, settings, skipSteps: [], forceReinstall };
}

/** Listens to the progress event; the handler gets each payload as it arrived. */
export function subscribeProgress(handler: (event: ProgressEvent) => void): Promise<Unlisten> {
  return listen(PROGRESS_EVENT, (payload) => handler(payload as ProgressEvent));
}

// ---- launcher list cache

let cachedLaunchers: LauncherInstance[] | null = null;
let launchersInFlight: Promise<LauncherInstance[]> | null = null;

export function listLaunchersCached(options?: { forceRefresh?: boolean }): Promise<LauncherInstance[]> {
  const force = options?.forceRefresh === true;
  if (!force && cachedLaunchers) return Promise.resolve(cachedLaunchers);
  if (!force && launchersInFlight) return launchersInFlight;
  const request: Promise<LauncherInstance[]> = invoke<LauncherInstance[]>('list_available_launchers', {}).then(
    (list) => {
      cachedLaunchers = list;
      return list;
    },
  );
  launchersInFlight = request;
  const settle = () => {
    if (launchersInFlight === request) launchersInFlight = null;
  };
  request.then(settle, settle);
  return request;
}

export function warmLauncherList(): void {
  listLaunchersCached().catch(() => undefined);
}

// ---- system profile requests

const profilesInFlight = new Map<string, Promise<SystemProfile>>();
let lastFetchedProfileKey: string | null = null;

export function systemProfileKey(settings: Pick<InstallerSettings, 'minecraftDir' | 'javaPath'>): string {
  return JSON.stringify([(settings.minecraftDir ?? '').trim(), (settings.javaPath ?? '').trim()]);
}

export function lastSystemProfileKey(): string | null {
  return lastFetchedProfileKey;
}

export function systemProfileInFlight(key: string): boolean {
  return profilesInFlight.has(key);
}

export function fetchSystemProfile(settings: InstallerSettings): Promise<SystemProfile> {
  const key = systemProfileKey(settings);
  const pending = profilesInFlight.get(key);
  if (pending) return pending;
  const request = invoke<SystemProfile>('inspect_system', {
    request: { minecraftDir: settings.minecraftDir, javaPath: settings.javaPath },
  }).then((profile) => {
    lastFetchedProfileKey = key;
    return profile;
  });
  profilesInFlight.set(key, request);
  const settle = () => {
    if (profilesInFlight.get(key) === request) profilesInFlight.delete(key);
  };
  request.then(settle, settle);
  return request;
}

/** For tests: forget both caches, as a new page load would. */
export function resetBackendCaches(): void {
  cachedLaunchers = null;
  launchersInFlight = null;
  profilesInFlight.clear();
  lastFetchedProfileKey = null;
}
