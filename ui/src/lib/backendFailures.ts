// The back end's own failure texts, known by their whole wording: each names
// its cause, so it gets a support code, a one-line cause and a fix of its
// own, in the player's language. The texts come from the shared table the
// back end's tests hold it to; "{}" and "{name}" stand for what the back end
// fills in (a path, an amount, an error).
import table from '../../../shared-texts/backend-texts.json';
import type { TranslationKey } from '../i18n/locales/en';

export interface KnownFailure {
  /** Where the text sits in the shared table, as "section.key". */
  id: string;
  template: string;
  code: string;
  causeKey: TranslationKey;
  fixKey: TranslationKey;
  /** The fixes after the first, where the code's own ones do not fit this cause. */
  moreFixKeys?: readonly TranslationKey[];
}

const known = (
  id: string,
  template: string,
  code: string,
  causeKey: TranslationKey,
  fixKey: TranslationKey,
  moreFixKeys?: readonly TranslationKey[],
): KnownFailure =>
  moreFixKeys ? { id, template, code, causeKey, fixKey, moreFixKeys } : { id, template, code, causeKey, fixKey };

const { failures, results } = table;

// First match wins: a text that quotes another (a wrapped error) is told by the
// outer one, except the reader's refusals of an odd file, which say why
// whatever operation met them.
export const KNOWN_FAILURES: readonly KnownFailure[] = [
  known(
    'failures.fileNotRegular',
    failures.fileNotRegular,
    'QX-010',
    'failure_not_regular_file',
    'failure_odd_file_fix',
  ),
  known('failures.fileTooLarge', failures.fileTooLarge, 'QX-010', 'failure_file_too_large', 'failure_odd_file_fix'),
  known('failures.jsonTooLarge', failures.jsonTooLarge, 'QX-010', 'failure_file_too_large', 'failure_odd_file_fix'),
  known('failures.jsonTooDeep', failures.jsonTooDeep, 'QX-010', 'failure_json_too_deep', 'failure_odd_file_fix'),
  known(
    'failures.launcherReadFailed',
    failures.launcherReadFailed,
    'QX-009',
    'failure_launcher_read',
    'failure_launcher_read_fix',
  ),
  known('failures.copyNoSpace', failures.copyNoSpace, 'QX-012', 'failure_no_space_copy', 'failure_no_space_fix'),
  // Quoted inside a copy or snapshot failure: the full disk is the cause.
  known('failures.noSpaceToWrite', failures.noSpaceToWrite, 'QX-012', 'failure_no_space_write', 'failure_no_space_fix'),
  known(
    'failures.entryNotFolder',
    failures.entryNotFolder,
    'QX-001',
    'failure_entry_not_folder',
    'failure_entry_kind_fix',
  ),
  known('failures.entryNotFile', failures.entryNotFile, 'QX-001', 'failure_entry_not_file', 'failure_entry_kind_fix'),
  known(
    'failures.extractNoSpace',
    failures.extractNoSpace,
    'QX-012',
    'failure_no_space_extract',
    'failure_no_space_fix',
  ),
  known(
    'failures.downloadNoSpaceIn',
    failures.downloadNoSpaceIn,
    'QX-012',
    'failure_no_space_download',
    'failure_no_space_fix',
  ),
  known(
    'failures.downloadInsecureRedirect',
    failures.downloadInsecureRedirect,
    'QX-002',
    'failure_insecure_redirect',
    'failure_insecure_redirect_fix',
  ),
  known(
    'failures.downloadBodyTooLong',
    failures.downloadBodyTooLong,
    'QX-003',
    'failure_source_too_long',
    'failure_source_fix',
  ),
  known(
    'failures.downloadInflatesWithoutBound',
    failures.downloadInflatesWithoutBound,
    'QX-003',
    'failure_source_inflates',
    'failure_source_fix',
  ),
  known(
    'failures.noModpackFolders',
    failures.noModpackFolders,
    'QX-005',
    'failure_no_modpack_folders',
    'failure_no_modpack_folders_fix',
  ),
  known(
    'failures.downloadNoSpace',
    failures.downloadNoSpace,
    'QX-012',
    'failure_no_space_download',
    'failure_no_space_fix',
  ),
  known(
    'failures.archiveDamaged',
    failures.archiveDamaged,
    'QX-005',
    'failure_archive_damaged',
    'failure_archive_damaged_fix',
  ),
  known(
    'failures.archiveNotZip',
    failures.archiveNotZip,
    'QX-005',
    'failure_archive_not_zip',
    'failure_archive_not_zip_fix',
    ['error_fix_verify_archive_source', 'error_fix_retry_setup_action'],
  ),
  known(
    'failures.zipOpenFailed',
    failures.zipOpenFailed,
    'QX-005',
    'failure_archive_unreadable',
    'failure_archive_unreadable_fix',
    ['error_fix_verify_archive_source', 'error_fix_retry_setup_action'],
  ),
  // The installer ran, so Java was there: its own failure, not a Java path.
  known(
    'failures.neoForgeInstallerFailed',
    failures.neoForgeInstallerFailed,
    'QX-006',
    'failure_neoforge_failed',
    'failure_neoforge_failed_fix',
    ['error_fix_check_connection', 'error_fix_retry_setup_action'],
  ),
  known(
    'failures.serversDatInUse',
    failures.serversDatInUse,
    'QX-007',
    'failure_servers_dat_in_use',
    'failure_servers_dat_in_use_fix',
  ),
  known(
    'failures.serversDatIo',
    failures.serversDatIo,
    'QX-007',
    'failure_servers_dat_write',
    'failure_servers_dat_write_fix',
  ),
  known('failures.pathHasNul', failures.pathHasNul, 'QX-001', 'failure_path_has_nul', 'failure_path_has_nul_fix'),
  known(
    'failures.minecraftDirNotAbsolute',
    failures.minecraftDirNotAbsolute,
    'QX-001',
    'failure_path_not_absolute',
    'failure_path_not_absolute_fix',
  ),
  known(
    'failures.minecraftDirUnusable',
    failures.minecraftDirUnusable,
    'QX-001',
    'failure_folder_unusable',
    'failure_folder_unusable_fix',
  ),
  known(
    'failures.minecraftDirCreateFailed',
    failures.minecraftDirCreateFailed,
    'QX-001',
    'failure_folder_create',
    'failure_folder_unusable_fix',
  ),
  known(
    'failures.minecraftDirNotWritable',
    failures.minecraftDirNotWritable,
    'QX-010',
    'failure_folder_not_writable',
    'failure_folder_not_writable_fix',
    ['error_fix_check_folder_permissions', 'error_fix_try_different_instance_folder'],
  ),
  known(
    'failures.lockFileFailed',
    failures.lockFileFailed,
    'QX-010',
    'failure_folder_not_writable',
    'failure_folder_not_writable_fix',
    ['error_fix_check_folder_permissions', 'error_fix_try_different_instance_folder'],
  ),
  known(
    'failures.settingsTooLarge',
    failures.settingsTooLarge,
    'QX-099',
    'failure_settings_too_large',
    'failure_settings_too_large_fix',
    ['failure_settings_lists_fix'],
  ),
  known(
    'results.operationRunning',
    results.operationRunning,
    'QX-099',
    'failure_another_run',
    'failure_another_run_fix',
  ),
  known('results.lockPresent', results.lockPresent, 'QX-099', 'failure_another_run', 'failure_another_run_fix'),
];

const escape = (text: string) => text.replace(/[.*+?^$()|[\]\\]/g, '\\$&');

/** A template as a pattern: the filled-in parts match anything, the words must be whole. */
function patternOf(template: string): RegExp {
  const parts = template.split(/\{[a-z]*\}/i).map(escape);
  return new RegExp(parts.join('[\\s\\S]*?'), 'i');
}

const PATTERNS = KNOWN_FAILURES.map((failure) => [failure, patternOf(failure.template)] as const);

/** The known failure a back-end text states, or none. */
export function knownFailureOf(text: string): KnownFailure | null {
  for (const [failure, pattern] of PATTERNS) if (pattern.test(text)) return failure;
  return null;
}
