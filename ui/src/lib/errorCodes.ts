// Support codes: a failure text is matched against fragments of the texts
// that cause it, and the player gets a code, a one-line meaning and three
// things to try. The first matching row wins, so the order is the meaning.
import type { TranslationKey } from '../i18n/locales/en';
import { knownFailureOf } from './backendFailures';
import { cleanMessage } from './messages';

export interface ErrorCodeEntry {
  code: string;
  summaryKey: TranslationKey;
  fixKeys: readonly [TranslationKey, TranslationKey, TranslationKey];
  patterns: readonly string[];
  // Causes within the code whose fixes differ from the code's own.
  causes?: readonly ErrorCause[];
}

export interface ErrorCause {
  patterns: readonly string[];
  fixKeys: readonly [TranslationKey, TranslationKey, TranslationKey];
}

export interface ClassifiedError {
  code: string;
  summary: string;
  fixes: string[];
  details?: string;
}

export const DETAILS_LIMIT = 1200;

export const ERROR_CODES: readonly ErrorCodeEntry[] = [
  {
    code: 'QX-001',
    summaryKey: 'error_summary_invalid_folder',
    fixKeys: [
      'error_fix_select_runtime_folder',
      'error_fix_try_instance_dot_minecraft',
      'error_fix_check_folder_permissions',
    ],
    patterns: [
      'select the folder that contains minecraft files',
      'minecraft directory is required',
      'minecraft directory cannot be created',
      'validation failed',
    ],
  },
  {
    code: 'QX-002',
    summaryKey: 'error_summary_invalid_url',
    fixKeys: ['error_fix_use_https_url', 'error_fix_open_link_in_browser', 'error_fix_avoid_share_pages'],
    patterns: ['invalid https', 'invalid url', 'must be https', 'version link', 'modpack url', 'check the link'],
  },
  {
    code: 'QX-003',
    summaryKey: 'error_summary_network',
    fixKeys: ['error_fix_check_connection', 'error_fix_try_again_later', 'error_fix_verify_proxy'],
    patterns: [
      'timed out',
      'network',
      'connection',
      'dns',
      'download',
      'http',
      'tls',
      'proxy',
      'unable to connect',
      "couldn't read version file",
    ],
  },
  {
    code: 'QX-004',
    summaryKey: 'error_summary_archive_password',
    fixKeys: [
      'error_fix_enter_correct_password',
      'error_fix_keep_archive_and_retry',
      'error_fix_verify_archive_source',
    ],
    patterns: ['archive password', 'wrong password', 'encrypted', 'decrypt', 'unsupported zip archive'],
  },
  {
    code: 'QX-005',
    summaryKey: 'error_summary_extraction',
    fixKeys: ['error_fix_check_disk_space', 'error_fix_close_minecraft_and_launchers', 'error_fix_retry_setup_action'],
    patterns: [
      'extract',
      'decompress',
      '7-zip',
      'zip archive',
      'failed to write temporary servers.dat',
      'failed replacing servers.dat',
    ],
  },
  {
    code: 'QX-006',
    summaryKey: 'error_summary_forge',
    fixKeys: ['error_fix_check_java_path', 'error_fix_enable_forge_logs', 'error_fix_retry_setup_action'],
    patterns: ['forge', 'java', 'installclient'],
    causes: [
      {
        // The pack has no installer: Java is not the problem.
        patterns: ['no valid neoforge', 'cannot configure neoforge'],
        fixKeys: ['error_fix_verify_archive_source', 'error_fix_retry_setup_action', 'error_fix_enable_forge_logs'],
      },
    ],
  },
  {
    code: 'QX-007',
    summaryKey: 'error_summary_servers_dat',
    fixKeys: [
      'error_fix_close_minecraft_and_launchers',
      'error_fix_check_folder_permissions',
      'error_fix_retry_setup_action',
    ],
    patterns: ['servers.dat', 'multiplayer'],
  },
  {
    code: 'QX-008',
    summaryKey: 'error_summary_mode_switch',
    fixKeys: ['error_fix_run_setup_first', 'error_fix_check_folder_permissions', 'error_fix_retry_setup_action'],
    patterns: ['switch mode', 'snapshot', 'vanilla', 'ziduravadurer', 'mode target'],
  },
  {
    code: 'QX-009',
    summaryKey: 'error_summary_launcher',
    fixKeys: [
      'error_fix_check_launcher_installed',
      'error_fix_try_manual_launcher_open',
      'error_fix_retry_setup_action',
    ],
    patterns: ['launcher', 'appsfolder', 'start-process', 'explorer.exe'],
  },
  {
    code: 'QX-010',
    summaryKey: 'error_summary_permissions',
    fixKeys: [
      'error_fix_check_folder_permissions',
      'error_fix_close_minecraft_and_launchers',
      'error_fix_try_different_instance_folder',
    ],
    patterns: ['permission', 'access denied', 'readonly', 'read-only', 'denied'],
  },
  {
    code: 'QX-011',
    summaryKey: 'error_summary_background_updates',
    fixKeys: ['error_fix_enable_notifications_setting', 'error_fix_retry_setup_action', 'error_fix_check_connection'],
    patterns: ['daily update', 'scheduler', 'systemd', 'launchagent', 'schtasks'],
  },
  {
    code: 'QX-012',
    summaryKey: 'error_summary_disk_space',
    fixKeys: ['error_fix_check_disk_space', 'error_fix_try_different_instance_folder', 'error_fix_retry_setup_action'],
    patterns: ['not enough free disk space', 'no space left', 'disk full', 'enospc', 'not enough space on the disk'],
  },
  {
    code: 'QX-099',
    summaryKey: 'error_summary_generic',
    fixKeys: ['error_fix_retry_setup_action', 'error_fix_check_connection', 'error_fix_check_folder_permissions'],
    patterns: [],
  },
];

const FALLBACK = ERROR_CODES[ERROR_CODES.length - 1];
const DISK_SPACE = ERROR_CODES.find((row) => row.code === 'QX-012')!;
// A full disk is told first, whatever step it stopped: "extract" or
// "download" in the same text says where, not why.
const MATCH_ORDER = [DISK_SPACE, ...ERROR_CODES.slice(0, -1).filter((row) => row !== DISK_SPACE)];

/**
 * The support code of a failure text: a back-end text known by its wording
 * gets its own cause and fix first; any other text is matched by fragments.
 * The whole text is classified, before it is cut for display.
 */
export function classifyError(message: unknown, translate: (key: TranslationKey) => string): ClassifiedError {
  const text = cleanMessage(message || '').trim();
  const lower = text.toLowerCase();
  const details = text.length > DETAILS_LIMIT ? `${text.slice(0, DETAILS_LIMIT)}...` : text;
  // Known by the back end's own words, before the sanitiser rewords any
  // ("installer" becomes "setup").
  const known = knownFailureOf(typeof message === 'string' ? message : '') ?? knownFailureOf(text);
  const entry =
    ERROR_CODES.find((row) => row.code === known?.code) ??
    MATCH_ORDER.find((row) => row.patterns.some((pattern) => lower.includes(pattern))) ??
    FALLBACK;
  const cause = entry.causes?.find((row) => row.patterns.some((pattern) => lower.includes(pattern)));
  const fixKeys = known
    ? [known.fixKey, ...(known.moreFixKeys ?? entry.fixKeys.filter((key) => key !== known.fixKey).slice(0, 2))]
    : (cause ?? entry).fixKeys;
  const classified: ClassifiedError = {
    code: entry.code,
    summary: translate(known ? known.causeKey : entry.summaryKey),
    fixes: fixKeys.map((key) => translate(key)),
  };
  if (details) classified.details = details;
  return classified;
}
