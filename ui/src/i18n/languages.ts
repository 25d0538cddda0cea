// The interface languages in the order the language selector shows them.
import type { TranslationKey } from './locales/en';
import type { Language } from '../store/language';

export interface SupportedLanguage {
  value: Language;
  labelKey: TranslationKey;
}

export const SUPPORTED_LANGUAGES: readonly SupportedLanguage[] = [
  { value: 'en', labelKey: 'lang_en' },
  { value: 'es', labelKey: 'lang_es' },
  { value: 'de', labelKey: 'lang_de' },
  { value: 'ro', labelKey: 'lang_ro' },
  { value: 'it', labelKey: 'lang_it' },
  { value: 'pt', labelKey: 'lang_pt' },
];
