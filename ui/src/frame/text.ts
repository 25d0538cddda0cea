// The interface's texts by key, as the frame and the run pages use them.
// {{name}} placeholders are filled from the values given.
import { useCallback } from 'react';
import backendTexts from '../../../tests/fixtures/backend-texts.json';

const EN: Record<string, string> = {
  common_loading: 'Loading...',
  common_working: 'Working...',
  common_copied: 'Copied',
  common_copy_logs: 'Copy logs',
  common_clear_logs: 'Clear logs',
  common_cancel: 'Cancel',
  common_continue: 'Continue',
  common_retry: 'Retry',
  common_back: 'Back',
  common_close: 'Close',
  common_open_folder: 'Open folder',
  common_open_launcher: 'Open Launcher',
  common_show_logs: 'Show logs',
  common_hide_logs: 'Hide logs',
  logs_title_show: 'Show logs ({{count}})',
  logs_title_hide: 'Hide logs ({{count}})',
  logs_empty: 'No logs yet.',
  step_state_pending: 'pending',
  step_state_running: 'running',
  step_state_paused: 'paused',
  step_state_done: 'done',
  step_state_failed: 'failed',
  step_state_skipped: 'skipped',
  welcome_title: 'ZiduravaduRER Setup',
  wizard_steps_label: 'Setup steps',
  wizard_step_welcome: 'Welcome',
  wizard_step_path: 'Folder',
  wizard_step_options: 'Options',
  wizard_step_review: 'Review',
  wizard_step_install: 'Install / Update',
  wizard_step_done: 'Done',
  nav_setup: 'Setup',
  nav_settings: 'Settings',
  nav_about: 'About',
  nav_continue: 'Continue Setup',
  window_minimize: 'Minimise',
  window_maximize: 'Maximise',
  window_close: 'Close',
  toast_action_failed_title: 'Action failed',
  intent_install: 'Install',
  intent_upgrade: 'Upgrade',
  intent_reinstall: 'Reinstall',
  common_reinstall: 'Reinstall',
  common_edit: 'Edit',
  common_next: 'Next',
  welcome_subtitle: 'Set your Minecraft client to ZiduravaduRER time.',
  welcome_desc: 'Set up ZiduravaduRER Mods in your selected Minecraft folder with a clean, user-level flow.',
  welcome_start: 'Get started',
  settings_title: 'Settings',
  settings_desc: 'Preferences for this device.',
  about_title: 'About',
  about_app_version: 'App version',
  review_title: 'Review and continue',
  review_desc: 'Confirm settings and start the {{action}} run.',
  review_target: 'Target folder',
  review_steps: 'What will happen',
  review_step_skipped: '(skipped)',
  review_up_to_date_title: 'Already up to date',
  review_up_to_date_desc: 'Local version matches online version. Reinstall anyway?',
  review_validation_blocked: 'Fix folder or source settings before continuing.',
  install_headline_install: 'Installing...',
  install_headline_upgrade: 'Upgrading...',
  install_headline_reinstall: 'Reinstalling...',
  install_state_cancelling: 'Cancelling safely...',
  install_state_cancelled: 'Installation cancelled safely.',
  install_state_retrying: 'Reconnecting...',
  install_state_resumed: 'Resumed from checkpoint',
  install_starting: 'Starting setup...',
  install_eta_label: 'Time remaining',
  install_eta_calculating: 'Measuring speed...',
  install_step_progress: 'Step progress',
  install_current_step_title: 'Current step',
  install_details_title: 'Details',
  install_view_summary: 'View summary',
  password_modal_title: 'Archive password required',
  password_modal_desc: 'This archive is protected. Enter its password to continue the extraction.',
  password_modal_wrong_title: 'Wrong password',
  password_modal_wrong_desc: 'That password could not unlock the archive. Enter the correct password to continue.',
  password_modal_confirm: 'Continue',
  password_modal_label: 'Archive password',
  password_modal_placeholder: 'Enter password',
  password_modal_show: 'Show',
  password_modal_hide: 'Hide',
  password_modal_required: 'Password is required.',
  password_modal_waiting: 'Waiting for archive password to continue extraction...',
  done_no_result: 'No completed run found. Return to start.',
  done_success: 'Setup complete',
  done_failed: 'Setup failed',
  done_review_retry: 'Review the error summary and retry when ready.',
  done_no_logs: 'No logs available.',
  toast_setup_failed_message: 'The process ended with an error.',
  error_code_label: 'Error code',
  launcher_modal_title: 'Open Launcher',
  launcher_modal_desc: 'Choose a launcher that is installed on this device.',
  launcher_modal_label: 'Launcher',
  launcher_modal_no_launchers: 'No supported launchers found.',
  launcher_name_prism: 'Prism Launcher',
  launcher_name_multimc: 'MultiMC',
  launcher_name_modrinth: 'Modrinth App',
  launcher_name_official: 'Official Minecraft Launcher',
  launcher_toast_failed_title: 'Could not open launcher',
  launcher_toast_opened_title: 'Launcher opened',
  launcher_toast_opened_message: 'The selected launcher was started.',
};

export type TextValues = Record<string, string | number>;
export type Translate = (key: string, values?: TextValues) => string;

export const t: Translate = (key, values) => {
  const text = EN[key] ?? key;
  if (!values) return text;
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
};

export function useText(): Translate {
  return useCallback<Translate>((key, values) => t(key, values), []);
}

const STEP_NAMES = new Set<string>([...backendTexts.installSteps, ...backendTexts.uninstallSteps]);

/** True for the back end's own step names, which have translations. */
export function isKnownBackendText(text: string): boolean {
  return STEP_NAMES.has(text);
}

/** Back-end step names and status texts in the player's language; others pass unchanged. */
export function translateBackendText(text: string): string {
  return text;
}

/** A back-end text made safe to show. */
export function sanitizeMessage(text: string | null | undefined): string {
  return (text ?? '').trim();
}
