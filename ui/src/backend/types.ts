// The back end's records on the command interface (camelCase keys), derived
// from their shapes in schema.ts so the types and the checks cannot differ.
import type {
  EnvironmentScanShape,
  EtaConfidenceShape,
  GpuInfoShape,
  Infer,
  InstallActionShape,
  InstallPlanShape,
  InstallRequestShape,
  InstallStepShape,
  InstallerSettingsShape,
  LaunchOptionsShape,
  LauncherInstanceShape,
  LauncherKindShape,
  ModeStateShape,
  ModeSwitchResultShape,
  OperationResultShape,
  PathValidationShape,
  ProgressEventShape,
  ProgressKindShape,
  ServerEntryResultShape,
  SystemProfileRequestShape,
  SystemProfileShape,
} from './schema';

export type LauncherKind = Infer<typeof LauncherKindShape>;
export type InstallAction = Infer<typeof InstallActionShape>;
export type InstallerSettings = Infer<typeof InstallerSettingsShape>;
export type InstallRequest = Infer<typeof InstallRequestShape>;
export type InstallStep = Infer<typeof InstallStepShape>;
export type InstallPlan = Infer<typeof InstallPlanShape>;
export type OperationResult = Infer<typeof OperationResultShape>;
export type ProgressKind = Infer<typeof ProgressKindShape>;
export type EtaConfidence = Infer<typeof EtaConfidenceShape>;
export type ProgressEvent = Infer<typeof ProgressEventShape>;
export type SystemProfileRequest = Infer<typeof SystemProfileRequestShape>;
export type GpuInfo = Infer<typeof GpuInfoShape>;
export type SystemProfile = Infer<typeof SystemProfileShape>;
export type PathValidation = Infer<typeof PathValidationShape>;
export type EnvironmentScan = Infer<typeof EnvironmentScanShape>;
export type ModeState = Infer<typeof ModeStateShape>;
export type ModeSwitchResult = Infer<typeof ModeSwitchResultShape>;
export type ServerEntryResult = Infer<typeof ServerEntryResultShape>;
export type LauncherInstance = Infer<typeof LauncherInstanceShape>;
export type LaunchOptions = Infer<typeof LaunchOptionsShape>;
