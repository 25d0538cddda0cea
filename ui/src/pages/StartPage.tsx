// A first page that proves the whole road: page -> shell -> back end -> page.
import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { invoke, isUndecorated, transport } from '../shell';

type LaunchOptions = { action: string | null; autoRun: boolean };

type State =
  | { kind: 'loading' }
  | { kind: 'ready'; options: LaunchOptions }
  | { kind: 'failed'; error: string };

export function StartPage() {
  const [state, setState] = useState<State>({ kind: 'loading' });
  const location = useLocation();

  useEffect(() => {
    let alive = true;
    invoke<LaunchOptions>('get_launch_options')
      .then((options) => alive && setState({ kind: 'ready', options }))
      .catch((error) => alive && setState({ kind: 'failed', error: String(error) }));
    return () => {
      alive = false;
    };
  }, []);

  return (
    <main className="min-h-screen bg-neutral-950 p-10 font-sans text-neutral-100" data-testid="start-page">
      <h1 className="text-2xl font-bold">ZiduravaduRER Setup</h1>
      <p className="mt-2 text-sm text-neutral-400" data-testid="route">
        {location.pathname}
      </p>
      <p className="mt-1 text-sm text-neutral-400" data-testid="shell">
        {transport().kind}
        {isUndecorated() ? ' · undecorated' : ''}
      </p>
      <section className="mt-6" aria-live="polite">
        {state.kind === 'loading' && <p data-testid="launch-loading">…</p>}
        {state.kind === 'ready' && (
          <pre className="rounded bg-neutral-900 p-4 font-mono text-sm" data-testid="launch-options">
            {JSON.stringify(state.options)}
          </pre>
        )}
        {state.kind === 'failed' && (
          <p className="text-red-400" data-testid="launch-error">
            {state.error}
          </p>
        )}
      </section>
    </main>
  );
}
