// The card for the maker's other server, until the player dismisses it at this placement.
import { useEffect, useRef, useState } from 'react';
import { Copy, ExternalLink, HeartPulse, X } from 'lucide-react';
import { PROMO_PLAY_ADDRESS, PROMO_SITE_URL } from '../../config/deployment';
import { useLocale } from '../../i18n';
import { joinClasses } from '../../lib/joinClasses';
import { Button } from '../controls';
import { readPromoDismissed, storePromoDismissed, type PromoPlacement } from './promoDismissal';

export const COPIED_MS = 1400;

export function PromoCard({ placement, className }: { placement: PromoPlacement; className?: string }) {
  const { t } = useLocale();
  const [dismissed, setDismissed] = useState(() => readPromoDismissed(placement));
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  if (dismissed) return null;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(PROMO_PLAY_ADDRESS);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        setCopied(false);
      }, COPIED_MS);
    } catch {
      setCopied(false);
    }
  };

  const dismiss = () => {
    setDismissed(true);
    storePromoDismissed(placement);
  };

  const welcome = placement === 'welcome';
  return (
    <aside
      aria-labelledby={`promo-title-${placement}`}
      data-testid={`promo-${placement}`}
      className={joinClasses('glass-card theme-card relative flex gap-4 rounded-2xl p-5', className)}
    >
      <span
        aria-hidden="true"
        className="inline-flex size-11 shrink-0 items-center justify-center rounded-xl bg-error-bg text-error"
      >
        <HeartPulse className="size-6" />
      </span>
      <div className="min-w-0 flex-1 pr-8">
        <p className="text-[11px] font-semibold tracking-[0.16em] text-veldrastan-gold uppercase">
          {t('harrow_card_eyebrow')}
        </p>
        <h2 id={`promo-title-${placement}`} className="mt-1 text-lg">
          {t(welcome ? 'harrow_card_title' : 'harrow_settings_title')}
        </h2>
        <p className="mt-1 text-sm text-ink">{t(welcome ? 'harrow_welcome_body' : 'harrow_settings_body')}</p>
        <div className="mt-3 flex flex-wrap items-center gap-2">
          <code className="rounded-lg border border-line-strong bg-surface-2 px-2.5 py-1.5 font-mono text-xs text-ink-primary">
            {PROMO_PLAY_ADDRESS}
          </code>
          <Button size="sm" variant="secondary" onClick={() => void copy()} aria-live="polite">
            <Copy aria-hidden="true" className="size-3.5" />
            {t(copied ? 'harrow_cta_copied' : 'harrow_cta_copy')}
          </Button>
          <a
            href={PROMO_SITE_URL}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-flex h-8 items-center gap-1.5 rounded-xl px-3 text-xs font-semibold text-veldrastan-gold hover:bg-warning-bg"
          >
            {t('harrow_cta_site')}
            <ExternalLink aria-hidden="true" className="size-3.5" />
          </a>
        </div>
      </div>
      <Button
        variant="ghost"
        size="icon"
        className="absolute top-3 right-3"
        aria-label={t('harrow_dismiss')}
        onClick={dismiss}
      >
        <X aria-hidden="true" className="size-4" />
      </Button>
    </aside>
  );
}
