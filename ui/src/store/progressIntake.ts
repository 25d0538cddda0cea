// Progress events reach the store at most once per displayed frame: the
// latest non-log event of the frame and every log line, in arrival order.
import type { ProgressEvent } from '../backend/types';

export const LOG_CAP = 800;
export const FULL_LOG_CAP = 8000;

export interface FlushBatch {
  event: ProgressEvent | null;
  lines: string[];
}

type Schedule = { kind: 'frame'; id: number } | { kind: 'timer'; id: ReturnType<typeof setTimeout> };

let pendingEvent: ProgressEvent | null = null;
let pendingLines: string[] = [];
let schedule: Schedule | null = null;
let applyBatch: (batch: FlushBatch) => void = () => undefined;

/** The store installs the function that applies a batch in one update. */
export function setFlushTarget(apply: (batch: FlushBatch) => void): void {
  applyBatch = apply;
}

export function logLineOf(event: ProgressEvent): string | null {
  if (event.kind === 'log') return `[${event.timestamp}] ${event.statusMessage}`;
  if (event.kind === 'step' || event.kind === 'done') {
    return `[${event.timestamp}] [${event.kind}] ${event.statusMessage}`;
  }
  return null;
}

/** Takes one event from the back end. */
export function takeProgressEvent(event: ProgressEvent): void {
  if (event.kind !== 'log') pendingEvent = event;
  const line = logLineOf(event);
  if (line !== null) {
    pendingLines.push(line);
    // A hidden page gets no frames: keep no more than the longest list shows.
    if (pendingLines.length > FULL_LOG_CAP) pendingLines = pendingLines.slice(-FULL_LOG_CAP);
  }
  scheduleProgressFlush();
}

function flush(): void {
  schedule = null;
  const batch: FlushBatch = { event: pendingEvent, lines: pendingLines };
  pendingEvent = null;
  pendingLines = [];
  if (batch.event === null && batch.lines.length === 0) return;
  applyBatch(batch);
}

export function scheduleProgressFlush(): void {
  if (schedule) return;
  if (typeof requestAnimationFrame === 'function') {
    schedule = { kind: 'frame', id: requestAnimationFrame(flush) };
  } else {
    schedule = { kind: 'timer', id: setTimeout(flush, 16) };
  }
}

export function cancelProgressFlush(): void {
  if (schedule?.kind === 'frame') cancelAnimationFrame(schedule.id);
  if (schedule?.kind === 'timer') clearTimeout(schedule.id);
  schedule = null;
  pendingEvent = null;
  pendingLines = [];
}

/** Appends lines to a capped list. */
export function appendCapped(list: string[], lines: string[], cap: number): string[] {
  const joined = list.concat(lines);
  return joined.length > cap ? joined.slice(joined.length - cap) : joined;
}
