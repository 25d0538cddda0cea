// A first page that proves the whole road: page -> store -> shell -> back end -> page.
import { useEffect } from 'react';
import { useLocation } from 'react-router';
import { BrandGlyph } from '../components/BrandGlyph';
import { isUndecorated, transport } from '../shell';
import { useSetupStore } from '../store/setupStore';

export function StartPage() {
  const location = useLocation();
  const initialized = useSetupStore((s) => s.initialized);
  const storeError = useSetupStore((s) => s.error);
  const minecraftDir = useSetupStore((s) => s.settings?.minecraftDir ?? '');
  const pendingAction = useSetupStore((s) => s.pendingAction);
  const autoRunAction = useSetupStore((s) => s.autoRunAction);

  useEffect(() => {
    void useSetupStore.getState().init();
  }, []);

  return (
    <main className="app-shell min-h-screen p-10" data-testid="start-page">
      <div className="grain-overlay" />
      <h1 className="flex items-center gap-3 text-2xl">
        <BrandGlyph size={22} />
        ZiduravaduRER Setup
      </h1>
      <p className="mt-2 text-sm text-ink-muted" data-testid="route">
        {location.pathname}
      </p>
      <p className="mt-1 text-sm text-ink-muted" data-testid="shell">
        {transport().kind}
        {isUndecorated() ? ' · undecorated' : ''}
      </p>
      <section className="mt-6" aria-live="polite">
        {initialized ? (
          <pre className="glass-panel p-4 font-mono text-sm text-ink" data-testid="launch-options">
            {JSON.stringify({ pendingAction, autoRunAction })}
          </pre>
        ) : storeError ? (
          <p className="text-error" data-testid="launch-error">
            {storeError}
          </p>
        ) : (
          <p data-testid="launch-loading">…</p>
        )}
      </section>
      <p className="mt-4 text-sm text-ink-muted" data-testid="store-state">
        {initialized ? `ready · ${minecraftDir}` : (storeError ?? 'loading')}
      </p>
    </main>
  );
}
