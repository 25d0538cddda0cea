// The toast records and their copy text; the provider keeps the list.
import type { Translate } from '../../i18n';
import { sanitizeMessage } from '../../lib/messages';

export type ToastKind = 'success' | 'error' | 'info';

export interface Toast {
  id: string;
  kind: ToastKind;
  title: string;
  message: string;
  code?: string;
  fixes?: string[];
  details?: string;
}

export interface ToastInput {
  kind: ToastKind;
  title: string;
  message: string;
  code?: string;
  fixes?: string[];
  details?: string;
}

/** At most this many toasts show; a newer one pushes the oldest out. */
export const TOAST_LIMIT = 4;
export const ERROR_TOAST_MS = 7000;
export const OTHER_TOAST_MS = 4500;

export function toastLifetime(kind: ToastKind): number {
  return kind === 'error' ? ERROR_TOAST_MS : OTHER_TOAST_MS;
}

function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

export function newToastId(): string {
  return `${Date.now()}-${randomBase36(6)}`;
}

/** Every field sanitised; fixes that are blank after trimming are dropped. */
export function buildToast(input: ToastInput): Toast {
  const toast: Toast = {
    id: newToastId(),
    kind: input.kind,
    title: sanitizeMessage(input.title),
    message: sanitizeMessage(input.message),
  };
  const code = input.code ? sanitizeMessage(input.code) : '';
  if (code) toast.code = code;
  const fixes = (input.fixes ?? []).map(sanitizeMessage).filter((fix) => fix.trim() !== '');
  if (fixes.length > 0) toast.fixes = fixes;
  const details = input.details ? sanitizeMessage(input.details) : '';
  if (details) toast.details = details;
  return toast;
}

/** The clipboard text of a toast: code, title, message, numbered fixes, details. */
export function toastCopyText(toast: Toast, translate: Translate): string {
  const lines: string[] = [];
  if (toast.code) lines.push(`${translate('error_code_label')}: ${toast.code}`);
  lines.push(toast.title, toast.message);
  if (toast.fixes && toast.fixes.length > 0) {
    lines.push('', `${translate('error_possible_fixes')}:`);
    toast.fixes.forEach((fix, index) => lines.push(`${index + 1}. ${fix}`));
  }
  if (toast.details) lines.push('', `${translate('error_details_label')}:`, toast.details);
  return lines.join('\n');
}
