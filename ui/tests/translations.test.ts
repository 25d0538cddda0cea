import { describe, expect, it } from 'vitest';
import { BACKEND_TEXT_KEYS, SUPPORTED_LANGUAGES, TRANSLATIONS, t, translateBackendText } from '../src/i18n';
import { de } from '../src/i18n/locales/de';
import { en } from '../src/i18n/locales/en';
import { es } from '../src/i18n/locales/es';
import { it as italian } from '../src/i18n/locales/it';
import { pt } from '../src/i18n/locales/pt';
import { ro } from '../src/i18n/locales/ro';
import { loadBackendTable } from './backendTexts';

const OVERRIDES = { es, de, ro, it: italian, pt } as Record<string, Record<string, string>>;
const ENGLISH = en as Record<string, string>;

// Keys that show English in every language: whole families and single keys.
const ENGLISH_ONLY_FAMILIES = [
  'error_',
  'harrow_',
  'settings_daily_updates',
  'options_ram_',
  'mode_switch_',
  'server_sync_',
];
const ENGLISH_ONLY_KEYS = [
  'window_minimize',
  'window_maximize',
  'window_close',
  'wizard_steps_label',
  'welcome_subtitle',
  'welcome_banner_title',
  'welcome_banner_desc',
  'welcome_command_hint',
  'welcome_command_action',
  'welcome_back_to_vanilla',
  'welcome_back_to_ziduravadurer',
  'path_launcher_label',
  'path_change_launcher',
  'path_automatic_target',
  'path_manual_advanced',
  'path_select_minecraft_files',
  'path_errors_title',
  'review_launcher',
  'review_memory',
  'review_validation_blocked',
  'review_error_toast_hint',
  'install_current_step_title',
  'install_details_title',
  'install_elapsed',
  'install_eta',
  'install_step_counter',
  'status_configuring_launcher',
  'status_installing_neoforge',
  'status_launcher_configured',
  'password_modal_wrong_title',
  'password_modal_wrong_desc',
  'password_modal_reuse_title',
  'password_modal_reuse_message',
  'password_modal_waiting',
  'step_state_paused',
  'launcher_name_modrinth',
  'launcher_name_other',
  'launcher_select_title',
  'launcher_select_desc',
];
// Texts a translation may keep as English: names and words the languages share.
const SHARED_WORDS = new Set([
  'Prism Launcher',
  'MultiMC',
  'Minecraft Forge',
  'Release',
  'Beta',
  'Auto',
  'Launcher',
  'Status',
  'Community',
  'No',
]);

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
const isEnglishOnly = (key: string) =>
  ENGLISH_ONLY_FAMILIES.some((family) => key.startsWith(family)) || ENGLISH_ONLY_KEYS.includes(key);

describe('translation tables', () => {
  it('English has the 397 keys, named area first in lower-case words', () => {
    const keys = Object.keys(en);
    expect(keys).toHaveLength(397);
    for (const key of keys) expect(key).toMatch(/^[a-z0-9]+(_[a-z0-9]+)+$/);
    for (const text of Object.values(ENGLISH)) expect(text.trim()).not.toBe('');
    expect(keys.filter((key) => key.startsWith('error_'))).toHaveLength(44);
    expect(keys.filter(isEnglishOnly)).toHaveLength(121);
  });

  it('the six tables are registered in selector order and share exactly the English keys', () => {
    expect(SUPPORTED_LANGUAGES.map((lang) => lang.value)).toEqual(['en', 'es', 'de', 'ro', 'it', 'pt']);
    expect(Object.keys(TRANSLATIONS).sort()).toEqual(['de', 'en', 'es', 'it', 'pt', 'ro']);
    for (const table of Object.values(TRANSLATIONS)) expect(Object.keys(table).sort()).toEqual(Object.keys(en).sort());
  });

  it.each(Object.keys(OVERRIDES))('%s overrides exactly the 276 translated keys with its own texts', (code) => {
    const overrides = OVERRIDES[code];
    const expected = Object.keys(en)
      .filter((key) => !isEnglishOnly(key))
      .sort();
    expect(expected).toHaveLength(276);
    expect(Object.keys(overrides).sort()).toEqual(expected);
    const table = TRANSLATIONS[code as keyof typeof TRANSLATIONS] as Record<string, string>;
    for (const key of Object.keys(en)) {
      if (isEnglishOnly(key)) expect(table[key], key).toBe(ENGLISH[key]);
      else expect(table[key], key).toBe(overrides[key]);
    }
    const copied = expected.filter(
      (key) => !key.startsWith('lang_') && overrides[key] === ENGLISH[key] && !SHARED_WORDS.has(ENGLISH[key]),
    );
    expect(copied, 'texts left in English').toEqual([]);
  });

  it('every translation keeps the placeholders of its English text', () => {
    const withPlaceholders = Object.keys(en).filter((key) => placeholders(ENGLISH[key]).length > 0);
    expect(withPlaceholders).toHaveLength(15);
    for (const table of Object.values(TRANSLATIONS) as Record<string, string>[]) {
      for (const key of Object.keys(en)) expect(placeholders(table[key]), key).toEqual(placeholders(ENGLISH[key]));
    }
  });

  it('all texts are plain ASCII, but for the one Spanish text with an accent', () => {
    for (const [code, table] of Object.entries(TRANSLATIONS) as [string, Record<string, string>][]) {
      for (const [key, text] of Object.entries(table)) {
        if (code === 'es' && key === 'install_state_cancelled') continue;
        expect(text, `${code}.${key}`).toMatch(/^[\x20-\x7e]*$/);
      }
    }
    expect(TRANSLATIONS.es.install_state_cancelled).toBe('Instalación cancelada de forma segura.');
  });

  it('each language names all six in its own words', () => {
    const labels = {
      en: ['English', 'Espanol', 'Deutsch', 'Romana', 'Italiano', 'Portugues'],
      es: ['Ingles', 'Espanol', 'Aleman', 'Rumano', 'Italiano', 'Portugues'],
      de: ['Englisch', 'Spanisch', 'Deutsch', 'Rumaenisch', 'Italienisch', 'Portugiesisch'],
      ro: ['Engleza', 'Spaniola', 'Germana', 'Romana', 'Italiana', 'Portugheza'],
      it: ['Inglese', 'Spagnolo', 'Tedesco', 'Rumeno', 'Italiano', 'Portoghese'],
      pt: ['Ingles', 'Espanhol', 'Alemao', 'Romeno', 'Italiano', 'Portugues'],
    };
    for (const [code, expected] of Object.entries(labels)) {
      const table = TRANSLATIONS[code as keyof typeof TRANSLATIONS];
      expect(SUPPORTED_LANGUAGES.map((lang) => table[lang.labelKey])).toEqual(expected);
    }
  });

  it('the telling rows read as written for each language', () => {
    const rows: Record<string, string[]> = {
      nav_setup: ['Setup', 'Configuracion', 'Einrichtung', 'Configurare', 'Configurazione', 'Configuracao'],
      wizard_step_install: [
        'Install / Update',
        'Instalar / Actualizar',
        'Installieren / Aktualisieren',
        'Instalare / Actualizare',
        'Installa / Aggiorna',
        'Instalar / Atualizar',
      ],
      step_name_install_forge: [
        'Configure launcher profile',
        'Instalar Forge',
        'Forge installieren',
        'Instalare Forge',
        'Installa Forge',
        'Instalar Forge',
      ],
      install_state_retrying: [
        'Reconnecting...',
        'Reconectando...',
        'Verbindung wird wiederhergestellt...',
        'Se reconecteaza...',
        'Riconnessione...',
        'A restabelecer ligacao...',
      ],
      install_state_resumed: [
        'Resumed from checkpoint',
        'Reanudado desde el punto de control',
        'Vom Kontrollpunkt fortgesetzt',
        'Reluat de la punctul de control',
        'Ripreso dal punto di controllo',
        'Retomado do ponto de controlo',
      ],
      install_state_cancelled: [
        'Installation cancelled safely.',
        'Instalación cancelada de forma segura.',
        'Installation wurde sicher abgebrochen.',
        'Instalarea a fost anulata in siguranta.',
        'Installazione annullata in sicurezza.',
        'Instalacao cancelada em seguranca.',
      ],
      password_modal_title: [
        'Archive password required',
        'Se requiere contrasena del archivo',
        'Archiv-Passwort erforderlich',
        'Parola arhivei este necesara',
        'Password archivio richiesta',
        'Palavra-passe do arquivo obrigatoria',
      ],
      review_up_to_date_desc: [
        'Local version matches online version. Reinstall anyway?',
        'La version local coincide con la version online. Reinstalar de todos modos?',
        'Lokale Version entspricht der Online-Version. Trotzdem neu installieren?',
        'Versiunea locala este la fel cu versiunea online. Reinstalezi oricum?',
        'La versione locale coincide con quella online. Reinstallare comunque?',
        'A versao local corresponde a versao online. Reinstalar assim mesmo?',
      ],
      step_state_running: ['running', 'en curso', 'laeuft', 'in rulare', 'in corso', 'a correr'],
    };
    for (const [key, texts] of Object.entries(rows)) {
      const shown = SUPPORTED_LANGUAGES.map((lang) => (TRANSLATIONS[lang.value] as Record<string, string>)[key]);
      expect(shown, key).toEqual(texts);
    }
  });
});

describe('back-end texts', () => {
  const table = loadBackendTable() as {
    installSteps: string[];
    uninstallSteps: string[];
    statusTexts: Record<string, string>;
    downloadStatus: Record<string, string>;
    doneTexts: Record<string, string>;
  };

  it('every step name the engine sends has a key', () => {
    for (const step of [...table.installSteps, ...table.uninstallSteps]) {
      expect(BACKEND_TEXT_KEYS.get(step), step).toMatch(/^step_name_/);
    }
  });

  it('holds 36 rows: 14 step names and 22 status texts, keys all in the English table', () => {
    expect(BACKEND_TEXT_KEYS.size).toBe(36);
    const keys = [...BACKEND_TEXT_KEYS.values()];
    expect(keys.filter((key) => key.startsWith('step_name_'))).toHaveLength(14);
    for (const key of keys) expect(Object.keys(en)).toContain(key);
    // Only these two texts show under a key of other wording.
    const reworded = [...BACKEND_TEXT_KEYS].filter(
      ([text, key]) => ENGLISH[key] !== text && !text.startsWith('Configure'),
    );
    expect(reworded.map(([text]) => text).sort()).toEqual([
      'Install Forge',
      'Reconnecting to download source...',
      'Resuming cached download...',
    ]);
  });

  it('translates exact texts only and leaves the rest as the back end wrote it', () => {
    const german = (key: Parameters<typeof t>[0]) => TRANSLATIONS.de[key];
    const english = (key: Parameters<typeof t>[0]) => TRANSLATIONS.en[key];
    expect(translateBackendText('Configure Launcher Profile', english)).toBe('Configure launcher profile');
    expect(translateBackendText('Configure Launcher Profile', german)).toBe('Forge installieren');
    expect(translateBackendText(table.downloadStatus.resuming, english)).toBe('Resumed from checkpoint');
    expect(translateBackendText(table.statusTexts.configuringLauncher, german)).toBe('Configuring launcher profile...');
    expect(translateBackendText(table.downloadStatus.archiveReady, german)).toBe('Archive ready.');
    expect(translateBackendText('version checked.', german)).toBe('version checked.');
    expect(translateBackendText(undefined, german)).toBeUndefined();
    expect(translateBackendText(table.doneTexts.install, german)).toBe('Installation abgeschlossen.');
  });
});
