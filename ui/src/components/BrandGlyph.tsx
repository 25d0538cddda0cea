// The small animated brand mark of the title bar: a dashed turning ring with
// a breathing diamond core. Both motions stop for reduced motion (style sheet).
import { joinClasses } from '../lib/joinClasses';

export interface BrandGlyphProps {
  size?: number;
  className?: string;
}

export function BrandGlyph({ size = 16, className }: BrandGlyphProps) {
  const core = Math.round(size * 0.38);
  return (
    <span
      aria-hidden="true"
      data-testid="brand-glyph"
      className={joinClasses('relative inline-flex shrink-0 items-center justify-center', className)}
      style={{ width: size, height: size }}
    >
      <svg className="veldrastan-ring-fast absolute inset-0" width={size} height={size} viewBox="0 0 24 24" fill="none">
        <circle
          cx="12"
          cy="12"
          r="11"
          stroke="var(--veldrastan-orange)"
          strokeOpacity="0.7"
          strokeWidth="1.2"
          strokeDasharray="2 4"
        />
      </svg>
      <span
        className="glyph-core"
        data-testid="brand-glyph-core"
        style={{
          width: core,
          height: core,
          borderRadius: 1.5,
          background: 'linear-gradient(135deg, var(--veldrastan-red), var(--veldrastan-orange))',
          boxShadow: '0 0 8px rgba(255, 120, 60, 0.7)',
        }}
      />
    </span>
  );
}
