// A modal dialog drawn into the body. It never closes itself: the owner sets
// open. While open the page does not scroll, the application root ignores the
// pointer and Tab stays inside the panel; on closing, focus goes back.
import { AlertTriangle, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLocale } from '../../i18n';
import { joinClasses } from '../../lib/joinClasses';
import { sanitizeMessage } from '../../lib/messages';
import { dialogPop, overlayFade } from '../../motion/presets';
import { Button } from './Button';

export interface ModalDialogProps {
  open: boolean;
  title: string;
  description?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
  children?: ReactNode;
  tone?: 'default' | 'danger';
}

const FOCUSABLE = 'button, a[href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
// Fields take the first focus: text inputs, text areas and selects, the
// select primitive's trigger (a button with the combobox role) included.
const FIELDS = 'input, select, textarea, [role="combobox"]';
const NOT_TEXT = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

function firstField(panel: HTMLElement): HTMLElement | undefined {
  return enabled(panel.querySelectorAll<HTMLElement>(FIELDS)).find(
    (element) => !(element instanceof HTMLInputElement && NOT_TEXT.has(element.type)),
  );
}

function enabled(elements: NodeListOf<HTMLElement>): HTMLElement[] {
  return Array.from(elements).filter(
    (element) => !(element as HTMLButtonElement).disabled && element.getAttribute('tabindex') !== '-1',
  );
}

function nextFrame(callback: () => void): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const frame = requestAnimationFrame(callback);
    return () => cancelAnimationFrame(frame);
  }
  const timer = setTimeout(callback, 16);
  return () => clearTimeout(timer);
}

// Open dialogs, innermost last: only the innermost answers keys and holds focus.
const openPanels: HTMLElement[] = [];

// Pop-ups of a dialog's own controls (a select's list) and the toasts live
// outside the panel; focus there is the player's, not lost.
const OWN_POPUPS = '[data-radix-popper-content-wrapper], [role="listbox"], [data-testid="toast-list"]';

function focusFirst(element: HTMLElement): HTMLElement | undefined {
  const target = firstField(element) ?? enabled(element.querySelectorAll<HTMLElement>(FOCUSABLE))[0];
  target?.focus();
  return target;
}

function useOpenEffects(open: boolean, panel: React.RefObject<HTMLDivElement | null>, onCancel: () => void) {
  const cancelRef = useRef(onCancel);
  cancelRef.current = onCancel;

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const body = document.body;
    const root = document.getElementById('root');
    const saved = {
      overflow: body.style.overflow,
      overscroll: body.style.overscrollBehavior,
      pointer: root?.style.pointerEvents ?? '',
    };
    body.style.overflow = 'hidden';
    body.style.overscrollBehavior = 'none';
    if (root) root.style.pointerEvents = 'none';
    const element = panel.current;
    if (element) openPanels.push(element);
    const innermost = () => element !== null && openPanels[openPanels.length - 1] === element;

    // A body that is still loading gets its field later: focus moves to it
    // then, unless the player has moved focus in the meantime.
    let observer: MutationObserver | undefined;
    let lastInside: HTMLElement | null = null;
    const cancelFrame = nextFrame(() => {
      if (!element?.isConnected) return;
      const target = focusFirst(element);
      if (firstField(element) || typeof MutationObserver === 'undefined') return;
      observer = new MutationObserver(() => {
        const active = document.activeElement;
        if (active !== target && active !== document.body && active !== null) {
          observer?.disconnect();
          return;
        }
        const late = firstField(element);
        if (!late) return;
        observer?.disconnect();
        late.focus();
      });
      observer.observe(element, { childList: true, subtree: true });
    });

    // Focus stays in the innermost dialog: moved out by other code (a page
    // that re-renders under it, a dialog that closed and gave focus back) or
    // lost with a removed element, it comes back to where it was.
    let refocus: (() => void) | null = null;
    const bringBack = () => {
      refocus?.();
      refocus = nextFrame(() => {
        refocus = null;
        if (!element?.isConnected || !innermost()) return;
        const active = document.activeElement;
        if (active instanceof Node && (element.contains(active) || (active as Element).closest?.(OWN_POPUPS))) return;
        if (lastInside?.isConnected && element.contains(lastInside)) lastInside.focus();
        else focusFirst(element);
      });
    };
    const onFocusIn = (event: FocusEvent) => {
      if (!element || !innermost()) return;
      const target = event.target;
      if (target instanceof HTMLElement && element.contains(target)) {
        lastInside = target;
        return;
      }
      if (target instanceof Element && target.closest(OWN_POPUPS)) return;
      bringBack();
    };
    const onFocusOut = (event: FocusEvent) => {
      if (event.relatedTarget === null) bringBack();
    };
    document.addEventListener('focusin', onFocusIn);
    element?.addEventListener('focusout', onFocusOut);

    // Escape is heard after the controls inside: a select's open list closes
    // on it (and marks it handled) before the dialog would.
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || !innermost()) return;
      event.preventDefault();
      cancelRef.current();
    };
    const onTab = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || !element || !innermost()) return;
      const focusable = enabled(element.querySelectorAll<HTMLElement>(FOCUSABLE));
      if (focusable.length === 0) {
        event.preventDefault();
        return;
      }
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && element.contains(active);
      if (event.shiftKey && (!inside || active === first)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (!inside || active === last)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onEscape);
    document.addEventListener('keydown', onTab, true);

    return () => {
      cancelFrame();
      refocus?.();
      observer?.disconnect();
      document.removeEventListener('focusin', onFocusIn);
      element?.removeEventListener('focusout', onFocusOut);
      document.removeEventListener('keydown', onEscape);
      document.removeEventListener('keydown', onTab, true);
      const at = element ? openPanels.lastIndexOf(element) : -1;
      if (at >= 0) openPanels.splice(at, 1);
      body.style.overflow = saved.overflow;
      body.style.overscrollBehavior = saved.overscroll;
      if (root) root.style.pointerEvents = saved.pointer;
      if (previous?.isConnected) previous.focus();
    };
  }, [open, panel]);
}

export function ModalDialog({
  open,
  title,
  description,
  confirmLabel,
  cancelLabel,
  onConfirm,
  onCancel,
  children,
  tone = 'default',
}: ModalDialogProps) {
  const { t } = useLocale();
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  useOpenEffects(open, panel, onCancel);

  const cancelText = cancelLabel ?? t('common_cancel');
  const confirmText = confirmLabel ?? t('common_continue');
  const danger = tone === 'danger';
  const descriptionText = description ? sanitizeMessage(description) : '';

  if (typeof document === 'undefined') return null;
  return createPortal(
    <AnimatePresence>
      {open && (
        <motion.div
          key="dialog"
          className="fixed inset-0 z-[130] flex items-center justify-center p-4"
          initial="initial"
          animate="enter"
          exit="exit"
        >
          {/* A click on the backdrop does nothing: only the buttons and Escape answer. */}
          <motion.div
            aria-hidden="true"
            data-testid="dialog-backdrop"
            variants={overlayFade}
            className="absolute inset-0 bg-black/65 backdrop-blur-sm"
          />
          <motion.div
            ref={panel}
            role="dialog"
            aria-modal="true"
            aria-labelledby={titleId}
            aria-describedby={descriptionText ? descriptionId : undefined}
            data-tone={tone}
            variants={dialogPop}
            className="glass-card relative w-full max-w-[32rem] overflow-hidden rounded-2xl"
          >
            <div
              className={joinClasses(
                'h-1 bg-gradient-to-r',
                danger ? 'from-error to-veldrastan-gold' : 'from-veldrastan-red to-veldrastan-orange',
              )}
            />
            <div className="p-6">
              <div className="flex items-start gap-3 pr-8">
                <span
                  aria-hidden="true"
                  className={joinClasses(
                    'mt-0.5 inline-flex size-9 shrink-0 items-center justify-center rounded-xl',
                    danger ? 'bg-error-bg text-error' : 'bg-brand-highlight text-veldrastan-orange',
                  )}
                >
                  <AlertTriangle className="size-5" />
                </span>
                <div className="min-w-0">
                  <h2 id={titleId} className="text-lg">
                    {sanitizeMessage(title)}
                  </h2>
                  {descriptionText && (
                    <p id={descriptionId} className="mt-1.5 text-sm whitespace-pre-line text-ink">
                      {descriptionText}
                    </p>
                  )}
                </div>
              </div>
              <button
                type="button"
                aria-label={cancelText}
                onClick={onCancel}
                className="absolute top-5 right-4 inline-flex size-8 items-center justify-center rounded-lg text-ink-muted hover:bg-surface-4 hover:text-ink"
              >
                <X aria-hidden="true" className="size-4" />
              </button>
              {children && <div className="mt-5 rounded-xl border border-line bg-surface-2/70 p-4">{children}</div>}
              <div className="mt-6 flex justify-end gap-2">
                <Button variant="ghost" onClick={onCancel}>
                  {cancelText}
                </Button>
                <Button variant={danger ? 'danger' : 'primary'} onClick={onConfirm}>
                  {confirmText}
                </Button>
              </div>
            </div>
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}
