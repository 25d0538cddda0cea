// A first page that proves the whole road: page -> shell -> back end -> page.
import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { BrandGlyph } from '../components/BrandGlyph';
import { invoke, isUndecorated, transport } from '../shell';
import { useSetupStore } from '../store/setupStore';

type LaunchOptions = { action: string | null; autoRun: boolean };

type State =
  | { kind: 'loading' }
  | { kind: 'ready'; options: LaunchOptions }
  | { kind: 'failed'; error: string };

export function StartPage() {
  const [state, setState] = useState<State>({ kind: 'loading' });
  const location = useLocation();
  const initialized = useSetupStore((s) => s.initialized);
  const storeError = useSetupStore((s) => s.error);
  const minecraftDir = useSetupStore((s) => s.settings?.minecraftDir ?? '');

  useEffect(() => {
    let alive = true;
    invoke<LaunchOptions>('get_launch_options')
      .then((options) => alive && setState({ kind: 'ready', options }))
      .catch((error) => alive && setState({ kind: 'failed', error: String(error) }));
    void useSetupStore.getState().init();
    return () => {
      alive = false;
    };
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
        {state.kind === 'loading' && <p data-testid="launch-loading">…</p>}
        {state.kind === 'ready' && (
          <pre className="glass-panel p-4 font-mono text-sm text-ink" data-testid="launch-options">
            {JSON.stringify(state.options)}
          </pre>
        )}
        {state.kind === 'failed' && (
          <p className="text-error" data-testid="launch-error">
            {state.error}
          </p>
        )}
      </section>
      <p className="mt-4 text-sm text-ink-muted" data-testid="store-state">
        {initialized ? `ready · ${minecraftDir}` : (storeError ?? 'loading')}
      </p>
    </main>
  );
}
