// The back end's failure texts, read from the shared table: each one gets its
// support code, and each one known by its wording its cause and fix in all
// six languages.
import { describe, expect, it } from 'vitest';
import { TRANSLATIONS } from '../src/i18n';
import { KNOWN_FAILURES } from '../src/lib/backendFailures';
import { classifyError } from '../src/lib/errorCodes';
import { cleanMessage } from '../src/lib/messages';
import { loadBackendTable } from './backendTexts';

const table = loadBackendTable() as Record<string, Record<string, unknown>>;
const english = TRANSLATIONS.en as Record<string, string>;
const translate = (key: string) => english[key] ?? key;

const textAt = (id: string) => {
  const [section, key] = id.split('.');
  return table[section]?.[key];
};
/** A text as the back end sends it: every placeholder filled in. */
const filled = (template: string) => template.replace(/\{[a-z]*\}/gi, (_, at: number) => `/games/mc/part-${at}`);

// Texts of the table that the fragments of the code table classify, with the code each gets.
const BY_FRAGMENT: Record<string, string> = {
  'failures.versionUnreadable': 'QX-002',
  'failures.noArchiveSource': 'QX-002',
  'failures.selectMinecraftFolder': 'QX-001',
  'failures.minecraftDirRequired': 'QX-001',
  'failures.minecraftDirCannotBeCreated': 'QX-001',
  'failures.localArchiveMissing': 'QX-099',
  'failures.pathMissing': 'QX-099',
  'failures.launcherStartFailed': 'QX-009',
  'failures.launcherNotAvailable': 'QX-009',
};
// Not failures of their own: the words the servers.dat text is built from.
const PARTS = new Set(['failures.serversDatPhaseWritingTemporary', 'failures.serversDatPhaseReplacing']);

describe('back-end failure texts known by their wording', () => {
  it.each(KNOWN_FAILURES.map((failure) => [failure.id, failure] as const))('%s', (id, failure) => {
    expect(textAt(id), 'the text is in the shared table as the interface holds it').toBe(failure.template);
    const sent = filled(failure.template);
    const classified = classifyError(sent, translate);
    expect(classified.code).toBe(failure.code);
    expect(classified.summary).toBe(english[failure.causeKey]);
    expect(classified.fixes[0]).toBe(english[failure.fixKey]);
    expect(classified.fixes).toHaveLength(failure.moreFixKeys ? failure.moreFixKeys.length + 1 : 3);
    expect(classified.details).toBe(cleanMessage(sent));
    // Cause and fix in every language: the five others in their own words.
    for (const [language, table] of Object.entries(TRANSLATIONS) as [string, Record<string, string>][]) {
      for (const key of [failure.causeKey, failure.fixKey, ...(failure.moreFixKeys ?? [])]) {
        if (key.startsWith('error_fix_')) continue; // the support codes' own fixes are English only
        expect(table[key], `${language} ${key}`).toBeTruthy();
        if (language !== 'en') expect(table[key], `${language} ${key}`).not.toBe(english[key]);
      }
    }
  });

  it.each(Object.entries(BY_FRAGMENT))('%s gets %s from its fragments', (id, code) => {
    const text = textAt(id);
    expect(typeof text).toBe('string');
    expect(classifyError(filled(text as string), translate).code).toBe(code);
  });

  const covered = new Set([...KNOWN_FAILURES.map((failure) => failure.id), ...Object.keys(BY_FRAGMENT), ...PARTS]);
  const uncovered = Object.keys(table.failures)
    .map((key) => `failures.${key}`)
    .filter((id) => !covered.has(id));
  // A text another change added to the table shows here until it has its support code.
  for (const id of uncovered) it.todo(`${id} has a support code of its own`);
});

describe('fixes that fit the cause', () => {
  const { failures } = table as Record<string, Record<string, string>>;
  it.each([
    ['a local archive named .rar', failures.archiveNotZip, 'QX-005', /disk space/i],
    [
      'an archive that is no zip',
      `Extraction failed. ${failures.zipOpenFailed.replace('{}', 'End of central directory record not found')}`,
      'QX-005',
      /disk space/i,
    ],
    ['a NeoForge installer that ran and failed', failures.neoForgeInstallerFailed, 'QX-006', /java/i],
    [
      'a read-only game folder',
      failures.lockFileFailed
        .replace('{}', '/games/mc/ziduravadurer_install.lock')
        .replace('{}', 'Read-only file system (os error 30)'),
      'QX-010',
      /servers\.dat|launcher/i,
    ],
  ])('%s: %s gets %s and no fix that does not fit', (_what, text, code, unfit) => {
    const classified = classifyError(text, translate);
    expect(classified.code).toBe(code);
    expect(classified.summary).not.toBe(english.error_summary_generic);
    for (const fix of classified.fixes) expect(fix).not.toMatch(unfit);
  });
});

describe('classified by cause', () => {
  const servers = table.failures.serversDatIo as string;
  it.each([
    ['writing temporary', 'QX-007'],
    ['replacing', 'QX-007'],
  ])('the servers.dat failure while %s is a servers.dat failure, %s, before any extraction', (phase, code) => {
    const text = servers.replace('{phase}', phase).replace('{err}', 'Is a directory');
    const classified = classifyError(text, translate);
    expect(classified.code).toBe(code);
    expect(classified.fixes.join(' ')).not.toMatch(/disk space/);
  });

  it('a failure whose words come after the 1,400th character keeps its code', () => {
    const text = `Failed to copy ${'mods/very-long-name/'.repeat(90)}: No space left on device`;
    expect(text.length).toBeGreaterThan(1500);
    const classified = classifyError(text, translate);
    expect(classified.code).toBe('QX-012');
    expect(classified.details).toHaveLength(1203);
  });

  it('a known text wrapped by the step that met it is still told by its cause', () => {
    const wrapped = `Failed to download archive: ${table.failures.downloadNoSpace as string}`;
    expect(classifyError(wrapped, translate)).toMatchObject({
      code: 'QX-012',
      summary: english.failure_no_space_download,
    });
  });
});
