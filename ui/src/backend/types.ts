// The back end's records on the command interface (camelCase keys).

export type LauncherKind = 'official' | 'prism' | 'multimc' | 'modrinth' | 'other';
export type InstallAction = 'install' | 'uninstall';

export interface InstallerSettings {
  minecraftDir: string;
  launcherKind: LauncherKind;
  launcherSelectionConfirmed: boolean;
  launcherDataRoot: string;
  minecraftMemoryMib: number;
  minecraftMemoryCustomized: boolean;
  systemRamBytes: number | null;
  remoteVersionUrl: string;
  modpackUrl: string;
  archiveChannel: string;
  forgeInstallerName: string;
  installForge: boolean;
  javaPath: string;
  archivePassword: string;
  prefer7z: boolean;
  sevenZipPath: string;
  localArchivePath: string;
  remoteVersionUrls: string[];
  modpackUrls: string[];
  httpProxy: string;
  httpsProxy: string;
  verifyTls: boolean;
  downloadTimeoutSec: number;
  connectTimeoutSec: number;
  stepDelayMs: number;
  ioThrottleMs: number;
  showForgeInstallerLogs: boolean;
  theme: string;
  language: string;
  dailyUpdateNotifications: boolean;
  lastUpdateCheckDate: string | null;
  lastUpdateNotifyDate: string | null;
}

export interface InstallRequest {
  action: InstallAction;
  settings: InstallerSettings;
  skipSteps: number[];
  forceReinstall: boolean;
}

export interface InstallStep {
  index: number;
  name: string;
  enabled: boolean;
}

export interface InstallPlan {
  action: InstallAction;
  steps: InstallStep[];
  localVersion: string;
  onlineVersion: string | null;
  upToDate: boolean;
  requiresConfirmation: boolean;
  warnings: string[];
}

export interface OperationResult {
  success: boolean;
  message: string;
  requiresConfirmation: boolean;
  cancelled: boolean;
}

export type ProgressKind = 'step' | 'progress' | 'log' | 'done';
export type EtaConfidence = 'warming' | 'low' | 'medium' | 'high';

export interface ProgressEvent {
  kind: ProgressKind;
  action: InstallAction;
  stepIndex: number;
  totalSteps: number;
  stepName: string;
  stepProgress: number;
  overallProgress: number;
  statusMessage: string;
  timestamp: string;
  phase?: string;
  phaseProgress?: number;
  unitsCompleted?: number;
  unitsTotal?: number;
  bytesCompleted?: number;
  bytesTotal?: number;
  bytesPerSecond?: number;
  etaSeconds?: number;
  etaConfidence?: EtaConfidence;
  resumed?: boolean;
  retryAttempt?: number;
}

export interface SystemProfileRequest {
  minecraftDir: string;
  javaPath: string;
}

export interface GpuInfo {
  name: string;
  dedicatedVramBytes: number | null;
  vendorId: number | null;
  deviceId: number | null;
}

export interface SystemProfile {
  cpuName: string | null;
  logicalCpuCount: number | null;
  gpus: GpuInfo[];
  ramBytes: number | null;
  freeStorageBytes: number | null;
  storagePath: string | null;
  displayWidth: number | null;
  displayHeight: number | null;
  scaleFactor: number | null;
  javaPath: string | null;
  warnings: string[];
}

export interface PathValidation {
  ok: boolean;
  errors: string[];
  warnings: string[];
}

export interface EnvironmentScan {
  defaultMinecraftDir: string;
  configPath: string;
  hasSettingsFile: boolean;
  settings: InstallerSettings;
  localVersion: string;
  javaDetected: boolean;
  hasProgressFile: boolean;
}

export interface ModeState {
  mcDir: string;
  isVanillaMode: boolean;
  hasVanillaSnapshot: boolean;
  hasZiduravadurerSnapshot: boolean;
}

export interface ModeSwitchResult {
  mcDir: string;
  isVanillaMode: boolean;
  message: string;
}

export interface ServerEntryResult {
  mcDir: string;
  updated: boolean;
}

export interface LauncherInstance {
  id: string;
  name: string;
  dataRoot: string;
  minecraftDir: string;
}

export interface LaunchOptions {
  action: string | null;
  autoRun: boolean;
}
