// Pieces every page shares: the store's init on showing and the loading panel.
import { useEffect } from 'react';
import { useSetupStore } from '../store/setupStore';
import { useLocale } from '../i18n';

/** Calls the store's init when the page is shown; answers whether the store is ready. */
export function usePageInit(): boolean {
  const initialized = useSetupStore((s) => s.initialized);
  useEffect(() => {
    void useSetupStore.getState().init();
  }, []);
  return initialized;
}

export function LoadingPanel() {
  const { t } = useLocale();
  return (
    <section className="glass-panel p-8 text-ink-muted" data-testid="loading-panel">
      {t('common_loading')}
    </section>
  );
}
