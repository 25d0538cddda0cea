// The three toasts the application frame raises from the store: a store
// error, a finished run, and the version-file warning of a plan. Each event
// toasts once; the memories last as long as the frame, so a change of
// language or a re-render never raises the same toast again.
import { useEffect, useRef } from 'react';
import { useLocale } from '../../i18n';
import { classifyError } from '../../lib/errorCodes';
import { isSilentMessage, sanitizeMessage } from '../../lib/messages';
import { useSetupStore } from '../../store/setupStore';
import { useToast } from './ToastProvider';

const VERSION_WARNING = "couldn't read version file";

export function useAutomaticToasts(): void {
  const { showToast } = useToast();
  const { t } = useLocale();
  const error = useSetupStore((state) => state.error);
  const result = useSetupStore((state) => state.result);
  const plan = useSetupStore((state) => state.plan);

  const translate = useRef(t);
  translate.current = t;
  const lastError = useRef<string | null>(null);
  const lastCompletedAt = useRef<string | null>(null);
  const lastWarning = useRef<string | null>(null);

  useEffect(() => {
    if (!error || isSilentMessage(error) || error === lastError.current) return;
    lastError.current = error;
    // A failed run sets the error and the result together: the result's
    // toast tells that failure, once.
    const run = useSetupStore.getState().result;
    if (run && !run.response.success && run.response.message === error) return;
    const classified = classifyError(error, translate.current);
    showToast({
      kind: 'error',
      title: translate.current('toast_action_failed_title'),
      message: classified.summary,
      code: classified.code,
      fixes: classified.fixes,
      details: classified.details ?? sanitizeMessage(error),
    });
  }, [error, showToast]);

  useEffect(() => {
    if (!result || result.completedAt === lastCompletedAt.current) return;
    lastCompletedAt.current = result.completedAt;
    const { response } = result;
    const message = sanitizeMessage(response.message);
    if (response.success) {
      showToast({
        kind: 'success',
        title: translate.current('toast_completed_title'),
        message: message || translate.current('toast_completed_message'),
      });
      return;
    }
    if (response.cancelled || response.requiresConfirmation || isSilentMessage(response.message)) return;
    const classified = classifyError(response.message, translate.current);
    showToast({
      kind: 'error',
      title: translate.current('toast_setup_failed_title'),
      message: classified.summary,
      code: classified.code,
      fixes: classified.fixes,
      details: classified.details ?? message,
    });
  }, [result, showToast]);

  useEffect(() => {
    const warning = plan?.warnings.find((text) => text.toLowerCase().includes(VERSION_WARNING)) ?? null;
    if (warning === null) {
      lastWarning.current = null;
      return;
    }
    if (warning === lastWarning.current) return;
    lastWarning.current = warning;
    const classified = classifyError(warning, translate.current);
    showToast({
      kind: 'error',
      title: translate.current('toast_version_issue_title'),
      message: classified.summary,
      code: classified.code,
      fixes: classified.fixes,
      details: classified.details ?? sanitizeMessage(warning),
    });
  }, [plan, showToast]);
}
