import { act, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, describe, expect, it } from 'vitest';
import { t, useLocale } from '../src/i18n';
import type { InstallerSettings } from '../src/backend/types';
import { resetSetupStore, useSetupStore } from '../src/store/setupStore';

function prefer(...languages: string[]) {
  Object.defineProperty(navigator, 'languages', { value: languages, configurable: true });
}

function setLanguage(language: string | undefined) {
  act(() => {
    useSetupStore.setState({
      settings: language === undefined ? null : ({ language } as unknown as InstallerSettings),
    });
  });
}

function Probe() {
  const { language, t: translate, languageOptions } = useLocale();
  return (
    <div>
      <p data-testid="language">{language}</p>
      <p data-testid="setup">{translate('nav_setup')}</p>
      <p data-testid="summary">{translate('error_summary_network')}</p>
      <p data-testid="logs">{translate('logs_title_show', { count: 800 })}</p>
      <p data-testid="unknown">{translate('no_such_key' as Parameters<typeof translate>[0])}</p>
      <ul>
        {languageOptions.map((option) => (
          <li key={option.value} data-testid="option">
            {option.value}:{option.label}
          </li>
        ))}
      </ul>
    </div>
  );
}

const text = (id: string) => screen.getByTestId(id).textContent;

describe('useLocale', () => {
  afterEach(() => {
    resetSetupStore();
    prefer('en-US');
  });

  it.each<[string, string, string]>([
    ['pt-BR', 'de-DE', 'pt'],
    ['de-AT', 'en-US', 'de'],
    ['ES', 'en-US', 'es'],
    ['fr', 'de-DE', 'en'],
  ])('the setting %s with a browser preferring %s shows %s', (setting, browser, shown) => {
    prefer(browser);
    render(<Probe />);
    setLanguage(setting);
    expect(text('language')).toBe(shown);
  });

  it.each<[string, string]>([
    ['ro-RO', 'ro'],
    ['fr-FR', 'en'],
  ])('without a setting, a browser preferring %s shows %s', (browser, shown) => {
    prefer(browser);
    render(<Probe />);
    setLanguage(undefined);
    expect(text('language')).toBe(shown);
    setLanguage('');
    expect(text('language')).toBe(shown);
  });

  it('switches every text at once and moves the library along', () => {
    render(<Probe />);
    setLanguage('en');
    expect(text('setup')).toBe('Setup');
    setLanguage('de');
    expect(text('setup')).toBe('Einrichtung');
    // Support-code texts stay English in every language.
    expect(text('summary')).toBe('The app could not reach the update source.');
    expect(text('logs')).toBe('Protokoll anzeigen (800)');
    expect(i18next.language).toBe('de');
    expect(t('nav_setup')).toBe('Einrichtung');
    expect(screen.getAllByTestId('option').map((node) => node.textContent)).toEqual([
      'en:Englisch',
      'es:Spanisch',
      'de:Deutsch',
      'ro:Rumaenisch',
      'it:Italienisch',
      'pt:Portugiesisch',
    ]);
  });

  it('a key in no table shows itself; a count is a plain value with no plural form', () => {
    render(<Probe />);
    setLanguage('en');
    expect(text('unknown')).toBe('no_such_key');
    expect(t('logs_title_show', { count: 1 })).toBe('Show logs (1)');
    expect(t('logs_title_hide', { count: 800 })).toBe('Hide logs (800)');
  });

  it('parameters go in as plain text, unescaped and not read as nested keys', () => {
    render(<Probe />);
    setLanguage('en');
    expect(t('path_automatic_target', { path: 'C:\\Games & <Mods> $t(nav_setup) {{path}}' })).toBe(
      'Profile location: C:\\Games & <Mods> $t(nav_setup) {{path}}',
    );
  });
});
