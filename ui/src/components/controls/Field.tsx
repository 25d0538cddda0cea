// The small upper-case label above a field and the muted help under it.
import type { HTMLAttributes, LabelHTMLAttributes } from 'react';
import { joinClasses } from '../../lib/joinClasses';

export function FieldLabel({ className, ...rest }: LabelHTMLAttributes<HTMLLabelElement>) {
  return (
    <label
      className={joinClasses(
        'mb-1.5 block text-[11px] font-semibold tracking-wider text-ink-muted uppercase',
        className,
      )}
      {...rest}
    />
  );
}

export function FieldHelp({ className, ...rest }: HTMLAttributes<HTMLParagraphElement>) {
  return <p className={joinClasses('mt-1.5 text-xs text-ink-muted', className)} {...rest} />;
}
