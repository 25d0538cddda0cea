import { ChevronDown } from 'lucide-react';
import { AnimatePresence, motion, useReducedMotion } from 'motion/react';
import { useId, useState, type ReactNode } from 'react';
import { joinClasses } from '../../lib/joinClasses';
import { INSTANT, SPRING_SOFT } from '../../motion/presets';

export interface CollapsibleProps {
  title: ReactNode;
  children?: ReactNode;
  defaultOpen?: boolean;
  className?: string;
}

export function Collapsible({ title, children, defaultOpen = false, className }: CollapsibleProps) {
  const [open, setOpen] = useState(defaultOpen);
  const reduced = useReducedMotion();
  const bodyId = useId();
  const transition = reduced ? INSTANT : SPRING_SOFT;
  return (
    <div className={joinClasses('rounded-xl border border-line bg-surface-2/60', className)}>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={() => setOpen((value) => !value)}
        className="flex w-full items-center justify-between gap-3 px-4 py-3 text-left text-sm font-semibold text-ink-primary"
      >
        <span>{title}</span>
        <motion.span aria-hidden="true" animate={{ rotate: open ? 180 : 0 }} transition={transition}>
          <ChevronDown className="size-4 text-ink-muted" />
        </motion.span>
      </button>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            id={bodyId}
            key="body"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: 'auto', opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={transition}
            className="overflow-hidden"
          >
            <div className="px-4 pt-1 pb-4">{children}</div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
