// Pieces every page shares: the store's init on showing, the loading panel, buttons.
import { useEffect, type ButtonHTMLAttributes } from 'react';
import { useSetupStore } from '../store/setupStore';
import { joinClasses } from '../lib/joinClasses';
import { useText } from '../frame/text';

/** Calls the store's init when the page is shown; answers whether the store is ready. */
export function usePageInit(): boolean {
  const initialized = useSetupStore((s) => s.initialized);
  useEffect(() => {
    void useSetupStore.getState().init();
  }, []);
  return initialized;
}

export function LoadingPanel() {
  const t = useText();
  return (
    <section className="glass-panel p-8 text-ink-muted" data-testid="loading-panel">
      {t('common_loading')}
    </section>
  );
}

export interface PageButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: 'primary' | 'secondary';
}

export function PageButton({ variant = 'primary', className, type = 'button', ...rest }: PageButtonProps) {
  return (
    <button
      type={type}
      className={joinClasses(
        'inline-flex h-11 items-center justify-center gap-2 rounded-xl px-5 text-sm font-semibold transition-transform hover:-translate-y-px active:scale-[.98] disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:translate-y-0',
        variant === 'primary'
          ? 'veldrastan-command text-brand-ink'
          : 'border border-line-strong bg-surface-3 text-ink-primary hover:bg-surface-4',
        className,
      )}
      {...rest}
    />
  );
}
