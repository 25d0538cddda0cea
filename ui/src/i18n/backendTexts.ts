// Step names and status texts the back end sends, mapped to the keys that
// show them translated. The texts come from the shared table the back end's
// own tests hold it to, so a reworded text fails the build here.
import table from '../../../shared-texts/backend-texts.json';
import type { TranslationKey } from './locales/en';

const [
  versionCheck,
  downloadArchive,
  extractArchive,
  backupExisting,
  copyNewFiles,
  configureLauncher,
  overwriteOptions,
  writeVersion,
  cleanup,
] = table.installSteps;
const [confirmUninstall, backupFolders, removeFolders, removeVersionFiles] = table.uninstallSteps;
const status = table.statusTexts;
const download = table.downloadStatus;

/** The step that asks for the archive password when it stops. */
export const EXTRACT_STEP_NAME: string = extractArchive;

export const BACKEND_TEXT_KEYS: ReadonlyMap<string, TranslationKey> = new Map<string, TranslationKey>([
  [versionCheck, 'step_name_version_check'],
  [status.versionChecked, 'status_version_checked'],
  [downloadArchive, 'step_name_download_archive'],
  [download.downloading, 'status_downloading_archive'],
  [download.reconnecting, 'install_state_retrying'],
  [download.resuming, 'install_state_resumed'],
  [download.complete, 'status_download_complete'],
  [extractArchive, 'step_name_extract_archive'],
  [status.extracting, 'status_extracting_archive'],
  [status.extractionComplete, 'status_extraction_complete'],
  [backupExisting, 'step_name_backup_existing_folders'],
  [status.backingUp, 'status_backing_up_existing'],
  [status.backupComplete, 'status_backup_complete'],
  [copyNewFiles, 'step_name_copy_new_files'],
  [status.copying, 'status_copying_files'],
  [status.copyComplete, 'status_copy_complete'],
  // Step 6's old name and its Forge status texts: older back ends sent them.
  ['Install Forge', 'step_name_install_forge'],
  ['Preparing Forge setup...', 'status_preparing_forge'],
  ['Installing Forge...', 'status_installing_forge'],
  ['Forge installed.', 'status_forge_installed'],
  [configureLauncher, 'step_name_install_forge'],
  [status.configuringLauncher, 'status_configuring_launcher'],
  [status.installingNeoForge, 'status_installing_neoforge'],
  [status.launcherConfigured, 'status_launcher_configured'],
  [overwriteOptions, 'step_name_overwrite_options'],
  [status.optionsUpdated, 'status_options_updated'],
  [writeVersion, 'step_name_write_installed_version'],
  [status.versionWritten, 'status_version_written'],
  [cleanup, 'step_name_cleanup'],
  [status.cleanupComplete, 'status_cleanup_complete'],
  [table.doneTexts.install, 'status_installation_complete'],
  [table.doneTexts.uninstall, 'status_uninstall_complete'],
  [confirmUninstall, 'step_name_confirm_uninstall'],
  [backupFolders, 'step_name_backup_folders'],
  [removeFolders, 'step_name_remove_folders'],
  [removeVersionFiles, 'step_name_remove_version_files'],
]);

/** The translation of a back-end text the table knows, compared whole; any other text unchanged. */
export function translateBackendText<T extends string | null | undefined>(
  text: T,
  translate: (key: TranslationKey) => string,
): T | string {
  if (typeof text !== 'string') return text;
  const key = BACKEND_TEXT_KEYS.get(text);
  return key ? translate(key) : text;
}
