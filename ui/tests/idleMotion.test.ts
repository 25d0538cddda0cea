import { afterEach, describe, expect, it, vi } from 'vitest';
import { UNFOCUSED_PAUSE_MS, watchIdleMotion } from '../src/motion/idleMotion';

const motion = () => document.documentElement.dataset.motion;

function setHidden(hidden: boolean) {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('watchIdleMotion', () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    setHidden(false);
    vi.useRealTimers();
  });

  it('pauses at once while the window is hidden and resumes when it shows again', () => {
    stop = watchIdleMotion(window);
    expect(motion()).toBeUndefined();
    setHidden(true);
    expect(motion()).toBe('paused');
    setHidden(false);
    expect(motion()).toBeUndefined();
  });

  it('pauses only after the window has been unfocused for long, and resumes on focus', () => {
    vi.useFakeTimers();
    stop = watchIdleMotion(window);
    window.dispatchEvent(new Event('blur'));
    vi.advanceTimersByTime(UNFOCUSED_PAUSE_MS - 1);
    expect(motion()).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(motion()).toBe('paused');
    window.dispatchEvent(new Event('focus'));
    expect(motion()).toBeUndefined();
  });

  it('a window that starts behind another counts as unfocused from the start', () => {
    vi.useFakeTimers();
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    stop = watchIdleMotion(window);
    vi.advanceTimersByTime(UNFOCUSED_PAUSE_MS);
    expect(motion()).toBe('paused');
    vi.restoreAllMocks();
  });

  it('a short trip to another window never pauses', () => {
    vi.useFakeTimers();
    stop = watchIdleMotion(window);
    window.dispatchEvent(new Event('blur'));
    vi.advanceTimersByTime(UNFOCUSED_PAUSE_MS / 2);
    window.dispatchEvent(new Event('focus'));
    vi.advanceTimersByTime(UNFOCUSED_PAUSE_MS * 2);
    expect(motion()).toBeUndefined();
  });
});
