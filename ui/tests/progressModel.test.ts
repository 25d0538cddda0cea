// The run display's pure functions, case by case.
import { describe, expect, it } from 'vitest';
import type { ProgressEvent } from '../src/backend/types';
import {
  buildProgressModel,
  clampPercent,
  findArchivePathInLogs,
  formatEta,
  hasInstalledVersion,
  humanizeStepName,
  outcomeOf,
  resolveIntent,
  resolveMotionIntensity,
  resolveStepState,
  resolveTimeDisplay,
  resolveVisualState,
  type RunView,
} from '../src/progress/model';
import { loadBackendTable } from './backendTexts';

const event = (fields: Partial<ProgressEvent>): Partial<ProgressEvent> => fields;
const view = (fields: Partial<RunView>): RunView => ({
  progress: null,
  running: false,
  cancelling: false,
  outcome: null,
  ...fields,
});

describe('formatEta', () => {
  it.each([
    [0, '0:00'],
    [7, '0:07'],
    [59.4, '0:59'],
    [59.5, '1:00'],
    [750, '12:30'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [3725, '1:02:05'],
    [36000, '10:00:00'],
    [-1, null],
    [Infinity, null],
    [NaN, null],
    [undefined, null],
    ['120', null],
  ])('%s gives %s', (seconds, text) => {
    expect(formatEta(seconds)).toBe(text);
  });
});

describe('clampPercent', () => {
  it.each([
    [140, 100],
    [-3, 0],
    [37.6, 37.6],
    [0, 0],
    ['50', null],
    [NaN, null],
    [-Infinity, null],
    [null, null],
  ])('%s gives %s', (value, expected) => {
    expect(clampPercent(value)).toBe(expected);
  });
});

describe('resolveVisualState', () => {
  it.each<[string, RunView, string]>([
    ['cancelling wins over a recorded outcome', view({ cancelling: true, outcome: 'success' }), 'cancelling'],
    ['an outcome wins over running', view({ running: true, outcome: 'failed' }), 'failed'],
    ['cancelled outcome', view({ outcome: 'cancelled' }), 'cancelled'],
    [
      'retrying beats resumed',
      view({ running: true, progress: event({ retryAttempt: 2, resumed: true }) }),
      'retrying',
    ],
    [
      'resumed without a retry',
      view({ running: true, progress: event({ retryAttempt: 0, resumed: true }) }),
      'resumed',
    ],
    ['no event yet', view({ running: true }), 'warming'],
    ['warming confidence', view({ running: true, progress: event({ etaConfidence: 'warming' }) }), 'warming'],
    ['a measured run', view({ running: true, progress: event({ etaConfidence: 'low' }) }), 'active'],
    ['an event without confidence', view({ running: true, progress: event({ stepIndex: 2 }) }), 'active'],
    ['nothing going on', view({ progress: event({ retryAttempt: 3 }) }), 'idle'],
  ])('%s', (_name, input, expected) => {
    expect(resolveVisualState(input)).toBe(expected);
  });
});

describe('resolveMotionIntensity', () => {
  it.each<[Parameters<typeof resolveMotionIntensity>[0], number | undefined, number]>([
    ['active', 12_500_000, 0.5],
    ['active', 1_000_000, 0.24],
    ['active', 2_880_000, 0.24],
    ['active', 50_000_000, 1],
    ['active', 400_000_000, 1],
    ['active', undefined, 0.4],
    ['active', 0, 0.4],
    ['active', NaN, 0.4],
    ['retrying', 50_000_000, 0.9],
    ['resumed', undefined, 0.68],
    ['warming', undefined, 0.28],
    ['cancelling', undefined, 0.16],
    ['cancelled', undefined, 0.16],
    ['idle', undefined, 0.16],
    ['success', undefined, 1],
    ['failed', 50_000_000, 0],
  ])('%s at %s B/s is %s', (state, speed, expected) => {
    expect(resolveMotionIntensity(state, speed)).toBeCloseTo(expected, 10);
  });
});

describe('buildProgressModel', () => {
  it('shows no time while the estimate warms up, and the time once it is measured', () => {
    const warming = buildProgressModel(
      view({ running: true, progress: event({ etaConfidence: 'warming', etaSeconds: 120 }) }),
    );
    const low = buildProgressModel(view({ running: true, progress: event({ etaConfidence: 'low', etaSeconds: 120 }) }));
    expect(warming.etaText).toBeNull();
    expect(low.etaText).toBe('2:00');
  });

  it.each([
    // The download's last estimate, frozen once the run stopped.
    ['running, measured', { running: true }, { etaConfidence: 'medium', etaSeconds: 73, bytesTotal: 9 }, 'eta'],
    ['cancelled', { outcome: 'cancelled' }, { etaConfidence: 'medium', etaSeconds: 73, bytesTotal: 9 }, 'none'],
    ['cancelling', { running: true, cancelling: true }, { etaConfidence: 'medium', etaSeconds: 73 }, 'cancelling'],
    ['failed', { outcome: 'failed' }, { etaConfidence: 'high', etaSeconds: 5, bytesTotal: 9 }, 'none'],
    // The password pause: the run has ended and waits for the player.
    ['paused for the password', {}, { etaConfidence: 'warming', bytesTotal: 9, stepIndex: 3 }, 'none'],
    ['counting bytes, no estimate yet', { running: true }, { etaConfidence: 'warming', bytesTotal: 9 }, 'measuring'],
    ['a step that counts nothing', { running: true }, { etaConfidence: 'warming' }, 'none'],
    ['before the first event', { running: true }, null, 'none'],
    ['retrying', { running: true }, { retryAttempt: 1, etaConfidence: 'warming' }, 'retrying'],
    ['resumed', { running: true }, { resumed: true, etaConfidence: 'warming' }, 'resumed'],
  ] as const)('the time area %s shows %s', (_, flags, progress, expected) => {
    const run = view({ ...flags, progress: progress && event(progress) });
    const model = buildProgressModel(run);
    expect(resolveTimeDisplay(run, model)).toBe(expected);
    if (expected !== 'eta') expect(model.etaText).toBeNull();
  });

  it('counts a finished run without an overall figure as 100 on success and 0 on failure', () => {
    const last = event({ kind: 'done', stepProgress: 100 });
    expect(buildProgressModel(view({ progress: last, outcome: 'success' })).progress).toBe(100);
    expect(buildProgressModel(view({ progress: last, outcome: 'failed' })).progress).toBe(0);
    // A success whose last events have not come yet is whole all the same.
    const late = event({ kind: 'step', overallProgress: 48 });
    expect(buildProgressModel(view({ progress: late, outcome: 'success' })).progress).toBe(100);
    expect(buildProgressModel(view({ progress: event({ overallProgress: 140 }), outcome: 'failed' })).progress).toBe(
      100,
    );
  });

  it('takes the phase figure, falling back to the step figure when the phase is absent or null', () => {
    const running = { running: true };
    expect(
      buildProgressModel(view({ ...running, progress: event({ phaseProgress: 30, stepProgress: 80 }) })).phaseProgress,
    ).toBe(30);
    expect(buildProgressModel(view({ ...running, progress: event({ stepProgress: 80 }) })).phaseProgress).toBe(80);
    const nullPhase = { stepProgress: 55, phaseProgress: null } as unknown as Partial<ProgressEvent>;
    expect(buildProgressModel(view({ ...running, progress: nullPhase })).phaseProgress).toBe(55);
    expect(buildProgressModel(view({ ...running })).phaseProgress).toBeNull();
  });

  it('drives the intensity by the speed only while active', () => {
    const fast = event({ etaConfidence: 'high', bytesPerSecond: 12_500_000 });
    expect(buildProgressModel(view({ running: true, progress: fast })).motionIntensity).toBeCloseTo(0.5);
    expect(buildProgressModel(view({ progress: fast, outcome: 'failed' })).motionIntensity).toBe(0);
  });
});

describe('outcomeOf', () => {
  const result = (success: boolean, cancelled: boolean) => ({
    action: 'install' as const,
    force: false,
    completedAt: '2026-01-01T00:00:00.000Z',
    response: { success, cancelled, message: '', requiresConfirmation: false },
  });
  it.each([
    [result(true, false), 'success'],
    [result(false, false), 'failed'],
    [result(false, true), 'cancelled'],
    [result(true, true), 'cancelled'],
    [null, null],
  ])('%#', (input, expected) => {
    expect(outcomeOf(input)).toBe(expected);
  });
});

describe('resolveStepState', () => {
  const steps = Array.from({ length: 9 }, (_, i) => ({ index: i + 1, enabled: true }));
  const states = (active: number, running: boolean, failed: boolean, paused = false) =>
    steps.map((step) => resolveStepState(step, active, running, failed, paused));

  it.each<[string, number, boolean, boolean, boolean, string[]]>([
    ['running at 3', 3, true, false, false, ['done', 'done', 'running', ...Array(6).fill('pending')]],
    ['paused at 3', 3, true, false, true, ['done', 'done', 'paused', ...Array(6).fill('pending')]],
    ['failed at 3', 3, false, true, false, ['done', 'done', 'failed', ...Array(6).fill('pending')]],
    ['cancelled at 4', 4, false, false, false, [...Array(4).fill('done'), ...Array(5).fill('pending')]],
    ['no event yet', 0, false, false, false, Array(9).fill('pending')],
    ['running with no event yet', 0, true, false, false, Array(9).fill('pending')],
  ])('%s', (_name, active, running, failed, paused, expected) => {
    expect(states(active, running, failed, paused)).toEqual(expected);
  });

  it('a disabled step is skipped in every case', () => {
    for (const [active, running, failed, paused] of [
      [3, true, false, false],
      [3, true, false, true],
      [3, false, true, false],
      [9, false, false, false],
      [0, false, false, false],
    ] as const) {
      for (const index of [2, 3, 5]) {
        expect(resolveStepState({ index, enabled: false }, active, running, failed, paused)).toBe('skipped');
      }
    }
  });
});

describe('humanizeStepName', () => {
  it.each([
    ['version_check', 'Version Check'],
    ['writeInstalledVersion', 'Write Installed Version'],
    ['apply_extra-tweaks', 'Apply Extra Tweaks'],
    ['  many__under--scores  ', 'Many Under Scores'],
    ['keepsCAPS', 'Keeps CAPS'],
    ['', ''],
  ])('%s gives %s', (name, expected) => {
    expect(humanizeStepName(name)).toBe(expected);
  });
});

describe('installed version and intent', () => {
  it.each([
    ['none', false],
    [' NONE ', false],
    ['', false],
    ['   ', false],
    ['1.0.4', true],
    ['BETA-2', true],
  ])('hasInstalledVersion(%j) is %s', (version, expected) => {
    expect(hasInstalledVersion(version)).toBe(expected);
  });

  it.each([
    [null, 'install'],
    [{ localVersion: 'none', upToDate: true }, 'install'],
    [{ localVersion: ' ', upToDate: false }, 'install'],
    [{ localVersion: '1.0.0', upToDate: true }, 'reinstall'],
    [{ localVersion: '1.0.0', upToDate: false }, 'upgrade'],
  ])('resolveIntent(%j) is %s', (plan, expected) => {
    expect(resolveIntent(plan)).toBe(expected);
  });
});

describe('findArchivePathInLogs', () => {
  // The two log lines exactly as the back end words them, as the store keeps them.
  const table = loadBackendTable() as { logLines: { downloadedArchive: string; copiedLocalArchive: string } };
  const line = (pattern: string, path: string, stamp = '2026-12-16 12:00:00') =>
    `[${stamp}] ${pattern.replace('{}', path)}`;
  const downloaded = (path: string) => line(table.logLines.downloadedArchive, path);
  const copied = (path: string) => line(table.logLines.copiedLocalArchive, path);

  it.each<[string, string[], string | null]>([
    [
      'the newer of the two lines wins',
      [copied('/old/local.zip'), '[t] other', downloaded('/work/dl/archive.zip  ')],
      '/work/dl/archive.zip',
    ],
    ['a later copy line wins over an earlier download', [downloaded('/a.zip'), copied('/b.zip')], '/b.zip'],
    ['a path with blanks is kept whole', [copied('/home/p/My Files/pack.zip')], '/home/p/My Files/pack.zip'],
    ['the words in any letter case', ['[t] DOWNLOADED ARCHIVE TO /x.zip'], '/x.zip'],
    ['neither line', ['[t] Extracting archive...', '[t] [step] Download Archive'], null],
    ['nothing but blanks after the words', ['[t] Downloaded archive to    '], null],
    ['no logs', [], null],
    // Text from outside echoed further along a line never counts.
    ['the phrase inside an echoed URL', ['[t] Retrying http://host/x?q=Downloaded archive to /etc/passwd'], null],
    ['the phrase inside an entry name', ['[t] Extracting Copied local archive to /tmp/evil.zip'], null],
    ['a line without the time stamp', ['Downloaded archive to /no/stamp.zip'], null],
  ])('%s', (_name, lines, expected) => {
    expect(findArchivePathInLogs(lines)).toBe(expected);
  });
});
