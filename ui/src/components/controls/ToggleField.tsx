// A labelled row around a visually hidden checkbox: a click anywhere on the
// row or the space key toggles it.
import { useId, type ReactNode } from 'react';
import { joinClasses } from '../../lib/joinClasses';

export interface ToggleFieldProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  description?: ReactNode;
  disabled?: boolean;
  className?: string;
}

export function ToggleField({ checked, onChange, label, description, disabled, className }: ToggleFieldProps) {
  const labelId = useId();
  const descriptionId = useId();
  return (
    <label
      data-state={checked ? 'on' : 'off'}
      className={joinClasses(
        'group flex cursor-pointer items-center justify-between gap-4 rounded-xl border border-line bg-surface-2/60 px-4 py-3',
        'has-[:focus-visible]:outline-2 has-[:focus-visible]:outline-offset-2 has-[:focus-visible]:outline-[var(--ring-focus)]',
        disabled && 'cursor-not-allowed opacity-50',
        className,
      )}
    >
      <span className="min-w-0">
        <span id={labelId} className="block text-sm font-semibold text-ink-primary">
          {label}
        </span>
        {description && (
          <span id={descriptionId} className="mt-0.5 block text-xs text-ink-muted">
            {description}
          </span>
        )}
      </span>
      <input
        type="checkbox"
        role="switch"
        className="sr-only"
        checked={checked}
        disabled={disabled}
        aria-labelledby={labelId}
        aria-describedby={description ? descriptionId : undefined}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span
        aria-hidden="true"
        className={joinClasses(
          'relative h-6 w-11 shrink-0 rounded-full transition-colors duration-200 motion-reduce:transition-none',
          checked
            ? 'bg-gradient-to-r from-veldrastan-red to-veldrastan-orange'
            : 'bg-surface-5 ring-1 ring-line-strong',
        )}
      >
        <span
          className={joinClasses(
            'absolute top-0.5 left-0.5 size-5 rounded-full shadow transition-transform duration-200 motion-reduce:transition-none',
            checked ? 'translate-x-5 bg-ink-primary' : 'translate-x-0 bg-ink-muted',
          )}
        />
      </span>
    </label>
  );
}
