// A drop-down on the accessible select primitive, which brings keyboard
// selection and screen-reader semantics.
import * as Select from '@radix-ui/react-select';
import { Check, ChevronDown } from 'lucide-react';
import { motion, useReducedMotion } from 'motion/react';
import type { ReactNode } from 'react';
import { useLocale } from '../../i18n';
import { joinClasses } from '../../lib/joinClasses';
import { INSTANT, SPRING_SNAPPY } from '../../motion/presets';

export interface SelectOption {
  value: string;
  label: string;
  icon?: ReactNode;
}

export interface SelectFieldProps {
  value: string;
  onValueChange: (value: string) => void;
  options: readonly SelectOption[];
  placeholder?: string;
  className?: string;
  id?: string;
  disabled?: boolean;
  'aria-label'?: string;
  'aria-labelledby'?: string;
}

export function SelectField({
  value,
  onValueChange,
  options,
  placeholder,
  className,
  id,
  disabled,
  ...aria
}: SelectFieldProps) {
  const { t } = useLocale();
  const reduced = useReducedMotion();
  return (
    <Select.Root value={value} onValueChange={onValueChange} disabled={disabled}>
      <Select.Trigger
        id={id}
        {...aria}
        className={joinClasses(
          'flex h-11 w-full items-center justify-between gap-2 rounded-xl border border-line-strong bg-surface-2 px-3.5 text-left text-sm text-ink-primary',
          'data-[placeholder]:text-ink-muted disabled:cursor-not-allowed disabled:opacity-50',
          className,
        )}
      >
        <Select.Value placeholder={placeholder ?? t('common_select_option')} />
        <Select.Icon asChild>
          <ChevronDown aria-hidden="true" className="size-4 shrink-0 text-ink-muted" />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content position="popper" sideOffset={6} collisionPadding={14} asChild>
          <motion.div
            initial={reduced ? { opacity: 1 } : { opacity: 0, y: -4, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            transition={reduced ? INSTANT : SPRING_SNAPPY}
            className="glass-card z-[220] max-h-[min(18rem,var(--radix-select-content-available-height))] min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-xl"
          >
            <Select.Viewport className="p-1">
              {options.map((option) => (
                <Select.Item
                  key={option.value}
                  value={option.value}
                  className="relative flex cursor-pointer items-center gap-2 rounded-lg py-2 pr-8 pl-3 text-sm text-ink outline-none select-none data-[highlighted]:bg-surface-4 data-[highlighted]:text-ink-primary data-[state=checked]:text-ink-primary"
                >
                  {option.icon && (
                    <span aria-hidden="true" className="inline-flex shrink-0">
                      {option.icon}
                    </span>
                  )}
                  <Select.ItemText>{option.label}</Select.ItemText>
                  <Select.ItemIndicator className="absolute right-2 inline-flex">
                    <Check aria-hidden="true" className="size-4 text-veldrastan-orange" />
                  </Select.ItemIndicator>
                </Select.Item>
              ))}
            </Select.Viewport>
          </motion.div>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
