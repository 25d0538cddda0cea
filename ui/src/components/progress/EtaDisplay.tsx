// The time left, one tile per character: a changed character leaves
// downwards while its successor drops in from above.
import { AnimatePresence, motion, useReducedMotion } from 'motion/react';
import { EASE_OUT_QUINT, MOTION_DURATION } from '../../motion/presets';

export interface EtaDisplayProps {
  text: string;
  label: string;
}

const swap = { duration: MOTION_DURATION.fast, ease: EASE_OUT_QUINT };

export function EtaDisplay({ text, label }: EtaDisplayProps) {
  const reduced = useReducedMotion() === true;
  const chars = [...text];
  return (
    <div className="flex flex-col items-center gap-2" data-testid="eta-display">
      <span className="text-[11px] font-medium uppercase tracking-[0.16em] text-ink-muted">{label}</span>
      {reduced ? (
        <span className="font-mono text-2xl font-semibold text-ink-primary" aria-label={text}>
          {text}
        </span>
      ) : (
        <span className="flex items-center gap-1" role="text" aria-label={text}>
          {chars.map((char, position) =>
            char === ':' ? (
              <span key={`sep-${position}`} aria-hidden="true" className="font-mono text-xl text-ink-muted">
                :
              </span>
            ) : (
              <span
                key={`tile-${chars.length - position}`}
                aria-hidden="true"
                className="relative inline-flex overflow-hidden rounded-md border border-line bg-surface-3 font-mono text-lg font-semibold text-ink-primary"
                style={{ width: 24, height: 32 }}
              >
                <AnimatePresence initial={false}>
                  <motion.span
                    key={char}
                    className="absolute inset-0 flex items-center justify-center"
                    initial={{ y: -14, opacity: 0 }}
                    animate={{ y: 0, opacity: 1 }}
                    exit={{ y: 14, opacity: 0 }}
                    transition={swap}
                  >
                    {char}
                  </motion.span>
                </AnimatePresence>
              </span>
            ),
          )}
        </span>
      )}
    </div>
  );
}
