// Re-plans 180 ms after the last settings change while the page is shown.
import { useEffect, useRef } from 'react';
import type { InstallerSettings, PathValidation } from '../../backend/types';
import { useSetupStore } from '../../store/setupStore';

export const REPLAN_DELAY_MS = 180;

export interface Replanned {
  /** The settings the last finished re-plan of this page was asked for. */
  settings: InstallerSettings;
  /** The validation the store held right after it answered. */
  validation: PathValidation | null;
}

export function useDelayedReplan(onReplanned?: (done: Replanned) => void): void {
  const settings = useSetupStore((s) => s.settings);
  const sequence = useRef(0);
  const callback = useRef(onReplanned);
  callback.current = onReplanned;

  useEffect(() => {
    if (!settings) return;
    const timer = setTimeout(() => {
      const mine = ++sequence.current;
      const store = useSetupStore.getState();
      const asked = store.settings;
      const before = store.validation;
      void store.refreshPlan('install', false).then(() => {
        // A later re-plan supersedes this one; a failed one stored nothing.
        const validation = useSetupStore.getState().validation;
        if (mine !== sequence.current || !asked || validation === before) return;
        callback.current?.({ settings: asked, validation });
      });
    }, REPLAN_DELAY_MS);
    return () => clearTimeout(timer);
  }, [settings]);

  useEffect(
    () => () => {
      sequence.current += 1;
    },
    [],
  );
}
