// The interface language from a settings value or the browser's preference.

const LANGUAGES = ['es', 'de', 'ro', 'it', 'pt'] as const;
export type Language = 'en' | (typeof LANGUAGES)[number];

export function normalizeLanguage(text?: string | null): Language {
  const lower = (text ?? '').toLowerCase();
  for (const code of LANGUAGES) {
    if (lower.startsWith(code)) return code;
  }
  return 'en';
}

export function browserLanguage(): Language {
  if (typeof navigator === 'undefined' || !navigator) return 'en';
  const preferred = navigator.languages?.[0];
  return normalizeLanguage(preferred || navigator.language || 'en');
}
