// The run's overall progress as a ring: a spring-driven arc with a glowing
// dot on its leading end, a breathing halo whose pace follows the intensity,
// and an endless spinning arc while the overall figure is unknown. The halo is
// a style-sheet loop (halo-breathe), stepped by the decoration clock.
import type { CSSProperties } from 'react';
import { motion, useReducedMotion } from 'motion/react';
import type { VisualState } from '../../progress/model';
import { SPRING_SOFT, INSTANT, MOTION_DURATION } from '../../motion/presets';

export const RING_SIZE = 260;
const CENTRE = RING_SIZE / 2;
const RADIUS = 100;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export interface ProgressRingProps {
  value?: number | null;
  failed?: boolean;
  intensity?: number;
  visualState?: VisualState;
  caption?: string;
  workingLabel: string;
}

function haloColour(failed: boolean, state: VisualState | undefined): string {
  if (failed) return 'rgba(255, 91, 121, 0.2)';
  if (state === 'cancelling' || state === 'cancelled') return 'rgba(255, 184, 77, 0.18)';
  return 'radial-gradient(circle, rgba(255, 138, 60, 0.28), rgba(255, 77, 61, 0.12) 60%, transparent 76%)';
}

export function ProgressRing({
  value,
  failed = false,
  intensity = 0.4,
  visualState,
  caption,
  workingLabel,
}: ProgressRingProps) {
  const reduced = useReducedMotion() === true;
  const shown = typeof value === 'number' && !Number.isNaN(value) ? Math.min(100, Math.max(0, value)) : null;
  const level = Math.min(1, Math.max(0, intensity));
  const spring = reduced ? INSTANT : SPRING_SOFT;
  const showDot = shown !== null && shown > 0 && shown < 100 && !failed;
  const arcStroke = failed ? 'var(--error)' : 'url(#veldrastan-arc)';

  return (
    <div
      role="progressbar"
      aria-label={caption || workingLabel}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={shown === null ? undefined : shown}
      data-testid="progress-ring"
      data-state={visualState}
      className="relative mx-auto shrink-0"
      style={{ width: RING_SIZE, height: RING_SIZE }}
    >
      <div
        aria-hidden="true"
        data-testid="progress-ring-halo"
        className="halo-breathe pointer-events-none absolute rounded-full blur-2xl"
        style={
          {
            inset: 28,
            background: haloColour(failed, visualState),
            opacity: 0.28,
            animationDuration: `${Math.max(0.85, 2.25 - 1.2 * level)}s`,
            '--halo-low': 0.16 + 0.16 * level,
            '--halo-high': 0.3 + 0.32 * level,
            '--halo-scale': 1 + 0.045 * level,
          } as CSSProperties
        }
      />
      <svg
        aria-hidden="true"
        className="absolute inset-0 -rotate-90"
        width={RING_SIZE}
        height={RING_SIZE}
        viewBox={`0 0 ${RING_SIZE} ${RING_SIZE}`}
        fill="none"
      >
        <defs>
          <linearGradient id="veldrastan-arc" gradientUnits="userSpaceOnUse" x1="0%" y1="0%" x2="100%" y2="100%">
            <stop offset="0%" stopColor="var(--veldrastan-red)" />
            <stop offset="100%" stopColor="var(--veldrastan-orange)" />
          </linearGradient>
        </defs>
        <circle
          className="veldrastan-ring-slow"
          style={{ transformOrigin: `${CENTRE}px ${CENTRE}px` }}
          cx={CENTRE}
          cy={CENTRE}
          r={122}
          stroke="var(--border-strong)"
          strokeWidth={1}
          strokeDasharray="1 5"
        />
        <circle cx={CENTRE} cy={CENTRE} r={RADIUS} stroke="var(--border)" strokeWidth={10} />
        {/* Keyed apart: reused, the arc kept the spinner's short dash once the figure arrived. */}
        {shown === null ? (
          <motion.circle
            key="spinner"
            data-testid="progress-ring-spinner"
            cx={CENTRE}
            cy={CENTRE}
            r={RADIUS}
            stroke={arcStroke}
            strokeWidth={10}
            strokeLinecap="round"
            strokeDasharray={`${RING_CIRCUMFERENCE * 0.22} ${RING_CIRCUMFERENCE}`}
            style={{ originX: '50%', originY: '50%', transformBox: 'fill-box' }}
            animate={reduced ? { rotate: 0 } : { rotate: 360 }}
            transition={reduced ? INSTANT : { duration: MOTION_DURATION.orbit, ease: 'linear', repeat: Infinity }}
          />
        ) : (
          <motion.circle
            key="arc"
            data-testid="progress-ring-arc"
            cx={CENTRE}
            cy={CENTRE}
            r={RADIUS}
            stroke={arcStroke}
            strokeWidth={10}
            strokeLinecap="round"
            strokeDasharray={RING_CIRCUMFERENCE}
            initial={false}
            animate={{ strokeDashoffset: RING_CIRCUMFERENCE * (1 - shown / 100) }}
            transition={spring}
          />
        )}
      </svg>
      {showDot ? (
        <motion.div
          aria-hidden="true"
          data-testid="progress-ring-dot"
          className="pointer-events-none absolute inset-0"
          initial={false}
          animate={{ rotate: (shown / 100) * 360 }}
          transition={spring}
        >
          <span
            className="absolute rounded-full"
            style={{
              width: 12,
              height: 12,
              left: CENTRE - 6,
              top: CENTRE - RADIUS - 6,
              background:
                'radial-gradient(circle, rgba(255, 214, 170, 0.95), rgba(255, 138, 60, 0.4) 60%, transparent)',
              boxShadow: '0 0 12px rgba(255, 138, 60, 0.6)',
            }}
          />
        </motion.div>
      ) : null}
      <div
        className="absolute flex flex-col items-center justify-center rounded-full px-5 text-center"
        style={{ inset: 38, background: 'var(--ring-disc)' }}
      >
        <span className="font-display text-5xl font-semibold text-ink-primary" data-testid="progress-ring-number">
          {shown === null ? (
            '···'
          ) : (
            <>
              {Math.round(shown)}
              <span className="ml-0.5 text-2xl text-ink-muted">%</span>
            </>
          )}
        </span>
        <span
          // Up to three balanced lines: a step name is never cut, in any language.
          className="mt-2 line-clamp-3 max-w-full text-[11px] leading-tight font-medium text-balance break-words uppercase tracking-[0.12em] text-ink-muted"
          data-testid="progress-ring-caption"
        >
          {caption}
        </span>
      </div>
    </div>
  );
}
