import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { BrandGlyph } from '../src/components/BrandGlyph';
import { joinClasses } from '../src/lib/joinClasses';
import { detectPlatform, isWindowsPlatform } from '../src/lib/platform';

describe('detectPlatform', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64; Windows compat)', 'windows'],
    ['Mozilla/5.0 (MACINTOSH; Intel Mac OS X 14_0)', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['SomethingElse/1.0', 'unknown'],
  ])('%s -> %s', (agent, platform) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    expect(detectPlatform()).toBe(platform);
    expect(isWindowsPlatform()).toBe(platform === 'windows');
  });
});

describe('joinClasses', () => {
  it('drops empty values and lets the later utility class win', () => {
    expect(
      joinClasses('px-4 py-2', false, null, undefined, '', ['text-sm', { hidden: false, block: true }], 'px-6'),
    ).toBe('py-2 text-sm block px-6');
  });

  it.each([
    ['shadow-glow-red shadow-lg', 'shadow-lg'],
    ['shadow-lg shadow-glow-orange', 'shadow-glow-orange'],
    ['shadow-glow-orange shadow-glow-red', 'shadow-glow-red'],
    ['shadow-glow-red shadow-error', 'shadow-glow-red shadow-error'],
    ['ease-quint ease-linear', 'ease-linear'],
    ['ease-in-out ease-quint', 'ease-quint'],
    ['font-display font-mono', 'font-mono'],
    ['text-ink text-ink-muted', 'text-ink-muted'],
    ['text-ink text-sm', 'text-ink text-sm'],
    ['bg-surface-2 bg-brand-highlight', 'bg-brand-highlight'],
    ['border-line border-line-strong', 'border-line-strong'],
  ])('knows the theme tokens: %s -> %s', (input, output) => {
    expect(joinClasses(input)).toBe(output);
  });
});

describe('BrandGlyph', () => {
  it('has a 6 px core at size 16 and hides from assistive technology', () => {
    render(<BrandGlyph />);
    const glyph = screen.getByTestId('brand-glyph');
    expect(glyph).toHaveAttribute('aria-hidden', 'true');
    expect(glyph.style.width).toBe('16px');
    expect(screen.getByTestId('brand-glyph-core').style.width).toBe('6px');
  });
});
