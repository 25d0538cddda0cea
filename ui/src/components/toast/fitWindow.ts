// Keeps every toast shown wholly inside the window: when the column would
// reach below it, the oldest toasts go, as a fifth toast pushes one out.
import { useLayoutEffect, type RefObject } from 'react';
import type { Toast } from './toastModel';

/** The column's gap between toasts and the margin it keeps above the window's bottom edge. */
export const TOAST_GAP_PX = 8;
export const TOAST_BOTTOM_MARGIN_PX = 16;

/**
 * How many of the oldest toasts must go so the rest fit in `room` pixels,
 * given the heights oldest first. The newest always stays.
 */
export function toastsOverflowing(heights: readonly number[], room: number): number {
  let used = 0;
  for (let i = heights.length - 1; i >= 0; i -= 1) {
    used += heights[i] + (i < heights.length - 1 ? TOAST_GAP_PX : 0);
    if (used > room && i < heights.length - 1) return i + 1;
  }
  return 0;
}

/** Pushes out the oldest toasts while the column would reach below the window. */
export function useToastsFitWindow(
  column: RefObject<HTMLDivElement | null>,
  toasts: readonly Toast[],
  onClose: (id: string) => void,
): void {
  useLayoutEffect(() => {
    const list = column.current;
    if (!list || toasts.length < 2) return undefined;
    const check = () => {
      const cards = toasts.map((toast) => list.querySelector<HTMLElement>(`[data-toast-id="${CSS.escape(toast.id)}"]`));
      if (cards.some((card) => !card)) return;
      // Layout heights: the entry's scale and slide do not count.
      const heights = cards.map((card) => card!.offsetHeight);
      const room = window.innerHeight - list.getBoundingClientRect().top - TOAST_BOTTOM_MARGIN_PX;
      for (const toast of toasts.slice(0, toastsOverflowing(heights, room))) onClose(toast.id);
    };
    check();
    // A toast's details opening, or a smaller window, can make the column too tall.
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(check) : null;
    observer?.observe(list);
    window.addEventListener('resize', check);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', check);
    };
  }, [column, toasts, onClose]);
}
