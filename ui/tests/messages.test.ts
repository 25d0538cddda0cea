import { describe, expect, it } from 'vitest';
import { TRANSLATIONS, type TranslationKey } from '../src/i18n';
import { ERROR_CODES, classifyError } from '../src/lib/errorCodes';
import { isPasswordError, isSilentMessage, isWrongPasswordError, sanitizeMessage } from '../src/lib/messages';
import { VALIDATION_FAILED } from '../src/store/setupStore';
import { loadBackendTable } from './backendTexts';

const english = (key: TranslationKey) => TRANSLATIONS.en[key];
const german = (key: TranslationKey) => TRANSLATIONS.de[key];
const fill = (template: string, ...values: string[]) =>
  values.reduce((text, value) => text.replace(/\{\w*\}/, value), template);

describe('sanitizeMessage', () => {
  it.each<[string, unknown, string]>([
    ['missing value', undefined, ''],
    ['null', null, ''],
    ['a number', 42, '42'],
    ['script block with its content', 'a<script type="x">alert("<b>")</script>b', 'a b'],
    ['script block across lines, any case', 'a<SCRIPT>\nx\n</ScRiPt>b', 'a b'],
    ['style block', 'a<style>p{color:red}</style>b', 'a b'],
    ['word in angle brackets between two words', 'one <b> two', 'one two'],
    ['text between a lone < and a later >', 'if a < b then c > d', 'if a d'],
    ['four entities, any case', 'a&NBSP;b &Amp; &quot;c&quot; &#39;d&#39;', `a b & "c" 'd'`],
    ['&amp; then quot; becomes a quote', 'say &amp;quot;hi', 'say "hi'],
    ['other entities stay', '&lt;tag&gt; &copy; &#40;', '&lt;tag&gt; &copy; &#40;'],
    ['CR LF and CR to LF, empty lines dropped', 'one\r\n\r\ntwo\rthree\n \n', 'one\ntwo\nthree'],
    ['white space runs inside a line', ' a\t\u00a0 b\u2003c  ', 'a b c'],
    ['NeoForge installer failed', 'NeoForge installer failed.', 'NeoForge setup failed.'],
    ['installer in capitals', 'INSTALLER crashed', 'Setup crashed'],
    ['lower first letter, capitals after', 'iNSTALLER crashed', 'setup crashed'],
    ['plural and installClient untouched', 'installers ran --installClient', 'installers ran --installClient'],
    ['word before an apostrophe', "the installer's log", "the setup's log"],
    ['wizard', 'Wizard step and wizards', 'Setup step and wizards'],
    [
      'technology names',
      'React crashed in WebKitGTK; C++ said webview2 failed',
      'app crashed in app; app said app failed',
    ],
    [
      'technology names only as whole words',
      'reaction in libwebkitgtk and C++20',
      'reaction in libwebkitgtk and C++20',
    ],
  ])('%s', (_name, input, expected) => {
    expect(sanitizeMessage(input)).toBe(expected);
  });

  it('caps at 1,400 UTF-16 units plus "..."', () => {
    expect(sanitizeMessage('x'.repeat(1400))).toHaveLength(1400);
    const long = sanitizeMessage('x'.repeat(1500));
    expect(long).toBe(`${'x'.repeat(1400)}...`);
    expect(sanitizeMessage('\u{1F600}'.repeat(800))).toHaveLength(1403);
  });
});

describe('classifyError with the back end texts', () => {
  const table = loadBackendTable() as Record<string, Record<string, string>>;
  const { results, extraction, failures } = table;
  const serversIo = (phase: string) => fill(failures.serversDatIo, phase, 'Permission denied (os error 13)');

  it.each<[string, string]>([
    [failures.versionUnreadable, 'QX-002'],
    [failures.noArchiveSource, 'QX-002'],
    [failures.selectMinecraftFolder, 'QX-001'],
    [failures.minecraftDirRequired, 'QX-001'],
    [failures.minecraftDirCannotBeCreated, 'QX-001'],
    [VALIDATION_FAILED, 'QX-001'],
    [fill(extraction.wrongPassword, 'The password provided is incorrect'), 'QX-004'],
    [extraction.passwordRequiredForEntries, 'QX-004'],
    [results.passwordRequired, 'QX-004'],
    [fill(failures.zipOpenFailed, 'not a zip file'), 'QX-005'],
    [fill(failures.archiveDamaged, '2', '3'), 'QX-005'],
    // Told by their cause: a full disk, the server list.
    [fill(failures.extractNoSpace, '900', '12'), 'QX-012'],
    [serversIo(failures.serversDatPhaseReplacing), 'QX-007'],
    [serversIo(failures.serversDatPhaseWritingTemporary), 'QX-007'],
    [failures.serversDatInUse, 'QX-007'],
    [failures.neoForgeInstallerFailed, 'QX-006'],
    [results.javaNoInstaller, 'QX-006'],
    [results.noVanillaSnapshot, 'QX-008'],
    [results.unsupportedMode, 'QX-008'],
    [fill(failures.launcherStartFailed, 'No such file or directory (os error 2)'), 'QX-009'],
    [failures.launcherNotAvailable, 'QX-009'],
    ['Access is denied. (os error 5)', 'QX-010'],
    [results.lockPresent, 'QX-099'],
    [failures.pathMissing, 'QX-099'],
    [failures.localArchiveMissing, 'QX-099'],
    ['canceled by user', 'QX-099'],
  ])('%s -> %s', (message, code) => {
    expect(classifyError(message, english).code).toBe(code);
  });

  it('returns the row texts, translated by the function it is given', () => {
    const classified = classifyError(failures.versionUnreadable, english);
    expect(classified).toEqual({
      code: 'QX-002',
      summary: 'One or more links are invalid or not trusted.',
      fixes: [
        'Use a valid https link.',
        'Open the link in a browser to confirm it points to a plain file.',
        'Avoid share pages; use direct archive/version file links.',
      ],
      details: failures.versionUnreadable,
    });
    // The support-code texts have no translations: German shows them in English.
    expect(classifyError(failures.versionUnreadable, german)).toEqual(classified);
  });

  it('an empty or missing message is QX-099 without details', () => {
    for (const message of [undefined, null, '', '  ', '<b></b>']) {
      const classified = classifyError(message, english);
      expect(classified.code).toBe('QX-099');
      expect(classified.fixes).toHaveLength(3);
      expect('details' in classified).toBe(false);
    }
  });

  it('details are the sanitised text, cut at 1,200 characters', () => {
    const classified = classifyError(`<i>${'y'.repeat(1500)}</i>`, english);
    expect(classified.details).toBe(`${'y'.repeat(1200)}...`);
    expect(classifyError('a <b>network</b>\n\n error', english).details).toBe('a network\nerror');
  });

  it('the table is the thirteen codes in order, three fixes each, the fallback last', () => {
    expect(ERROR_CODES.map((row) => row.code)).toEqual([
      'QX-001',
      'QX-002',
      'QX-003',
      'QX-004',
      'QX-005',
      'QX-006',
      'QX-007',
      'QX-008',
      'QX-009',
      'QX-010',
      'QX-011',
      'QX-012',
      'QX-099',
    ]);
    for (const row of ERROR_CODES) {
      expect(row.fixKeys).toHaveLength(3);
      for (const key of [row.summaryKey, ...row.fixKeys]) expect(TRANSLATIONS.en[key]).toBeTruthy();
      for (const pattern of row.patterns) expect(pattern).toBe(pattern.toLowerCase());
    }
    expect(ERROR_CODES.at(-1)?.patterns).toEqual([]);
  });
});

describe('message tests', () => {
  const table = loadBackendTable() as Record<string, Record<string, string>>;
  const wrong = table.extraction.wrongPassword.replace('{}', 'The password provided is incorrect');

  it.each<[string, string | undefined, boolean, boolean, boolean]>([
    // message, password, wrong password, silent
    ['wrong password', wrong, true, true, true],
    ['password required', table.results.passwordRequired, true, false, true],
    ['encrypted entries', table.extraction.passwordRequiredForEntries, true, false, true],
    ['reinstall question', table.results.reinstallConfirmation, false, false, true],
    ['cancelled', table.results.cancelled, false, false, true],
    ['cancelled with one l', 'Canceled by user', false, false, false],
    ['a text naming a password', 'Proxy password rejected', true, false, true],
    ['a plain failure', table.results.lockPresent, false, false, false],
    ['empty', '', false, false, false],
    ['missing', undefined, false, false, false],
  ])('%s', (_name, message, password, wrongPassword, silent) => {
    expect(isPasswordError(message)).toBe(password);
    expect(isWrongPasswordError(message)).toBe(wrongPassword);
    expect(isSilentMessage(message)).toBe(silent);
  });
});
