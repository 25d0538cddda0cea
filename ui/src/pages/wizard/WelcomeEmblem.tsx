// The welcome page's decorative emblem, shown on large screens only.
// Its loops (SPIN_18S, SPIN_26S, breatheLoop) are the style sheet's
// decor-spin-18s, decor-spin-26s-rev and breathe-loop, stepped by the
// decoration clock and standing still under reduced motion.
import { ShieldCheck } from 'lucide-react';

function Dots({ radius, count }: { radius: number; count: number }) {
  return (
    <>
      {Array.from({ length: count }, (_, i) => {
        const angle = (i / count) * Math.PI * 2;
        return (
          <circle
            key={i}
            cx={50 + radius * Math.cos(angle)}
            cy={50 + radius * Math.sin(angle)}
            r={1.1}
            fill="var(--veldrastan-gold)"
          />
        );
      })}
    </>
  );
}

export function WelcomeEmblem() {
  return (
    <div
      aria-hidden="true"
      className="pointer-events-none absolute top-1/2 right-8 hidden size-[300px] -translate-y-1/2 xl:block"
      data-testid="welcome-emblem"
    >
      <svg viewBox="0 0 100 100" className="absolute inset-0 size-full">
        <circle cx="50" cy="50" r="48" fill="none" stroke="var(--border-strong)" strokeWidth="0.3" />
        <circle
          cx="50"
          cy="50"
          r="44"
          fill="none"
          stroke="var(--border-strong)"
          strokeWidth="0.3"
          strokeDasharray="1 2"
        />
        <line x1="50" y1="2" x2="50" y2="98" stroke="var(--border)" strokeWidth="0.2" />
        <line x1="2" y1="50" x2="98" y2="50" stroke="var(--border)" strokeWidth="0.2" />
      </svg>
      <svg viewBox="0 0 100 100" className="decor-spin-18s absolute inset-0 size-full">
        <circle
          cx="50"
          cy="50"
          r="38"
          fill="none"
          stroke="var(--veldrastan-orange)"
          strokeOpacity="0.45"
          strokeWidth="0.4"
        />
        <Dots radius={38} count={6} />
      </svg>
      <svg viewBox="0 0 100 100" className="decor-spin-26s-rev absolute inset-[18%] size-[64%]">
        <circle
          cx="50"
          cy="50"
          r="40"
          fill="none"
          stroke="var(--veldrastan-red)"
          strokeOpacity="0.4"
          strokeWidth="0.5"
          strokeDasharray="3 5"
        />
        <Dots radius={40} count={4} />
      </svg>
      <div className="absolute inset-0 flex items-center justify-center">
        <div className="breathe-loop flex size-28 items-center justify-center rounded-full border border-veldrastan-orange/50">
          <div className="flex size-14 rotate-45 items-center justify-center rounded-xl bg-gradient-to-br from-veldrastan-red to-veldrastan-orange shadow-glow-orange">
            <ShieldCheck className="size-7 -rotate-45 text-brand-ink" />
          </div>
        </div>
      </div>
    </div>
  );
}
