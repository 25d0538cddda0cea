// A modal dialog: labelled, focus inside while open, Escape cancels.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { X } from 'lucide-react';
import { PageButton } from './pageParts';

export interface SimpleDialogProps {
  open: boolean;
  title: string;
  description?: string;
  confirmLabel: string;
  cancelLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
  children?: ReactNode;
}

export function SimpleDialog({
  open,
  title,
  description,
  confirmLabel,
  cancelLabel,
  onConfirm,
  onCancel,
  children,
}: SimpleDialogProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return undefined;
    const before = document.activeElement as HTMLElement | null;
    const frame = requestAnimationFrame(() => {
      const first = panel.current?.querySelector<HTMLElement>('input, select, textarea, button');
      first?.focus();
    });
    return () => {
      cancelAnimationFrame(frame);
      before?.focus?.();
    };
  }, [open]);
  if (!open) return null;
  return createPortal(
    <div className="fixed inset-0 z-[130] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onCancel();
          }
        }}
        className="glass-panel w-full max-w-lg overflow-hidden"
      >
        <div className="h-1 w-full" style={{ background: 'linear-gradient(90deg, var(--veldrastan-red), var(--veldrastan-orange))' }} />
        <div className="flex flex-col gap-4 p-6">
          <div className="flex items-start gap-3">
            <div className="flex-1">
              <h2 id={titleId} className="text-xl">
                {title}
              </h2>
              {description ? <p className="mt-1 text-sm text-ink-muted">{description}</p> : null}
            </div>
            <button type="button" aria-label={cancelLabel} onClick={onCancel} className="rounded-md p-1 text-ink-muted hover:bg-surface-4">
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          {children ? <div className="rounded-xl border border-line p-4">{children}</div> : null}
          <div className="flex justify-end gap-3">
            <PageButton variant="secondary" onClick={onCancel}>
              {cancelLabel}
            </PageButton>
            <PageButton onClick={onConfirm}>{confirmLabel}</PageButton>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
