import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/**
 * One class text from texts, lists and condition maps; of two utility
 * classes that set the same property the later one wins, so a caller's
 * classes override a component's own.
 */
export function joinClasses(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
