import type { InputHTMLAttributes, Ref } from 'react';
import { joinClasses } from '../../lib/joinClasses';

export interface InputProps extends InputHTMLAttributes<HTMLInputElement> {
  ref?: Ref<HTMLInputElement>;
}

export function Input({ className, type = 'text', ...rest }: InputProps) {
  return (
    <input
      type={type}
      className={joinClasses(
        'h-11 w-full rounded-xl border border-line-strong bg-surface-2 px-3.5 text-sm text-ink-primary',
        'placeholder:text-ink-muted/70 focus-visible:border-veldrastan-orange disabled:cursor-not-allowed disabled:opacity-50',
        className,
      )}
      {...rest}
    />
  );
}
