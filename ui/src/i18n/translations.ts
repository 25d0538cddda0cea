// The six tables: English whole, every other language as English with its own
// texts laid over it, so a key it does not translate shows in English.
import type { Language } from '../store/language';
import { de } from './locales/de';
import { en, type TranslationTable } from './locales/en';
import { es } from './locales/es';
import { it } from './locales/it';
import { pt } from './locales/pt';
import { ro } from './locales/ro';

export const TRANSLATIONS: Readonly<Record<Language, TranslationTable>> = {
  en,
  es: { ...en, ...es },
  de: { ...en, ...de },
  ro: { ...en, ...ro },
  it: { ...en, ...it },
  pt: { ...en, ...pt },
};
