// The six wizard steps as diamonds on a track that fills up to the current one.
import { Check } from 'lucide-react';
import { motion, useReducedMotion } from 'motion/react';
import { INSTANT, SPRING_SOFT } from '../motion/presets';
import { joinClasses } from '../lib/joinClasses';
import type { WizardStep } from './routes';
import { useLocale } from '../i18n';

export interface WizardStepperProps {
  steps: WizardStep[];
  activeIndex: number;
  className?: string;
}

export function stepperFraction(activeIndex: number, count: number): number {
  return count > 1 ? activeIndex / (count - 1) : 0;
}

export function WizardStepper({ steps, activeIndex, className }: WizardStepperProps) {
  const { t } = useLocale();
  const reduced = useReducedMotion() === true;
  const fraction = stepperFraction(activeIndex, steps.length);
  const columns = { gridTemplateColumns: `repeat(${steps.length}, minmax(0, 1fr))` };

  return (
    <nav aria-label={t('wizard_steps_label')} className={className} data-testid="wizard-stepper">
      <div className="relative">
        <div
          aria-hidden="true"
          className="absolute top-1/2 h-px -translate-y-1/2"
          style={{ left: '8.33%', right: '8.33%', background: 'var(--border-strong)' }}
        >
          <motion.div
            className="h-full origin-left"
            data-testid="wizard-stepper-fill"
            style={{
              background: 'linear-gradient(90deg, var(--veldrastan-red), var(--veldrastan-orange))',
              boxShadow: '0 0 12px rgba(255, 138, 60, .45)',
            }}
            initial={false}
            animate={{ scaleX: fraction }}
            transition={reduced ? INSTANT : SPRING_SOFT}
          />
        </div>
        <ol className="relative grid" style={columns}>
          {steps.map((step, index) => {
            const status = index < activeIndex ? 'done' : index === activeIndex ? 'current' : 'upcoming';
            const label = t(step.labelKey);
            return (
              <li key={step.route} className="flex justify-center" data-status={status}>
                <button
                  type="button"
                  aria-label={label}
                  aria-current={status === 'current' ? 'step' : undefined}
                  disabled={status !== 'current'}
                  tabIndex={status === 'current' ? 0 : -1}
                  className="relative flex h-10 w-10 items-center justify-center rounded-full disabled:cursor-default"
                >
                  {status === 'current' ? (
                    <>
                      <span
                        aria-hidden="true"
                        className="breathe-loop absolute inset-0 rounded-full border border-veldrastan-orange"
                        style={{ opacity: 0.6 }}
                      />
                      <svg
                        aria-hidden="true"
                        className="veldrastan-ring-fast absolute"
                        style={{ inset: -6 }}
                        viewBox="0 0 24 24"
                        fill="none"
                      >
                        <circle
                          cx="12"
                          cy="12"
                          r="11"
                          stroke="var(--veldrastan-gold)"
                          strokeWidth="0.8"
                          strokeOpacity="0.55"
                          strokeDasharray="1.5 4.5"
                        />
                      </svg>
                    </>
                  ) : null}
                  <span
                    aria-hidden="true"
                    className={joinClasses(
                      'flex rotate-45 items-center justify-center rounded-[3px]',
                      status === 'done' && 'h-3.5 w-3.5 shadow-glow-orange',
                      status === 'current' && 'h-4 w-4 border border-veldrastan-orange bg-surface-3 shadow-glow-orange',
                      status === 'upcoming' && 'h-2.5 w-2.5 border border-line-strong bg-surface-2',
                    )}
                    style={
                      status === 'done'
                        ? { background: 'linear-gradient(135deg, var(--veldrastan-red), var(--veldrastan-orange))' }
                        : undefined
                    }
                  >
                    {status === 'done' ? (
                      <Check size={8} strokeWidth={4} className="-rotate-45" style={{ color: 'var(--brand-ink)' }} />
                    ) : null}
                  </span>
                </button>
              </li>
            );
          })}
        </ol>
      </div>
      <ol className="mt-2 grid" style={columns} aria-hidden="true">
        {steps.map((step, index) => (
          <li
            key={step.route}
            className={joinClasses(
              // Long labels (German, Romanian) wrap at their words rather than lose them.
              'px-1 text-center font-display text-[11px] leading-tight text-balance break-words uppercase tracking-[0.14em]',
              index === activeIndex && 'font-semibold text-ink-primary',
              index < activeIndex && 'text-accent-ink opacity-80',
              index > activeIndex && 'text-ink-muted',
            )}
          >
            {t(step.labelKey)}
          </li>
        ))}
      </ol>
    </nav>
  );
}
