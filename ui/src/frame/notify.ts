// The frame's and the run pages' way to tell the player about a failure.
import { useCallback } from 'react';
import { failureText } from '../backend/api';

export interface Notice {
  kind: 'success' | 'error' | 'info';
  title: string;
  message: string;
}

export type Notify = (notice: Notice) => void;

export function useNotify(): Notify {
  return useCallback<Notify>((notice) => {
    if (notice.kind === 'error') console.error(`${notice.title}: ${notice.message}`);
  }, []);
}

/** A failure as a notice with the given title. */
export function failureNotice(title: string, reason: unknown): Notice {
  return { kind: 'error', title, message: failureText(reason) };
}
