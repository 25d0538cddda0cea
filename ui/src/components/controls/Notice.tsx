import { AlertCircle, CheckCircle2, Info } from 'lucide-react';
import { joinClasses } from '../../lib/joinClasses';
import { sanitizeMessage } from '../../lib/messages';

export type NoticeKind = 'error' | 'success' | 'info';

const TONE: Record<NoticeKind, string> = {
  error: 'border-error/40 bg-error-bg text-error',
  success: 'border-success/40 bg-success-bg text-success',
  info: 'border-info/30 bg-info-bg text-info',
};

export interface NoticeProps {
  kind?: NoticeKind;
  message: unknown;
  className?: string;
}

export function Notice({ kind = 'info', message, className }: NoticeProps) {
  const Icon = kind === 'error' ? AlertCircle : kind === 'success' ? CheckCircle2 : Info;
  return (
    <div
      role={kind === 'error' ? 'alert' : 'status'}
      data-kind={kind}
      className={joinClasses('flex items-start gap-2.5 rounded-xl border px-3.5 py-3 text-sm', TONE[kind], className)}
    >
      <Icon aria-hidden="true" className="mt-0.5 size-4 shrink-0" />
      <p className="min-w-0 whitespace-pre-line break-words text-ink">{sanitizeMessage(message)}</p>
    </div>
  );
}
