// The toast column in the top right corner. Every text is rendered as text.
import { AlertTriangle, CheckCircle2, ChevronDown, Copy, Info, X } from 'lucide-react';
import { AnimatePresence, motion, useReducedMotion, type Transition } from 'motion/react';
import { useRef } from 'react';
import { useLocale } from '../../i18n';
import { joinClasses } from '../../lib/joinClasses';
import { useToastsFitWindow } from './fitWindow';
import { toastCopyText, type Toast, type ToastKind } from './toastModel';

const TOAST_SPRING: Transition = { type: 'spring', stiffness: 310, damping: 28, mass: 0.7 };

const STRIPE: Record<ToastKind, string> = {
  success: 'from-success to-veldrastan-orange',
  error: 'from-error to-veldrastan-red',
  info: 'from-veldrastan-orange to-veldrastan-red',
};

const ICON_TONE: Record<ToastKind, string> = {
  success: 'text-success ring-success/40',
  error: 'text-error ring-error/40',
  info: 'text-info ring-info/40',
};

function KindIcon({ kind }: { kind: ToastKind }) {
  const Icon = kind === 'success' ? CheckCircle2 : kind === 'error' ? AlertTriangle : Info;
  return (
    <span
      aria-hidden="true"
      className={joinClasses(
        'mt-0.5 inline-flex size-5 shrink-0 items-center justify-center rounded-full ring-1',
        ICON_TONE[kind],
      )}
    >
      <Icon className="size-3.5" />
    </span>
  );
}

function ToastCard({ toast, onClose }: { toast: Toast; onClose: (id: string) => void }) {
  const { t } = useLocale();
  const reduced = useReducedMotion();
  // Error info is for failures: a success may carry details, but nothing to report.
  const canCopy = toast.kind === 'error' && Boolean(toast.details || toast.code || toast.fixes);

  const copy = () => {
    // A refused clipboard write shows nothing.
    void navigator.clipboard?.writeText(toastCopyText(toast, t)).catch(() => undefined);
  };

  return (
    <motion.div
      layout={!reduced}
      initial={reduced ? { opacity: 0 } : { opacity: 0, y: -8, scale: 0.98 }}
      animate={reduced ? { opacity: 1 } : { opacity: 1, y: 0, scale: 1 }}
      exit={reduced ? { opacity: 0 } : { opacity: 0, y: -8, scale: 0.98 }}
      transition={reduced ? { duration: 0 } : TOAST_SPRING}
      role={toast.kind === 'error' ? 'alert' : 'status'}
      data-testid="toast"
      data-kind={toast.kind}
      data-toast-id={toast.id}
      className="pointer-events-auto relative overflow-hidden rounded-2xl bg-surface-2/95 shadow-xl ring-1 ring-line-strong"
    >
      <div className={joinClasses('h-1.5 bg-gradient-to-r', STRIPE[toast.kind])} />
      <div className="flex gap-3 p-4 pr-11">
        <KindIcon kind={toast.kind} />
        <div className="min-w-0 flex-1">
          <p className="flex flex-wrap items-center gap-2 text-sm font-semibold text-ink-primary">
            <span data-testid="toast-title">{toast.title}</span>
            {toast.code && (
              <span
                data-testid="toast-code"
                className="rounded-full bg-surface-4 px-2 py-0.5 font-mono text-[10px] uppercase tracking-wide text-ink"
              >
                {toast.code}
              </span>
            )}
          </p>
          <p className="mt-1 text-sm whitespace-pre-line text-ink" data-testid="toast-message">
            {toast.message}
          </p>
          {toast.fixes && (
            <div className="mt-3 rounded-xl border border-line bg-surface-3/70 p-3">
              <p className="text-xs font-semibold uppercase tracking-wide text-ink-muted">
                {t('error_possible_fixes')}
              </p>
              <ul className="mt-1.5 list-disc space-y-1 pl-4 text-xs text-ink">
                {toast.fixes.map((fix, index) => (
                  <li key={index}>{fix}</li>
                ))}
              </ul>
            </div>
          )}
          {toast.details && (
            <details className="group mt-3 text-xs">
              <summary className="flex cursor-pointer list-none items-center gap-1 text-ink-muted hover:text-ink">
                <ChevronDown aria-hidden="true" className="size-3.5 transition-transform group-open:rotate-180" />
                {t('common_show_details')}
              </summary>
              <pre
                data-testid="toast-details"
                className="mt-2 max-h-48 overflow-auto rounded-lg border border-line bg-surface-1 p-2 font-mono text-[11px] break-all whitespace-pre-wrap text-ink"
              >
                {toast.details}
              </pre>
            </details>
          )}
          {canCopy && (
            <button
              type="button"
              onClick={copy}
              className="mt-3 inline-flex items-center gap-1.5 rounded-lg border border-line-strong px-2.5 py-1 text-xs text-ink hover:bg-surface-4"
            >
              <Copy aria-hidden="true" className="size-3.5" />
              {t('error_copy_info')}
            </button>
          )}
        </div>
      </div>
      <button
        type="button"
        aria-label={t('common_close')}
        onClick={() => onClose(toast.id)}
        className="absolute top-3 right-3 inline-flex size-7 items-center justify-center rounded-lg text-ink-muted hover:bg-surface-4 hover:text-ink"
      >
        <X aria-hidden="true" className="size-4" />
      </button>
    </motion.div>
  );
}

export function ToastViewport({ toasts, onClose }: { toasts: Toast[]; onClose: (id: string) => void }) {
  const column = useRef<HTMLDivElement>(null);
  useToastsFitWindow(column, toasts, onClose);
  return (
    // A stack of live regions, not a list: each toast carries its own role.
    <div
      ref={column}
      aria-live="polite"
      data-testid="toast-list"
      // Below the window buttons when the frame draws its own title bar. A layer
      // of its own: WebKitGTK otherwise paints the stepper's animated marker,
      // composited, over a toast that has finished its entry.
      style={{ top: 'var(--toast-top, 16px)', willChange: 'transform' }}
      className="pointer-events-none fixed right-4 z-[400] flex w-[min(420px,calc(100vw-2rem))] flex-col gap-2"
    >
      <AnimatePresence initial={false}>
        {toasts.map((toast) => (
          <ToastCard key={toast.id} toast={toast} onClose={onClose} />
        ))}
      </AnimatePresence>
    </div>
  );
}
