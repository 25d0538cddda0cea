// What the player sees of a run, derived from the store's run state on every
// render: a visual state, percentages, a time-left text, an animation
// intensity, step states, readable step names and the plan's intent.
import type { InstallPlan, InstallStep, ProgressEvent } from '../backend/types';
import type { RunResult } from '../store/setupStore';

export type RunOutcome = 'success' | 'failed' | 'cancelled';

export type VisualState =
  'idle' | 'warming' | 'active' | 'retrying' | 'resumed' | 'cancelling' | 'success' | 'failed' | 'cancelled';

export type StepState = 'pending' | 'running' | 'paused' | 'done' | 'failed' | 'cancelled' | 'skipped';

export type Intent = 'install' | 'upgrade' | 'reinstall';

export interface ProgressModel {
  state: VisualState;
  progress: number;
  phaseProgress: number | null;
  etaText: string | null;
  motionIntensity: number;
}

/** Only the fields the model reads; the back end leaves optional ones out and may send null. */
export type ProgressInput = Partial<
  Pick<
    ProgressEvent,
    | 'stepIndex'
    | 'overallProgress'
    | 'phaseProgress'
    | 'stepProgress'
    | 'statusMessage'
    | 'etaSeconds'
    | 'etaConfidence'
    | 'bytesPerSecond'
    | 'retryAttempt'
    | 'resumed'
    | 'bytesTotal'
  >
> | null;

export interface RunView {
  progress: ProgressInput | undefined;
  running: boolean;
  cancelling: boolean;
  outcome: RunOutcome | null | undefined;
}

/** The outcome of the last run; none while a run goes on or before the first. */
export function outcomeOf(result: RunResult | null | undefined): RunOutcome | null {
  if (!result) return null;
  if (result.response.cancelled) return 'cancelled';
  return result.response.success ? 'success' : 'failed';
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && !Number.isNaN(value);

export function clampPercent(value: unknown): number | null {
  if (!isNumber(value) || !Number.isFinite(value)) return null;
  return Math.min(100, Math.max(0, value));
}

export function formatEta(seconds: unknown): string | null {
  if (!isNumber(seconds) || !Number.isFinite(seconds) || seconds < 0) return null;
  const total = Math.floor(seconds + 0.5);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const secs = total % 60;
  const two = (n: number) => String(n).padStart(2, '0');
  return hours > 0 ? `${hours}:${two(minutes)}:${two(secs)}` : `${minutes}:${two(secs)}`;
}

export function resolveVisualState({ progress, running, cancelling, outcome }: RunView): VisualState {
  if (cancelling) return 'cancelling';
  if (outcome) return outcome;
  if (running) {
    if ((progress?.retryAttempt ?? 0) > 0) return 'retrying';
    if (progress?.resumed === true) return 'resumed';
    if (!progress || progress.etaConfidence === 'warming') return 'warming';
    return 'active';
  }
  return 'idle';
}

const FIXED_INTENSITY: Record<Exclude<VisualState, 'active'>, number> = {
  retrying: 0.9,
  resumed: 0.68,
  warming: 0.28,
  cancelling: 0.16,
  cancelled: 0.16,
  idle: 0.16,
  success: 1,
  failed: 0,
};

// Speed only sets how lively the display is; it is never shown as a number.
const FULL_SPEED_BYTES = 50_000_000;

export function resolveMotionIntensity(state: VisualState, bytesPerSecond?: number | null): number {
  if (state !== 'active') return FIXED_INTENSITY[state];
  if (!isNumber(bytesPerSecond) || !Number.isFinite(bytesPerSecond) || bytesPerSecond <= 0) return 0.4;
  return Math.min(1, Math.max(0.24, Math.sqrt(bytesPerSecond / FULL_SPEED_BYTES)));
}

/** Whether the run goes on, so a time or a speed from its latest event is still being measured. */
function measuring(view: RunView): boolean {
  return view.running && !view.cancelling && !view.outcome;
}

export function buildProgressModel(view: RunView): ProgressModel {
  const state = resolveVisualState(view);
  const event = view.progress ?? null;
  // A stopped run's last estimate is no time remaining: it freezes.
  const etaText = !measuring(view) || event?.etaConfidence === 'warming' ? null : formatEta(event?.etaSeconds);
  const overall = clampPercent(event?.overallProgress);
  const phase = event?.phaseProgress;
  return {
    state,
    etaText,
    // A run that succeeded is whole, whatever its last event (late or missing) said.
    progress: view.outcome === 'success' ? 100 : (overall ?? 0),
    phaseProgress: clampPercent(phase === undefined || phase === null ? event?.stepProgress : phase),
    motionIntensity: resolveMotionIntensity(state, event?.bytesPerSecond),
  };
}

/** What the time area shows: the time left, a label, or nothing. */
export type TimeDisplay = 'eta' | 'retrying' | 'resumed' | 'cancelling' | 'measuring' | 'none';

/**
 * Only what is true now: the time left while it is measured, the retry or
 * resume under way, the cancel, and "measuring" only while a step counts
 * bytes without an estimate yet. A stopped, paused or finished run shows
 * nothing, and so does a step that measures nothing (no byte count).
 */
export function resolveTimeDisplay(view: RunView, model: Pick<ProgressModel, 'state' | 'etaText'>): TimeDisplay {
  if (view.cancelling) return 'cancelling';
  if (!measuring(view)) return 'none';
  if (model.etaText) return 'eta';
  if (model.state === 'retrying' || model.state === 'resumed') return model.state;
  const total = view.progress?.bytesTotal;
  return typeof total === 'number' && total > 0 ? 'measuring' : 'none';
}

export function resolveStepState(
  step: Pick<InstallStep, 'index' | 'enabled'>,
  active: number,
  running: boolean,
  failed: boolean,
  paused = false,
  cancelled = false,
): StepState {
  if (!step.enabled) return 'skipped';
  if (step.index > active) return 'pending';
  if (running) {
    if (step.index < active) return 'done';
    return paused ? 'paused' : 'running';
  }
  if (failed) return step.index < active ? 'done' : 'failed';
  // The step a cancel stopped did not finish.
  if (cancelled && step.index === active) return 'cancelled';
  return active > 0 ? 'done' : 'pending';
}

/** A readable title for a step name the translation table does not know. */
export function humanizeStepName(name: string): string {
  return name
    .replace(/[_-]+/g, ' ')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/\s+/g, ' ')
    .trim()
    .split(' ')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

export function hasInstalledVersion(version: string | null | undefined): boolean {
  const text = (version ?? '').trim().toLowerCase();
  return text !== '' && text !== 'none';
}

export function resolveIntent(plan: Pick<InstallPlan, 'localVersion' | 'upToDate'> | null | undefined): Intent {
  if (!plan || !hasInstalledVersion(plan.localVersion)) return 'install';
  return plan.upToDate ? 'reinstall' : 'upgrade';
}

// The store's lines carry "[time stamp] " in front of the back end's message.
// The phrase counts only right there: text echoed from outside (a URL, an
// entry name) further along a line can never point the retry at another file.
const ARCHIVE_LINES = [/^\[[^\]]*\] Downloaded archive to\s+(.+)$/i, /^\[[^\]]*\] Copied local archive to\s+(.+)$/i];

/** Where the run put the archive, from the newest log line that says so. */
export function findArchivePathInLogs(lines: readonly string[]): string | null {
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    for (const pattern of ARCHIVE_LINES) {
      const match = pattern.exec(lines[i]);
      const path = match?.[1].trim();
      if (path) return path;
    }
  }
  return null;
}
