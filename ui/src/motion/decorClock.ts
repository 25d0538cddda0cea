// The decoration that moves while the page is at rest (drifting orbs, turning
// rings, rising embers, breathing marks) is written as style-sheet animations,
// but the engine does not run them itself: without GPU compositing each frame
// of any of them repaints a large part of the window (a whole-window repaint
// costs a quarter of a second of a core), which kept a core busy. One slow
// clock steps them instead, and only while someone is there: for a few seconds
// after the page starts and after each pointer, wheel or key input; then the
// decoration stands where it is until the next input. It also stands still
// while the window is hidden or long unfocused (data-motion="paused", see
// idleMotion). The loops step in lanes that take turns, so one step repaints
// only a few small places: the engine repaints the bounds of all changed
// places at once when there are many. Loops that cover most of the window
// step rarely, since each of their steps repaints all of it. Other animations
// (progress sweeps, spinners, page motion) run as the engine runs them.

/** Time between two steps; the small marks and the embers take turns. */
export const DECOR_STEP_MS = 250;
/** Loops that cover most of the window step once every this many steps (4 s). */
export const WIDE_EVERY = 16;
/** A loop covering more than this share of the window counts as wide. */
export const WIDE_SHARE = 0.25;
/** A late step (a busy or sleeping machine) never jumps a loop further than this. */
export const MAX_STEP_MS = 1000;
/** The decoration comes to rest this long after the last input. */
export const REST_AFTER_MS = 8000;

/** The keyframe names of the decorative loops (the style sheet defines them). */
export const DECOR_ANIMATIONS: ReadonlySet<string> = new Set([
  'orb-drift-a',
  'orb-drift-b',
  'orb-drift-c',
  'ring-rotate',
  'mote-rise',
  'glyph-breathe',
  'breathe-loop',
  'halo-breathe',
]);

const INPUT_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart', 'focus'] as const;

type Lane = 'marks' | 'motes' | 'wide';

interface Tracked {
  lane: Lane;
  syncedAt: number; // clock time it was taken over or last stepped at
}

/** Whether a loop of the lane moves on step number n. */
export function laneSteps(lane: Lane, n: number): boolean {
  if (lane === 'wide') return n % WIDE_EVERY === 0;
  if (n % WIDE_EVERY === 0) return false; // that step repaints the whole window anyway
  return lane === 'marks' ? n % 2 === 0 : n % 2 === 1;
}

function isDecor(animation: Animation): animation is CSSAnimation {
  return DECOR_ANIMATIONS.has((animation as Partial<CSSAnimation>).animationName ?? '');
}

function coversMuch(win: Window, animation: Animation): boolean {
  const target = (animation.effect as KeyframeEffect | null)?.target;
  if (!target) return false;
  const box = target.getBoundingClientRect();
  const area = win.innerWidth * win.innerHeight;
  return area > 0 && (box.width * box.height) / area > WIDE_SHARE;
}

export interface DecorClock {
  /** One step now, as the timer does it (tests call it directly). */
  step(): void;
  /** Whether the timer runs (someone is there, the window is shown). */
  running(): boolean;
  stop(): void;
}

export function startDecorClock(win: Window = window): DecorClock {
  const doc = win.document;
  const tracked = new WeakMap<Animation, Tracked>();
  let timer: ReturnType<typeof setInterval> | undefined;
  let last = win.performance.now();
  let lastInput = last;
  let count = 0;
  // Time of the decoration: runs only while the clock steps.
  let clockMs = 0;

  // Every decorative loop is held by the clock, also when it is not stepped:
  // one found running is paused at once.
  const hold = (): Array<[CSSAnimation, Tracked]> => {
    if (typeof doc.getAnimations !== 'function') return [];
    const held: Array<[CSSAnimation, Tracked]> = [];
    for (const animation of doc.getAnimations()) {
      if (!isDecor(animation)) continue;
      let state = tracked.get(animation);
      if (!state) {
        const lane: Lane = coversMuch(win, animation)
          ? 'wide'
          : animation.animationName === 'mote-rise'
            ? 'motes'
            : 'marks';
        state = { lane, syncedAt: clockMs };
        tracked.set(animation, state);
      }
      // A new loop, or a play state given back by the style sheet.
      if (animation.playState === 'running') animation.pause();
      held.push([animation, state]);
    }
    return held;
  };

  const halt = () => {
    clearInterval(timer);
    timer = undefined;
    hold();
  };

  const step = () => {
    const now = win.performance.now();
    if (now - lastInput >= REST_AFTER_MS) {
      halt();
      return;
    }
    clockMs += Math.min(Math.max(0, now - last), MAX_STEP_MS);
    last = now;
    count += 1;
    for (const [animation, state] of hold()) {
      if (!laneSteps(state.lane, count) || state.syncedAt === clockMs) continue;
      animation.currentTime = Number(animation.currentTime ?? 0) + (clockMs - state.syncedAt);
      state.syncedAt = clockMs;
    }
  };

  const paused = () => doc.documentElement.dataset.motion === 'paused';
  const resting = () => win.performance.now() - lastInput >= REST_AFTER_MS;
  const apply = () => {
    if (paused() || resting()) {
      halt();
    } else if (timer === undefined) {
      last = win.performance.now(); // the time nobody looked is not made up for
      timer = setInterval(step, DECOR_STEP_MS);
      hold();
    }
  };
  const onInput = () => {
    lastInput = win.performance.now();
    if (timer === undefined) apply();
  };

  // A new loop (a page or a mark came in) moves for a while too. A held loop
  // stepped past its delay starts as well, and wakes nothing.
  const onAnimationStart = (event: AnimationEvent) => {
    if (!DECOR_ANIMATIONS.has(event.animationName)) return;
    const target = event.target as Element | null;
    const own = typeof target?.getAnimations === 'function' ? target.getAnimations() : [];
    if (own.length === 0 || own.some((animation) => isDecor(animation) && !tracked.has(animation))) onInput();
  };

  const observer = new (win as Window & typeof globalThis).MutationObserver(apply);
  observer.observe(doc.documentElement, { attributes: true, attributeFilter: ['data-motion'] });
  for (const name of INPUT_EVENTS) win.addEventListener(name, onInput, { passive: true, capture: true });
  doc.addEventListener('animationstart', onAnimationStart);
  apply();

  return {
    step,
    running: () => timer !== undefined,
    stop: () => {
      observer.disconnect();
      for (const name of INPUT_EVENTS) win.removeEventListener(name, onInput, { capture: true });
      doc.removeEventListener('animationstart', onAnimationStart);
      clearInterval(timer);
      timer = undefined;
    },
  };
}
