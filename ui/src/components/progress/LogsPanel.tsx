// The run's log lines in a collapsible terminal-like box, with copy and clear.
import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { ChevronDown, ChevronUp, Terminal } from 'lucide-react';
import { motion, useReducedMotion } from 'motion/react';
import { useLocale } from '../../i18n';
import { sanitizeMessage } from '../../lib/messages';

export const LOGS_SHOWN = 600;
export const COPIED_MS = 1400;

export interface LogsPanelProps {
  open: boolean;
  logs: string[];
  onToggle: () => void;
  onClear: () => void;
}

/** The last lines of a list, with their positions in the whole list as keys. */
export function lastLines(lines: readonly string[], count = LOGS_SHOWN) {
  const start = Math.max(0, lines.length - count);
  return { start, lines: lines.slice(start) };
}

/** Copy-button state: "Copied" for a while after a successful copy. */
export function useCopyLines(lines: readonly string[]) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = async () => {
    if (lines.length === 0) return;
    try {
      await navigator.clipboard.writeText(lines.join('\n'));
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    } catch {
      setCopied(false);
    }
  };
  return { copied, copy };
}

function LogsPanelView({ open, logs, onToggle, onClear }: LogsPanelProps) {
  const { t } = useLocale();
  const reduced = useReducedMotion() === true;
  // Sanitised once per list, not on every render of the panel.
  const shown = useMemo(() => {
    const last = lastLines(logs);
    return { start: last.start, lines: last.lines.map(sanitizeMessage) };
  }, [logs]);
  const { copied, copy } = useCopyLines(logs);
  const Chevron = open ? ChevronUp : ChevronDown;

  return (
    <section className="glass-panel overflow-hidden" data-testid="logs-panel">
      <button
        type="button"
        aria-expanded={open}
        onClick={onToggle}
        className="flex w-full items-center gap-3 px-5 py-3 text-left text-sm font-medium text-ink-primary hover:bg-surface-4/60"
      >
        <Terminal size={16} aria-hidden="true" className="text-veldrastan-orange" />
        <span className="flex-1">{t(open ? 'logs_title_hide' : 'logs_title_show', { count: logs.length })}</span>
        <Chevron size={16} aria-hidden="true" className="text-ink-muted" />
      </button>
      <motion.div
        initial={false}
        animate={{ height: open ? 'auto' : 0 }}
        transition={reduced ? { duration: 0 } : { duration: 0.3 }}
        style={{ maxHeight: 320, overflow: 'hidden' }}
        aria-hidden={!open}
        data-testid="logs-body"
      >
        <div className="flex flex-col gap-3 px-5 pb-4">
          <div
            className="max-h-56 overflow-auto rounded-lg p-3 font-mono text-xs leading-relaxed [overflow-wrap:anywhere]"
            style={{ color: '#d9c9b4', background: '#04040a' }}
            data-testid="logs-lines"
          >
            {logs.length === 0 ? (
              <p>{t('logs_empty')}</p>
            ) : (
              shown.lines.map((line, i) => (
                <div key={shown.start + i} className="flex gap-2">
                  <span aria-hidden="true" className="select-none opacity-40">
                    ›
                  </span>
                  <span className="min-w-0 whitespace-pre-wrap">{line}</span>
                </div>
              ))
            )}
          </div>
          <div className="flex flex-wrap justify-end gap-2">
            <button
              type="button"
              onClick={() => void copy()}
              tabIndex={open ? 0 : -1}
              className="rounded-lg border border-line-strong bg-surface-3 px-3 py-1.5 text-xs font-medium text-ink hover:bg-surface-4"
            >
              {t(copied ? 'common_copied' : 'common_copy_logs')}
            </button>
            <button
              type="button"
              onClick={onClear}
              tabIndex={open ? 0 : -1}
              className="rounded-lg border border-line-strong bg-surface-3 px-3 py-1.5 text-xs font-medium text-ink hover:bg-surface-4"
            >
              {t('common_clear_logs')}
            </button>
          </div>
        </div>
      </motion.div>
    </section>
  );
}

export const LogsPanel = memo(LogsPanelView);
