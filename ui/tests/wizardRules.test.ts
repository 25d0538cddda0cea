import { describe, expect, it } from 'vitest';
import { isLegacyReleaseUrl, isValidHttpsUrl } from '../src/lib/releaseLinks';
import { sanitizeVersionLabel } from '../src/lib/versionLabel';
import { collectOverrides } from '../src/lib/overrides';
import { launcherNameKey } from '../src/lib/launcherLabels';
import { intentLabelKey } from '../src/lib/wizardLabels';
import {
  DEFAULT_RELEASE_ARCHIVE_URL,
  DEFAULT_RELEASE_VERSION_URL,
  LEGACY_SHARE_DOMAIN,
} from '../src/config/deployment';
import { defaultSettings } from '../src/shell/mockBackend';

describe('isValidHttpsUrl', () => {
  it.each([
    ['https://example.org/pack.zip', true],
    ['  https://example.org/version.txt  ', true],
    ['https://[2001:db8::1]/pack.zip', true],
    ['https://LOCALHOST.example/x', true],
    ['', false],
    ['   ', false],
    ['http://example.org/pack.zip', false],
    ['ftp://example.org/pack.zip', false],
    ['example.org/pack.zip', false],
    ['/storage/pack.zip', false],
    ['https://', false],
    ['https://localhost/pack.zip', false],
    ['https://LocalHost:8443/pack.zip', false],
    ['https://127.0.0.1/pack.zip', false],
    ['https://[::1]/pack.zip', false],
    ['https://[::1]:8443/pack.zip', false],
  ])('%j gives %s', (text, expected) => {
    expect(isValidHttpsUrl(text)).toBe(expected);
  });
});

describe('isLegacyReleaseUrl', () => {
  it.each([
    [DEFAULT_RELEASE_ARCHIVE_URL, false],
    [DEFAULT_RELEASE_VERSION_URL.toUpperCase(), false],
    [`  ${DEFAULT_RELEASE_ARCHIVE_URL}  `, false],
    ['https://example.org/pack.zip', false],
    ['', false],
    [`https://${LEGACY_SHARE_DOMAIN.toUpperCase()}/s/abc`, true],
    ['https://old.example/STORAGE/Zorurerir/version.txt', true],
    ['https://old.example/files/TolvarSMPFiles.ZIP', true],
  ])('%j gives %s', (text, expected) => {
    expect(isLegacyReleaseUrl(text)).toBe(expected);
  });
});

describe('sanitizeVersionLabel', () => {
  it.each([
    ['1.2.3', '1.2.3'],
    ['  v2.0-beta+5  ', 'v2.0-beta+5'],
    ['r_7', 'r_7'],
    ['a'.repeat(63) + '1', 'a'.repeat(63) + '1'],
    ['1' + 'a'.repeat(64), ''],
    ['', ''],
    ['none', ''],
    ['release', ''],
    ['.1.2', ''],
    ['-1', ''],
    ['1.2 beta', ''],
    ['1.2<script>', ''],
    ['1/2', ''],
  ])('%j gives %j', (text, expected) => {
    expect(sanitizeVersionLabel(text)).toBe(expected);
  });
});

describe('collectOverrides', () => {
  const saved = defaultSettings({ modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL });

  it('lists nothing without saved settings', () => {
    expect(collectOverrides(defaultSettings({ localArchivePath: '/tmp/a.zip' }), null)).toEqual([]);
  });

  it.each([
    ['the release default in other letter case', { modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL.toUpperCase() }, []],
    ['an unchanged custom link', { modpackUrl: ' https://mirror.example/p.zip ' }, []],
    ['a blank link', { modpackUrl: '   ' }, []],
  ])('skips %s', (_name, patch, expected) => {
    const savedCustom = { ...saved, modpackUrl: 'https://mirror.example/p.zip' };
    const base = patch.modpackUrl?.includes('mirror') ? savedCustom : saved;
    expect(collectOverrides({ ...base, ...patch }, base)).toEqual(expected);
  });

  it('shows a changed link, the default link outside the release channel, and a saved local archive', () => {
    expect(collectOverrides({ ...saved, modpackUrl: ' https://mirror.example/p.zip ' }, saved)).toEqual([
      { kind: 'modpackUrl', value: 'https://mirror.example/p.zip' },
    ]);
    const betaSaved = { ...saved, modpackUrl: '' };
    expect(
      collectOverrides({ ...betaSaved, archiveChannel: 'beta', modpackUrl: DEFAULT_RELEASE_ARCHIVE_URL }, betaSaved),
    ).toEqual([{ kind: 'modpackUrl', value: DEFAULT_RELEASE_ARCHIVE_URL }]);
    const withLocal = { ...saved, localArchivePath: ' /home/p/pack.zip ' };
    expect(collectOverrides(withLocal, withLocal)).toEqual([{ kind: 'localArchivePath', value: '/home/p/pack.zip' }]);
  });

  it('shows the two flags only when they differ from the saved ones, in order', () => {
    const current = {
      ...saved,
      modpackUrl: 'https://mirror.example/p.zip',
      localArchivePath: '/a.zip',
      prefer7z: true,
      showForgeInstallerLogs: true,
    };
    expect(collectOverrides(current, saved).map((o) => [o.kind, o.value])).toEqual([
      ['modpackUrl', 'https://mirror.example/p.zip'],
      ['localArchivePath', '/a.zip'],
      ['prefer7z', true],
      ['showForgeInstallerLogs', true],
    ]);
    const savedOn = { ...saved, prefer7z: true, showForgeInstallerLogs: true };
    expect(collectOverrides({ ...savedOn }, savedOn)).toEqual([]);
    expect(collectOverrides({ ...savedOn, prefer7z: false }, savedOn)).toEqual([{ kind: 'prefer7z', value: false }]);
  });
});

describe('names by kind', () => {
  it.each([
    ['prism', 'launcher_name_prism'],
    ['multimc', 'launcher_name_multimc'],
    ['modrinth', 'launcher_name_modrinth'],
    ['other', 'launcher_name_other'],
    ['official', 'launcher_name_official'],
    ['something-else', 'launcher_name_official'],
    [undefined, 'launcher_name_official'],
  ])('launcher %s is %s', (kind, key) => {
    expect(launcherNameKey(kind)).toBe(key);
  });

  it.each([
    ['upgrade', 'intent_upgrade'],
    ['reinstall', 'intent_reinstall'],
    ['install', 'intent_install'],
    ['', 'intent_install'],
  ])('intent %s is %s', (intent, key) => {
    expect(intentLabelKey(intent)).toBe(key);
  });
});
