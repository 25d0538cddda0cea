// The window's own title bar for an undecorated window: drag regions, the
// window buttons and the navigation between Setup, Settings and About.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { Minus, Square, X } from 'lucide-react';
import { BrandGlyph } from '../components/BrandGlyph';
import { joinClasses } from '../lib/joinClasses';
import { currentWindow, shellHandlesDragRegions, type ShellWindow } from '../shell';
import { failureText } from '../backend/api';
import { useToast } from '../components/toast';
import { useLocale } from '../i18n';
import { classifyError } from '../lib/errorCodes';

export interface TitleBarLink {
  key: string;
  label: string;
  icon: ReactNode;
  active: boolean;
  onClick: () => void;
}

export interface TitleBarAction {
  label: string;
  icon: ReactNode;
  onClick: () => void;
}

export interface TitleBarProps {
  title: string;
  links: TitleBarLink[];
  returnAction?: TitleBarAction;
  /** Shown under the navigation, inside the bar (the wizard's stepper). */
  children?: ReactNode;
}

export const MAXIMIZED_POLL_MS = 1600;

/** Follows the window's maximised state while the bar is shown. */
function useMaximized(win: ShellWindow | null): [boolean, (value: boolean) => void] {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!win) return undefined;
    let removed = false;
    let timer: ReturnType<typeof setInterval> | null = null;
    let unsubscribe: (() => void) | null = null;
    const refresh = () => {
      if (removed) return;
      win.isMaximized().then(
        (value) => !removed && setMaximized(value === true),
        () => !removed && setMaximized(false),
      );
    };
    const stopPolling = () => {
      if (timer) clearInterval(timer);
      timer = null;
    };
    const startPolling = () => {
      stopPolling();
      if (!document.hidden) timer = setInterval(refresh, MAXIMIZED_POLL_MS);
    };
    const onVisibility = () => (document.hidden ? stopPolling() : startPolling());
    refresh();
    win.onResized(refresh).then(
      (off) => (removed ? off() : (unsubscribe = off)),
      () => undefined, // the polling keeps the state
    );
    window.addEventListener('focus', startPolling);
    window.addEventListener('blur', stopPolling);
    document.addEventListener('visibilitychange', onVisibility);
    startPolling();
    return () => {
      removed = true;
      stopPolling();
      window.removeEventListener('focus', startPolling);
      window.removeEventListener('blur', stopPolling);
      document.removeEventListener('visibilitychange', onVisibility);
      unsubscribe?.();
    };
  }, [win]);
  return [maximized, setMaximized];
}

/** The custom property the toast column takes its distance from the top from. */
export const TOAST_TOP_PROPERTY = '--toast-top';
const TOAST_GAP = 8;
const TOAST_EDGE = 16;

/**
 * Keeps the toast column below the window buttons: while toasts show, the
 * window must still be closable through its only controls. The row moves as
 * the bar sticks to the top, so it is measured on scroll and resize.
 */
function useToastClearance(controls: RefObject<HTMLElement | null>, shown: boolean) {
  useEffect(() => {
    const element = controls.current;
    if (!shown || !element) return undefined;
    const root = document.documentElement;
    let frame: number | null = null;
    const measure = () => {
      frame = null;
      const bottom = Math.ceil(element.getBoundingClientRect().bottom);
      root.style.setProperty(TOAST_TOP_PROPERTY, `${Math.max(TOAST_EDGE, bottom + TOAST_GAP)}px`);
    };
    const schedule = () => {
      if (frame === null) frame = requestAnimationFrame(measure);
    };
    measure();
    window.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    observer?.observe(element);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      window.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      observer?.disconnect();
      root.style.removeProperty(TOAST_TOP_PROPERTY);
    };
  }, [controls, shown]);
}

const STICKY = { position: 'sticky', top: 0, zIndex: 30 } as const;

const WINDOW_BUTTON =
  'flex h-8 w-10 items-center justify-center rounded-md text-ink-muted transition-[color,background-color,transform] duration-150 ease-quint hover:-translate-y-px hover:bg-surface-4 hover:text-ink-primary active:scale-[.98]';

export function TitleBar({ title, links, returnAction, children }: TitleBarProps) {
  const { t } = useLocale();
  const { showToast } = useToast();
  const [win] = useState<ShellWindow | null>(() => currentWindow());
  const [maximized, setMaximized] = useMaximized(win);
  const controls = useRef<HTMLDivElement>(null);
  useToastClearance(controls, win !== null);

  const act = (work: () => Promise<unknown>) => {
    work().catch((reason) => {
      const classified = classifyError(failureText(reason), t);
      showToast({
        kind: 'error',
        title: t('toast_action_failed_title'),
        message: classified.summary,
        code: classified.code,
        fixes: classified.fixes,
        details: classified.details,
      });
    });
  };
  const toggle = () =>
    act(async () => {
      if (!win) return;
      await win.toggleMaximize();
      setMaximized((await win.isMaximized()) === true);
    });
  // The native shell toggles on a double press of a drag region itself.
  const onDoubleClick = shellHandlesDragRegions() ? undefined : toggle;

  return (
    // Held at the top while the page scrolls: the window's only controls must stay in reach.
    <header className="glass-panel mb-4 select-none" style={STICKY} data-testid="title-bar">
      {/* The page scrolls under the bar: an opaque backing keeps its text readable. */}
      <div aria-hidden="true" className="pointer-events-none absolute inset-0 -z-10 rounded-[inherit] bg-surface-1" />
      <div
        ref={controls}
        data-drag-region
        onDoubleClick={onDoubleClick}
        className="flex h-11 items-center gap-2 border-b border-line-subtle px-2"
      >
        <div data-drag-region className="flex min-w-0 items-center gap-2 pl-2">
          <BrandGlyph size={16} />
          <span className="truncate font-display text-xs font-semibold uppercase tracking-[0.22em] text-ink-primary">
            {title}
          </span>
        </div>
        <div data-drag-region data-testid="title-bar-space" className="h-7 flex-1" />
        {win ? (
          <div data-no-drag data-testid="window-buttons" className="flex items-center gap-1">
            <button
              type="button"
              aria-label={t('window_minimize')}
              className={WINDOW_BUTTON}
              onClick={() => act(() => win.minimize())}
            >
              <Minus size={16} aria-hidden="true" />
            </button>
            <button
              type="button"
              aria-label={t('window_maximize')}
              data-maximized={maximized}
              className={WINDOW_BUTTON}
              onClick={toggle}
            >
              <Square size={14} aria-hidden="true" style={maximized ? { transform: 'scale(0.9)' } : undefined} />
            </button>
            <button
              type="button"
              aria-label={t('window_close')}
              className={joinClasses(WINDOW_BUTTON, 'hover:bg-error hover:text-white')}
              onClick={() => act(() => win.close())}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </div>
        ) : null}
      </div>
      <div className="flex flex-wrap items-center gap-2 px-3 py-2">
        <nav data-no-drag className="flex flex-wrap items-center gap-2">
          {links.map((link) => (
            <button
              key={link.key}
              type="button"
              onClick={link.onClick}
              aria-current={link.active ? 'page' : undefined}
              className={joinClasses(
                'flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium transition-[color,background-color,transform] duration-150 ease-quint active:scale-[.98]',
                link.active
                  ? 'bg-brand-highlight text-ink-primary shadow-glow-red ring-1 ring-line-strong'
                  : 'text-ink-muted hover:-translate-y-px hover:bg-surface-4 hover:text-ink-primary',
              )}
            >
              <span className="flex [&>svg]:h-3.5 [&>svg]:w-3.5">{link.icon}</span>
              {link.label}
            </button>
          ))}
          {returnAction ? (
            <button
              type="button"
              onClick={returnAction.onClick}
              className="flex items-center gap-1.5 rounded-lg px-2.5 py-1.5 text-xs font-medium text-veldrastan-gold transition-[color,background-color,transform] duration-150 ease-quint hover:-translate-y-px hover:bg-warning-bg active:scale-[.98]"
            >
              <span className="flex [&>svg]:h-3.5 [&>svg]:w-3.5">{returnAction.icon}</span>
              {returnAction.label}
            </button>
          ) : null}
        </nav>
        <div data-drag-region onDoubleClick={onDoubleClick} className="h-6 flex-1" />
      </div>
      {children}
    </header>
  );
}
