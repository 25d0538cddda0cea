// Which keys the other languages translate. The support-code texts, the
// promotion card, the memory texts and a few others stay English everywhere.
import type { TranslationKey } from './en';

type EnglishFamilies =
  | `error_${string}`
  | `harrow_${string}`
  | `settings_daily_updates${string}`
  | `options_ram_${string}`
  | `mode_switch_${string}`
  | `server_sync_${string}`;

type EnglishSingles =
  | 'window_minimize'
  | 'window_maximize'
  | 'window_close'
  | 'wizard_steps_label'
  | 'welcome_subtitle'
  | 'welcome_banner_title'
  | 'welcome_banner_desc'
  | 'welcome_command_hint'
  | 'welcome_command_action'
  | 'welcome_back_to_vanilla'
  | 'welcome_back_to_ziduravadurer'
  | 'path_launcher_label'
  | 'path_change_launcher'
  | 'path_automatic_target'
  | 'path_manual_advanced'
  | 'path_select_minecraft_files'
  | 'path_errors_title'
  | 'review_launcher'
  | 'review_memory'
  | 'review_validation_blocked'
  | 'review_error_toast_hint'
  | 'install_current_step_title'
  | 'install_details_title'
  | 'install_elapsed'
  | 'install_eta'
  | 'install_step_counter'
  | 'status_configuring_launcher'
  | 'status_installing_neoforge'
  | 'status_launcher_configured'
  | 'password_modal_wrong_title'
  | 'password_modal_wrong_desc'
  | 'password_modal_reuse_title'
  | 'password_modal_reuse_message'
  | 'password_modal_waiting'
  | 'step_state_paused'
  | 'launcher_name_modrinth'
  | 'launcher_name_other'
  | 'launcher_select_title'
  | 'launcher_select_desc';

export type EnglishOnlyKey = Extract<TranslationKey, EnglishFamilies> | EnglishSingles;
/** Exactly the keys a translation must give: the compiler refuses one missing or extra. */
export type Overrides = Record<Exclude<TranslationKey, EnglishOnlyKey>, string>;
