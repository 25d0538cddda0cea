// The resolved theme on the document root: class `dark` and data-theme.
import { useEffect } from 'react';
import { useSetupStore } from '../store/setupStore';

export type ResolvedTheme = 'dark' | 'light';

const DARK_QUERY = '(prefers-color-scheme: dark)';

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(chosen: string | null | undefined, prefersDark: boolean): ResolvedTheme {
  if (chosen === 'dark' || chosen === 'light') return chosen;
  return prefersDark ? 'dark' : 'light';
}

export function applyTheme(root: HTMLElement, theme: ResolvedTheme): void {
  root.classList.toggle('dark', theme === 'dark');
  root.setAttribute('data-theme', theme);
}

/** Marks the document with the theme chosen (or the system's for "auto") at once. */
export function applyChosenTheme(chosen: string | null | undefined): void {
  applyTheme(document.documentElement, resolveTheme(chosen, systemPrefersDark()));
}

export function useTheme(): void {
  const chosen = useSetupStore((s) => s.settings?.theme ?? s.startPreferences?.theme ?? 'auto');
  useEffect(() => {
    const root = document.documentElement;
    const apply = () => applyTheme(root, resolveTheme(chosen, systemPrefersDark()));
    apply();
    if (chosen === 'dark' || chosen === 'light' || typeof window.matchMedia !== 'function') return undefined;
    const query = window.matchMedia(DARK_QUERY);
    if (typeof query.addEventListener !== 'function') return undefined;
    query.addEventListener('change', apply);
    return () => query.removeEventListener('change', apply);
  }, [chosen]);
}
