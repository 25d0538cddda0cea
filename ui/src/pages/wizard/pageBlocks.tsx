// The body of a page: a column whose blocks rise in one after another.
import { motion } from 'motion/react';
import type { ReactNode } from 'react';
import { joinClasses } from '../../lib/joinClasses';
import { riseIn, staggerGroup } from '../../motion/presets';

export function PageColumn({
  width,
  className,
  children,
  testId,
}: {
  width: 880 | 1040;
  className?: string;
  children: ReactNode;
  testId?: string;
}) {
  return (
    <motion.div
      variants={staggerGroup}
      initial="initial"
      animate="enter"
      data-testid={testId}
      className={joinClasses(
        'mx-auto flex w-full flex-col gap-4',
        width === 880 ? 'max-w-[880px]' : 'max-w-[1040px]',
        className,
      )}
    >
      {children}
    </motion.div>
  );
}

export function Block({
  className,
  children,
  as = 'section',
  ...rest
}: {
  className?: string;
  children: ReactNode;
  as?: 'section' | 'div' | 'footer';
  'aria-label'?: string;
  'data-testid'?: string;
}) {
  const Tag = as === 'div' ? motion.div : as === 'footer' ? motion.footer : motion.section;
  return (
    <Tag variants={riseIn} className={className} {...rest}>
      {children}
    </Tag>
  );
}

/** Held at the window's bottom edge while the page runs on below it: the page's action stays in sight. */
export const STICKY_ACTIONS = 'page-actions sticky bottom-3 z-20';

export function PageFooter({ children }: { children: ReactNode }) {
  return (
    <Block as="footer" className={joinClasses(STICKY_ACTIONS, 'flex flex-wrap items-center justify-between gap-3')}>
      {children}
    </Block>
  );
}
