// The current step's progress: a filled track when the value is known, an
// endless sweep when it is not.
import { joinClasses } from '../../lib/joinClasses';
import { useLocale } from '../../i18n';

export interface ProgressBarProps {
  value?: number | null;
  label?: string;
  className?: string;
}

export function shownBarValue(value: unknown): number | null {
  if (typeof value !== 'number' || Number.isNaN(value)) return null;
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value));
}

export function ProgressBar({ value, label, className }: ProgressBarProps) {
  const { t } = useLocale();
  const shown = shownBarValue(value);
  const working = t('common_working');
  return (
    <div className={joinClasses('w-full', className)}>
      {label ? (
        <div className="mb-2 flex items-center justify-between gap-3 text-xs text-ink-muted">
          <span className="truncate">{label}</span>
          <span className="shrink-0 font-medium text-ink" data-testid="progress-bar-value">
            {shown === null ? working : `${Math.round(shown)}%`}
          </span>
        </div>
      ) : null}
      <div
        role="progressbar"
        aria-label={label || working}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={shown === null ? undefined : shown}
        className="progress-track h-2 w-full rounded-full"
      >
        {shown === null ? (
          <div className="progress-indeterminate w-1/2 rounded-full" data-testid="progress-bar-sweep" />
        ) : (
          <div
            className="progress-fill w-full rounded-full"
            data-testid="progress-bar-fill"
            style={{ transform: `scaleX(${shown / 100})` }}
          />
        )}
      </div>
    </div>
  );
}
