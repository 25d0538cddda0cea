import { clsx, type ClassValue } from 'clsx';
import { extendTailwindMerge } from 'tailwind-merge';

// The style sheet's own theme tokens (shadow-glow-red, ease-quint, ...) are
// unknown to tailwind-merge, which would take them for colours or keep them
// beside the stock class they conflict with.
const merge = extendTailwindMerge({
  extend: {
    theme: {
      shadow: ['glow-red', 'glow-orange'],
      ease: ['quint'],
    },
  },
});

/**
 * One class text from texts, lists and condition maps; of two utility
 * classes that set the same property the later one wins, so a caller's
 * classes override a component's own.
 */
export function joinClasses(...values: ClassValue[]): string {
  return merge(clsx(values));
}
