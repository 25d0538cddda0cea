// The shapes of the back end's records on the command interface, as values:
// the record types of types.ts are derived from them, and checkRecord tests a
// value against them, so the mock back end and the end-to-end contract test
// hold the interface to exactly what the back end reads and writes.

export type Shape =
  | { readonly kind: 'text' }
  | { readonly kind: 'bool' }
  | { readonly kind: 'int'; readonly min: number; readonly max: number }
  | { readonly kind: 'float' }
  | { readonly kind: 'words'; readonly words: readonly string[] }
  | { readonly kind: 'nullable'; readonly inner: Shape }
  | { readonly kind: 'list'; readonly item: Shape }
  | { readonly kind: 'record'; readonly name: string; readonly fields: Readonly<Record<string, Field>> };

/** A record field; `absent` fields may be left out (they are never null). */
export type Field = Shape | { readonly kind: 'absent'; readonly inner: Shape };

export const text = { kind: 'text' } as const;
export const bool = { kind: 'bool' } as const;
export const float = { kind: 'float' } as const;
export const int = (min: number, max: number) => ({ kind: 'int', min, max }) as const;
export const u8 = int(0, 255);
export const u32 = int(0, 4294967295);
export const i32 = int(-2147483648, 2147483647);
// JavaScript numbers hold integers exactly up to 2^53; the back end's u64 values here stay far below.
export const u64 = int(0, Number.MAX_SAFE_INTEGER);
export const words = <const W extends readonly string[]>(...list: W) => ({ kind: 'words', words: list }) as const;
export const nullable = <S extends Shape>(inner: S) => ({ kind: 'nullable', inner }) as const;
export const list = <S extends Shape>(item: S) => ({ kind: 'list', item }) as const;
export const absent = <S extends Shape>(inner: S) => ({ kind: 'absent', inner }) as const;
export const record = <const F extends Readonly<Record<string, Field>>>(name: string, fields: F) =>
  ({ kind: 'record', name, fields }) as const;

type Flat<T> = { [K in keyof T]: T[K] };
type AbsentKeys<F> = { [K in keyof F]: F[K] extends { kind: 'absent' } ? K : never }[keyof F];

export type Infer<S> = S extends { kind: 'text' }
  ? string
  : S extends { kind: 'bool' }
    ? boolean
    : S extends { kind: 'int' } | { kind: 'float' }
      ? number
      : S extends { kind: 'words'; words: readonly (infer W)[] }
        ? W
        : S extends { kind: 'nullable'; inner: infer I }
          ? Infer<I> | null
          : S extends { kind: 'list'; item: infer I }
            ? Infer<I>[]
            : S extends { kind: 'record'; fields: infer F }
              ? Flat<
                  { -readonly [K in Exclude<keyof F, AbsentKeys<F>>]: Infer<F[K]> } & {
                    -readonly [K in AbsentKeys<F>]?: F[K] extends { inner: infer I } ? Infer<I> : never;
                  }
                >
              : never;

function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'sequence';
  if (typeof value === 'number')
    return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === 'string') return 'string';
  if (typeof value === 'boolean') return 'boolean';
  return typeof value === 'object' ? 'map' : typeof value;
}

function expected(shape: Shape): string {
  switch (shape.kind) {
    case 'text':
      return 'a string';
    case 'bool':
      return 'a boolean';
    case 'int':
      return `an integer from ${shape.min} to ${shape.max}`;
    case 'float':
      return 'a finite number';
    case 'words':
      return `one of ${shape.words.map((w) => `\`${w}\``).join(', ')}`;
    case 'nullable':
      return `null or ${expected(shape.inner)}`;
    case 'list':
      return 'a sequence';
    case 'record':
      return `struct ${shape.name}`;
  }
}

/**
 * The first way `value` differs from `shape`, as "where: what", or null when
 * it fits. Records are closed: a key the shape does not name is refused, so a
 * misspelt key cannot hide behind a default the back end would fill in.
 */
export function checkRecord(
  shape: Shape,
  value: unknown,
  where = shape.kind === 'record' ? shape.name : 'value',
): string | null {
  const wrong = () => `${where}: invalid type: ${kindOf(value)}, expected ${expected(shape)}`;
  switch (shape.kind) {
    case 'text':
      return typeof value === 'string' ? null : wrong();
    case 'bool':
      return typeof value === 'boolean' ? null : wrong();
    case 'int':
      if (typeof value !== 'number' || !Number.isInteger(value)) return wrong();
      return value >= shape.min && value <= shape.max
        ? null
        : `${where}: invalid value: ${value}, expected ${expected(shape)}`;
    case 'float':
      return typeof value === 'number' && Number.isFinite(value) ? null : wrong();
    case 'words':
      return typeof value === 'string' && shape.words.includes(value) ? null : wrong();
    case 'nullable':
      return value === null ? null : checkRecord(shape.inner, value, where);
    case 'list': {
      if (!Array.isArray(value)) return wrong();
      for (let i = 0; i < value.length; i += 1) {
        const problem = checkRecord(shape.item, value[i], `${where}[${i}]`);
        if (problem) return problem;
      }
      return null;
    }
    case 'record': {
      if (value === null || typeof value !== 'object' || Array.isArray(value)) return wrong();
      const object = value as Record<string, unknown>;
      for (const [key, field] of Object.entries(shape.fields)) {
        const present = Object.prototype.hasOwnProperty.call(object, key) && object[key] !== undefined;
        if (field.kind === 'absent') {
          if (!present) continue;
          const problem = checkRecord(field.inner, object[key], `${where}.${key}`);
          if (problem) return problem;
        } else {
          if (!present) return `${where}: missing field \`${key}\``;
          const problem = checkRecord(field, object[key], `${where}.${key}`);
          if (problem) return problem;
        }
      }
      for (const key of Object.keys(object)) {
        if (!(key in shape.fields) && object[key] !== undefined) return `${where}: unknown field \`${key}\``;
      }
      return null;
    }
  }
}

// ---- the records

export const LauncherKindShape = words('official', 'prism', 'multimc', 'modrinth', 'other');
export const InstallActionShape = words('install', 'uninstall');

export const InstallerSettingsShape = record('InstallerSettings', {
  minecraftDir: text,
  launcherKind: LauncherKindShape,
  launcherSelectionConfirmed: bool,
  launcherDataRoot: text,
  minecraftMemoryMib: u32,
  minecraftMemoryCustomized: bool,
  systemRamBytes: nullable(u64),
  remoteVersionUrl: text,
  modpackUrl: text,
  archiveChannel: text,
  forgeInstallerName: text,
  installForge: bool,
  javaPath: text,
  archivePassword: text,
  prefer7z: bool,
  sevenZipPath: text,
  localArchivePath: text,
  remoteVersionUrls: list(text),
  modpackUrls: list(text),
  httpProxy: text,
  httpsProxy: text,
  verifyTls: bool,
  downloadTimeoutSec: i32,
  connectTimeoutSec: i32,
  stepDelayMs: i32,
  ioThrottleMs: i32,
  showForgeInstallerLogs: bool,
  theme: text,
  language: text,
  dailyUpdateNotifications: bool,
  lastUpdateCheckDate: text,
  lastUpdateNotifyDate: text,
});

export const InstallRequestShape = record('InstallRequest', {
  action: InstallActionShape,
  settings: InstallerSettingsShape,
  skipSteps: list(u8),
  forceReinstall: bool,
});

export const InstallStepShape = record('InstallStep', { index: u8, name: text, enabled: bool });

export const InstallPlanShape = record('InstallPlan', {
  action: InstallActionShape,
  steps: list(InstallStepShape),
  localVersion: text,
  onlineVersion: text,
  upToDate: bool,
  requiresConfirmation: bool,
  warnings: list(text),
});

export const OperationResultShape = record('OperationResult', {
  success: bool,
  message: text,
  requiresConfirmation: bool,
  cancelled: bool,
});

export const ProgressKindShape = words('step', 'progress', 'log', 'done');
export const EtaConfidenceShape = words('warming', 'low', 'medium', 'high');

export const ProgressEventShape = record('ProgressEvent', {
  kind: ProgressKindShape,
  action: InstallActionShape,
  stepIndex: u8,
  totalSteps: u8,
  stepName: text,
  // null while a step has no measurable share (a resumed download's first events, for one)
  stepProgress: nullable(u8),
  overallProgress: nullable(u8),
  statusMessage: text,
  timestamp: text,
  phase: absent(text),
  phaseProgress: absent(u8),
  unitsCompleted: absent(u64),
  unitsTotal: absent(u64),
  bytesCompleted: absent(u64),
  bytesTotal: absent(u64),
  bytesPerSecond: absent(u64),
  etaSeconds: absent(u64),
  etaConfidence: absent(EtaConfidenceShape),
  resumed: absent(bool),
  retryAttempt: absent(u8),
});

export const SystemProfileRequestShape = record('SystemProfileRequest', { minecraftDir: text, javaPath: text });

export const GpuInfoShape = record('GpuInfo', {
  name: text,
  dedicatedVramBytes: nullable(u64),
  vendorId: nullable(u32),
  deviceId: nullable(u32),
});

export const SystemProfileShape = record('SystemProfile', {
  cpuName: nullable(text),
  logicalCpuCount: u64,
  gpus: list(GpuInfoShape),
  ramBytes: nullable(u64),
  freeStorageBytes: nullable(u64),
  storagePath: text,
  displayWidth: nullable(u32),
  displayHeight: nullable(u32),
  scaleFactor: nullable(float),
  javaPath: nullable(text),
  warnings: list(text),
});

export const PathValidationShape = record('PathValidation', { ok: bool, errors: list(text), warnings: list(text) });

export const EnvironmentScanShape = record('EnvironmentScan', {
  defaultMinecraftDir: text,
  configPath: text,
  hasSettingsFile: bool,
  settings: InstallerSettingsShape,
  localVersion: text,
  javaDetected: text,
  hasProgressFile: bool,
});

export const ModeStateShape = record('ModeState', {
  mcDir: text,
  isVanillaMode: bool,
  hasVanillaSnapshot: bool,
  hasZiduravadurerSnapshot: bool,
});

export const ModeSwitchResultShape = record('ModeSwitchResult', { mcDir: text, isVanillaMode: bool, message: text });

export const ServerEntryResultShape = record('ServerEntryResult', { mcDir: text, updated: bool });

export const LauncherInstanceShape = record('LauncherInstance', {
  id: text,
  name: text,
  dataRoot: text,
  minecraftDir: text,
});

export const LaunchOptionsShape = record('LaunchRuntimeState', { action: nullable(text), autoRun: bool });

/** The null answer of a command that answers nothing. */
export const NothingShape = { kind: 'nullable', inner: { kind: 'words', words: [] } } as const;

/**
 * Every command the interface sends: the shape of its argument object and of
 * its answer. The mock back end checks both; the contract test sends each to
 * the real back end.
 */
export const COMMANDS = {
  select_folder: { args: record('select_folder', { initialDir: absent(text) }), answer: nullable(text) },
  open_folder: { args: record('open_folder', { path: text }), answer: NothingShape },
  list_available_launchers: { args: record('list_available_launchers', {}), answer: list(LauncherInstanceShape) },
  open_launcher: { args: record('open_launcher', { id: text }), answer: NothingShape },
  scan_environment: { args: record('scan_environment', {}), answer: EnvironmentScanShape },
  inspect_system: {
    args: record('inspect_system', { request: SystemProfileRequestShape }),
    answer: SystemProfileShape,
  },
  ensure_ziduravadurer_server_entry: {
    args: record('ensure_ziduravadurer_server_entry', { userSelectedDir: text }),
    answer: ServerEntryResultShape,
  },
  get_mode_state: { args: record('get_mode_state', { userSelectedDir: text }), answer: ModeStateShape },
  switch_mode: {
    args: record('switch_mode', { userSelectedDir: text, targetMode: words('vanilla', 'ziduravadurer') }),
    answer: ModeSwitchResultShape,
  },
  load_settings: { args: record('load_settings', {}), answer: InstallerSettingsShape },
  save_settings: { args: record('save_settings', { settings: InstallerSettingsShape }), answer: NothingShape },
  validate_paths: { args: record('validate_paths', { settings: InstallerSettingsShape }), answer: PathValidationShape },
  plan_install: { args: record('plan_install', { request: InstallRequestShape }), answer: InstallPlanShape },
  run_install: { args: record('run_install', { request: InstallRequestShape }), answer: OperationResultShape },
  get_launch_options: { args: record('get_launch_options', {}), answer: LaunchOptionsShape },
  cancel_install: { args: record('cancel_install', {}), answer: bool },
} as const;

export type CommandName = keyof typeof COMMANDS;

const known = (cmd: string): cmd is keyof typeof COMMANDS => Object.prototype.hasOwnProperty.call(COMMANDS, cmd);

/** What the back end would refuse in a command's arguments, by the shared record shapes. */
export function checkCommandArgs(cmd: string, args: Record<string, unknown>): string | null {
  if (!known(cmd)) return null;
  const problem = checkRecord(COMMANDS[cmd].args, args);
  return problem && `invalid args for command \`${cmd}\`: ${problem}`;
}

/** How an answer differs from the record the back end writes for the command. */
export function checkCommandAnswer(cmd: string, answer: unknown): string | null {
  return known(cmd) ? checkRecord(COMMANDS[cmd].answer, answer, `${cmd} answer`) : null;
}

/** How a progress event's payload differs from what the back end sends. */
export function checkProgressEvent(payload: unknown): string | null {
  return checkRecord(ProgressEventShape, payload);
}
