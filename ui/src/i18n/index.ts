// Interface language: the translation library set up once with all six
// tables in memory, the locale hook, and a translate function for code
// outside components.
import i18next from 'i18next';
import { useEffect, useMemo } from 'react';
import { initReactI18next, useTranslation } from 'react-i18next';
import { browserLanguage, normalizeLanguage, type Language } from '../store/language';
import { useSetupStore } from '../store/setupStore';
import { SUPPORTED_LANGUAGES } from './languages';
import { en, type TranslationKey } from './locales/en';
import { TRANSLATIONS } from './translations';

export { SUPPORTED_LANGUAGES, type SupportedLanguage } from './languages';
export { TRANSLATIONS } from './translations';
export { BACKEND_TEXT_KEYS, EXTRACT_STEP_NAME, translateBackendText } from './backendTexts';
export type { TranslationKey, TranslationTable } from './locales/en';

export type TranslateParams = Record<string, string | number>;
export type Translate = (key: TranslationKey, params?: TranslateParams) => string;

let initialised = false;

/** Registers the tables and starts in the browser's language; a second call does nothing. */
export function setupI18n(): void {
  if (initialised) return;
  initialised = true;
  const resources = Object.fromEntries(
    Object.entries(TRANSLATIONS).map(([code, table]) => [code, { translation: table }]),
  );
  void i18next.use(initReactI18next).init({
    resources,
    lng: browserLanguage(),
    fallbackLng: 'en',
    supportedLngs: Object.keys(TRANSLATIONS),
    ns: ['translation'],
    defaultNS: 'translation',
    // The view renders text, never markup, so values go in as they are.
    interpolation: { escapeValue: false, skipOnVariables: true },
    returnNull: false,
    returnEmptyString: false,
    keySeparator: false,
    nsSeparator: false,
    initAsync: false,
    react: { useSuspense: false },
  });
}

setupI18n();

function lookup(language: Language | undefined, key: TranslationKey, params?: TranslateParams): string {
  const english = (en as Record<string, string>)[key];
  const options = { ...params, defaultValue: english ?? key, ...(language ? { lng: language } : {}) };
  return String(i18next.t(key, options));
}

/** The text of a key in the library's current language. */
export const t: Translate = (key, params) => lookup(undefined, key, params);

/** The language a render shows: the settings' choice when set, else the browser's. */
export function resolveLanguage(setting: string | null | undefined): Language {
  return setting != null && setting !== '' ? normalizeLanguage(setting) : browserLanguage();
}

export function useLocale() {
  // Before the settings arrive whole, the language the first paint waited for.
  const setting = useSetupStore((state) => state.settings?.language ?? state.startPreferences?.language);
  const language = resolveLanguage(setting);
  // Subscribes the component to the library's language changes.
  const { i18n } = useTranslation();

  useEffect(() => {
    if (i18n.language !== language) void i18n.changeLanguage(language);
  }, [i18n, language]);

  return useMemo(() => {
    const translate: Translate = (key, params) => lookup(language, key, params);
    const languageOptions = SUPPORTED_LANGUAGES.map(({ value, labelKey }) => ({
      value,
      label: translate(labelKey),
    }));
    return { language, t: translate, languageOptions };
  }, [language]);
}
