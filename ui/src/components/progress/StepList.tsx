// The plan's steps with their states while a run goes on and after it ends.
import { memo } from 'react';
import { CircleCheck, CircleMinus, CirclePause, CircleX, LoaderCircle } from 'lucide-react';
import { useReducedMotion } from 'motion/react';
import type { InstallStep } from '../../backend/types';
import { joinClasses } from '../../lib/joinClasses';
import { humanizeStepName, resolveStepState, type StepState } from '../../progress/model';
import { BACKEND_TEXT_KEYS, useLocale, type Translate } from '../../i18n';

export interface StepListProps {
  steps: InstallStep[];
  activeStep: number;
  running: boolean;
  failed: boolean;
  paused?: boolean;
  /** The run was cancelled: the active step stopped part-way. */
  cancelled?: boolean;
}

/** A plan step's name as the player reads it: a known step name translated, any other made readable. */
export function stepTitle(name: string, t: Translate): string {
  const key = BACKEND_TEXT_KEYS.get(name);
  return key?.startsWith('step_name_') ? t(key) : humanizeStepName(name);
}

const ROW: Record<StepState, string> = {
  done: 'bg-success-bg',
  running: 'bg-brand-highlight shadow-glow-red',
  paused: 'bg-warning-bg',
  failed: 'bg-error-bg',
  cancelled: 'bg-warning-bg',
  pending: '',
  skipped: 'opacity-60',
};

function Mark({ state, reduced }: { state: StepState; reduced: boolean }) {
  switch (state) {
    case 'done':
      return <CircleCheck size={18} className="text-success" aria-hidden="true" />;
    case 'running':
      return (
        <LoaderCircle
          size={18}
          className={joinClasses('text-brand-glow', !reduced && 'animate-spin')}
          aria-hidden="true"
        />
      );
    case 'paused':
      return <CirclePause size={18} className="text-warning" aria-hidden="true" />;
    case 'cancelled':
      return <CircleMinus size={18} className="text-warning" aria-hidden="true" />;
    case 'failed':
      return <CircleX size={18} className="text-error" aria-hidden="true" />;
    default:
      return (
        <span className="flex h-[18px] w-[18px] items-center justify-center" aria-hidden="true">
          <span className="h-2 w-2 rotate-45 rounded-[2px] border border-line-strong bg-surface-4" />
        </span>
      );
  }
}

function StepListView({ steps, activeStep, running, failed, paused = false, cancelled = false }: StepListProps) {
  const { t } = useLocale();
  const reduced = useReducedMotion() === true;
  return (
    <ol className="flex flex-col gap-1.5" data-testid="step-list">
      {steps.map((step) => {
        const state = resolveStepState(step, activeStep, running, failed, paused, cancelled);
        const current = state === 'running' || state === 'paused';
        return (
          <li
            key={step.index}
            data-state={state}
            aria-current={current ? 'step' : undefined}
            className={joinClasses(
              'flex items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors',
              current ? 'text-ink-primary' : 'text-ink',
              ROW[state],
            )}
          >
            <Mark state={state} reduced={reduced} />
            <span className="min-w-0 flex-1 truncate">{stepTitle(step.name, t)}</span>
            <span className="shrink-0 text-xs text-ink-muted">{t(`step_state_${state}`)}</span>
          </li>
        );
      })}
    </ol>
  );
}

export const StepList = memo(StepListView);
