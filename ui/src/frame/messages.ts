// Tests on back-end failure texts the run pages act on, and their classification.

/** The extraction stopped for the archive password (required or wrong). */
export function isPasswordError(text: string | null | undefined): boolean {
  const lower = (text ?? '').toLowerCase();
  if (!lower) return false;
  return (
    lower.includes('archive password is invalid') ||
    lower.includes('archive password required') ||
    lower.includes('password') ||
    lower.includes('encrypted')
  );
}

/** The password given could not unlock the archive. */
export function isWrongPasswordError(text: string | null | undefined): boolean {
  const lower = (text ?? '').toLowerCase();
  if (!lower) return false;
  return lower.includes('archive password is invalid') || lower.includes('wrong password');
}

export interface Classified {
  code: string | null;
  summary: string;
  fixes: string[];
  details: string;
}

export function classifyError(text: string | null | undefined): Classified {
  const message = (text ?? '').trim();
  return { code: null, summary: message, fixes: [], details: message };
}
