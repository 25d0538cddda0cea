// A failure shown to the player: its support code, summary, fixes and details.
import type { ToastInput } from '../../components/toast';
import type { Translate, TranslationKey } from '../../i18n';
import { failureText } from '../../backend/api';
import { classifyError } from '../../lib/errorCodes';
import { sanitizeMessage } from '../../lib/messages';

export function classifiedToast(
  reason: unknown,
  t: Translate,
  titleKey: TranslationKey,
  fallbackMessageKey?: TranslationKey,
): ToastInput {
  const text = failureText(reason);
  const classified = classifyError(text, t);
  return {
    kind: 'error',
    title: t(titleKey),
    message: classified.summary || (fallbackMessageKey ? t(fallbackMessageKey) : ''),
    code: classified.code,
    fixes: classified.fixes,
    details: classified.details || sanitizeMessage(text),
  };
}
