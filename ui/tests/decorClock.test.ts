// The decoration clock on the page's animations. jsdom has no Web Animations,
// so the loops are stand-ins with the few members the clock uses; they hold
// the same rules as the engine's: a paused loop keeps its time, and only
// pause() or a new current time changes it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DECOR_STEP_MS,
  MAX_STEP_MS,
  REST_AFTER_MS,
  WIDE_EVERY,
  laneSteps,
  startDecorClock,
  type DecorClock,
} from '../src/motion/decorClock';

class Loop {
  playState: 'running' | 'paused' = 'running';
  private time = 0;
  effect: { target: Element };
  constructor(
    readonly animationName: string,
    size: number,
  ) {
    const target = document.createElement('div');
    target.getBoundingClientRect = () => ({ width: size, height: size }) as DOMRect;
    this.effect = { target };
  }
  get currentTime(): number {
    return this.time;
  }
  set currentTime(value: number) {
    if (typeof value !== 'number' || !Number.isFinite(value) || value < this.time) {
      throw new Error(`a loop only moves forward, got ${value}`);
    }
    this.time = value;
  }
  pause() {
    this.playState = 'paused';
  }
}

let loops: Loop[] = [];
let clock: DecorClock | undefined;

function start(...names: Array<[string, number]>) {
  loops = names.map(([name, size]) => new Loop(name, size));
  clock = startDecorClock(window);
  return loops;
}

const advance = (ms: number) => vi.advanceTimersByTime(ms);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'performance', 'Date'] });
  Object.defineProperty(document, 'getAnimations', { configurable: true, value: () => loops });
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1000 });
  Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
});

afterEach(() => {
  clock?.stop();
  clock = undefined;
  delete (document as { getAnimations?: unknown }).getAnimations;
  delete document.documentElement.dataset.motion;
  vi.useRealTimers();
});

describe('decoration clock', () => {
  it('takes the decorative loops from the engine and leaves the rest running', () => {
    const [glyph, sweep, spin] = start(['glyph-breathe', 16], ['progress-sweep', 200], ['spin', 20]);
    advance(DECOR_STEP_MS);
    expect(glyph.playState).toBe('paused');
    expect(sweep.playState).toBe('running');
    expect(spin.playState).toBe('running');
    expect(sweep.currentTime).toBe(0);
  });

  it('steps the marks and the embers on turns, the wide loops rarely, each by the time gone by', () => {
    const [mark, mote, orb] = start(['ring-rotate', 40], ['mote-rise', 4], ['orb-drift-a', 900]);
    advance(DECOR_STEP_MS * 2); // step 1 (embers), step 2 (marks)
    expect(mote.currentTime).toBe(DECOR_STEP_MS);
    expect(mark.currentTime).toBe(DECOR_STEP_MS * 2);
    expect(orb.currentTime).toBe(0);
    advance(DECOR_STEP_MS * (WIDE_EVERY - 2));
    // the wide loop caught up with all of it at once, on a step of its own
    expect(orb.currentTime).toBe(DECOR_STEP_MS * WIDE_EVERY);
    expect(mark.currentTime).toBe(DECOR_STEP_MS * (WIDE_EVERY - 2));
    expect(mote.currentTime).toBe(DECOR_STEP_MS * (WIDE_EVERY - 1));
    expect([1, 2, WIDE_EVERY].map((n) => [laneSteps('motes', n), laneSteps('marks', n), laneSteps('wide', n)])).toEqual(
      [
        [true, false, false],
        [false, true, false],
        [false, false, true],
      ],
    );
  });

  it('comes to rest a while after the last input and moves again on the next one', () => {
    const [mark] = start(['glyph-breathe', 16]);
    advance(REST_AFTER_MS + DECOR_STEP_MS);
    expect(clock!.running()).toBe(false);
    const resting = mark.currentTime;
    advance(10_000);
    expect(mark.currentTime).toBe(resting);

    window.dispatchEvent(new Event('pointermove'));
    expect(clock!.running()).toBe(true);
    advance(DECOR_STEP_MS * 4);
    // the time at rest is not made up for
    expect(mark.currentTime - resting).toBeGreaterThanOrEqual(DECOR_STEP_MS * 2);
    expect(mark.currentTime - resting).toBeLessThanOrEqual(DECOR_STEP_MS * 4);
    advance(REST_AFTER_MS);
    expect(clock!.running()).toBe(false);
  });

  it('keeps a loop that appears at rest from running in the engine', () => {
    start(['glyph-breathe', 16]);
    advance(REST_AFTER_MS + DECOR_STEP_MS);
    expect(clock!.running()).toBe(false);
    const late = new Loop('breathe-loop', 40);
    loops.push(late);
    const event = new Event('animationstart', { bubbles: true });
    Object.assign(event, { animationName: 'breathe-loop' });
    Object.defineProperty(late.effect.target, 'getAnimations', { value: () => [late] });
    document.body.appendChild(late.effect.target);
    late.effect.target.dispatchEvent(event);
    expect(clock!.running()).toBe(true);
    expect(late.playState).toBe('paused');
    late.effect.target.remove();
  });

  it('a held loop stepped past its delay wakes nothing', () => {
    const [mote] = start(['mote-rise', 4]);
    advance(REST_AFTER_MS + DECOR_STEP_MS);
    expect(clock!.running()).toBe(false);
    const event = new Event('animationstart', { bubbles: true });
    Object.assign(event, { animationName: 'mote-rise' });
    Object.defineProperty(mote.effect.target, 'getAnimations', { value: () => [mote] });
    document.body.appendChild(mote.effect.target);
    mote.effect.target.dispatchEvent(event);
    expect(clock!.running()).toBe(false);
    mote.effect.target.remove();
  });

  it('stands still while the window is hidden or long unfocused, without making the time up', async () => {
    const [mark] = start(['glyph-breathe', 16]);
    advance(DECOR_STEP_MS * 2);
    document.documentElement.dataset.motion = 'paused';
    await Promise.resolve();
    expect(clock!.running()).toBe(false);
    const held = mark.currentTime;
    advance(3000);
    expect(mark.currentTime).toBe(held);
    delete document.documentElement.dataset.motion;
    window.dispatchEvent(new Event('focus'));
    await Promise.resolve();
    expect(clock!.running()).toBe(true);
    advance(DECOR_STEP_MS * 2);
    expect(mark.currentTime).toBe(held + DECOR_STEP_MS * 2);
  });

  it('a late step moves a loop at most by the longest step', () => {
    const [mark] = start(['glyph-breathe', 16]);
    advance(DECOR_STEP_MS); // step 1: time owed, not a turn of the marks
    // the machine slept: the next step comes long after the last one
    vi.spyOn(performance, 'now').mockReturnValue(performance.now() + 5 * MAX_STEP_MS);
    clock!.step();
    expect(mark.currentTime).toBe(DECOR_STEP_MS + MAX_STEP_MS);
  });
});
