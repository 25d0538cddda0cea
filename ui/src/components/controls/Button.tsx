import type { ButtonHTMLAttributes, Ref } from 'react';
import { joinClasses } from '../../lib/joinClasses';

export type ButtonVariant = 'primary' | 'secondary' | 'ghost' | 'danger';
export type ButtonSize = 'default' | 'sm' | 'icon';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  ref?: Ref<HTMLButtonElement>;
}

const VARIANTS: Record<ButtonVariant, string> = {
  primary: 'veldrastan-command text-brand-ink',
  secondary: 'border border-line-strong bg-surface-4 text-ink-primary hover:bg-surface-5',
  ghost: 'bg-transparent text-ink hover:bg-surface-4 hover:text-ink-primary',
  danger: 'bg-error text-brand-ink hover:brightness-110',
};

const SIZES: Record<ButtonSize, string> = {
  default: 'h-11 px-5 text-sm',
  sm: 'h-8 px-3 text-xs',
  icon: 'size-9 p-0',
};

export function Button({ variant = 'primary', size = 'default', className, type = 'button', ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      data-variant={variant}
      className={joinClasses(
        'inline-flex shrink-0 items-center justify-center gap-2 rounded-xl font-semibold whitespace-nowrap select-none',
        'transition duration-200 ease-quint hover:-translate-y-px active:scale-[0.98]',
        'disabled:pointer-events-auto disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:translate-y-0 disabled:active:scale-100',
        'motion-reduce:transition-none motion-reduce:hover:translate-y-0 motion-reduce:active:scale-100',
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...rest}
    />
  );
}
