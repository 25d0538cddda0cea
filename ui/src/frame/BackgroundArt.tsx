// The window's animated backdrop: drifting orbs, rising embers and two slow
// rings, all style-sheet motion; only the intensity changes while a run goes on.
import { memo, type CSSProperties } from 'react';
import { EMBER_MOTES } from './routes';

export interface BackgroundArtProps {
  intensity?: number;
}

const ORBS: Array<{ key: string; style: CSSProperties }> = [
  {
    key: 'a',
    style: {
      width: '72vmax',
      height: '72vmax',
      top: '-28%',
      left: '-18%',
      background:
        'radial-gradient(circle at 42% 42%, rgba(255, 77, 61, .21), rgba(255, 77, 61, .07) 42%, transparent 68%)',
      animation: 'orb-drift-a 52s var(--ease-in-out) infinite alternate',
    },
  },
  {
    key: 'b',
    style: {
      width: '64vmax',
      height: '64vmax',
      top: '-10%',
      right: '-24%',
      background:
        'radial-gradient(circle at 55% 45%, rgba(255, 138, 60, .15), rgba(255, 138, 60, .05) 44%, transparent 70%)',
      animation: 'orb-drift-b 64s var(--ease-in-out) infinite alternate',
    },
  },
  {
    key: 'c',
    style: {
      width: '58vmax',
      height: '58vmax',
      bottom: '-30%',
      left: '8%',
      background:
        'radial-gradient(circle at 50% 55%, rgba(255, 180, 92, .11), rgba(255, 180, 92, .04) 40%, transparent 66%)',
      animation: 'orb-drift-c 76s var(--ease-in-out) infinite alternate',
    },
  },
];

function BackgroundArtView({ intensity = 0.55 }: BackgroundArtProps) {
  const t = Math.min(1, Math.max(0, Number.isFinite(intensity) ? intensity : 0.55));
  return (
    <div
      aria-hidden="true"
      data-testid="background-art"
      data-intensity={t}
      className="pointer-events-none fixed inset-0 overflow-hidden"
      style={{ zIndex: 0, background: 'var(--backdrop)' }}
    >
      <div
        className="absolute inset-0"
        data-testid="background-orbs"
        style={{ opacity: 0.4 + 0.6 * t, transition: 'opacity 900ms var(--ease-out-quint)', willChange: 'opacity' }}
      >
        {ORBS.map((orb) => (
          <div
            key={orb.key}
            className={`veldrastan-orb-${orb.key} absolute rounded-full`}
            style={{ ...orb.style, willChange: 'transform' }}
          />
        ))}
      </div>
      <div className="absolute inset-0" style={{ opacity: 0.35 + 0.65 * t }}>
        {EMBER_MOTES.map((mote) => (
          <span
            key={mote.left}
            className="ember-mote"
            style={
              {
                left: mote.left,
                bottom: -10,
                width: mote.size,
                height: mote.size,
                background: 'radial-gradient(circle, rgba(255, 180, 92, .9), rgba(255, 106, 60, .25) 65%, transparent)',
                animation: `mote-rise ${mote.duration}s linear ${mote.delay}s infinite`,
                '--drift': mote.drift,
                willChange: 'transform, opacity',
              } as CSSProperties
            }
          />
        ))}
      </div>
      <svg
        className="veldrastan-ring-slow absolute left-1/2 top-1/2"
        style={{
          width: '140vmin',
          height: '140vmin',
          marginLeft: '-70vmin',
          marginTop: '-70vmin',
          opacity: 0.05 + 0.05 * t,
        }}
        viewBox="0 0 100 100"
        fill="none"
      >
        <circle cx="50" cy="50" r="48" stroke="var(--veldrastan-orange)" strokeWidth="0.15" strokeDasharray="0.4 2.2" />
        <circle cx="50" cy="50" r="40" stroke="var(--veldrastan-red)" strokeWidth="0.1" strokeDasharray="6 4" />
      </svg>
      <svg
        className="veldrastan-ring-rev absolute left-1/2 top-1/2"
        style={{
          width: '92vmin',
          height: '92vmin',
          marginLeft: '-46vmin',
          marginTop: '-46vmin',
          opacity: 0.04 + 0.05 * t,
        }}
        viewBox="0 0 100 100"
        fill="none"
      >
        <circle cx="50" cy="50" r="49" stroke="var(--veldrastan-gold)" strokeWidth="0.12" strokeDasharray="0.3 3.4" />
      </svg>
      <div
        className="absolute inset-0"
        style={{ background: 'radial-gradient(90% 80% at 50% 45%, transparent 55%, var(--vignette) 100%)' }}
      />
    </div>
  );
}

export const BackgroundArt = memo(BackgroundArtView);
