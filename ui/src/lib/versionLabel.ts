// A version text as the pages may show it.
const VERSION_PATTERN = /^[A-Za-z0-9][A-Za-z0-9._+-]{0,63}$/;

/** The trimmed version, or empty when it does not look like one (no digit, odd characters, too long). */
export function sanitizeVersionLabel(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  if (!VERSION_PATTERN.test(trimmed) || !/[0-9]/.test(trimmed)) return '';
  return trimmed;
}
