// Translation keys of the names the wizard pages show for a launcher kind and a run's intent.
import type { LauncherKind } from '../backend/types';

export type LauncherNameKey =
  | 'launcher_name_prism'
  | 'launcher_name_multimc'
  | 'launcher_name_modrinth'
  | 'launcher_name_other'
  | 'launcher_name_official';

export function launcherNameKey(kind: LauncherKind | string | null | undefined): LauncherNameKey {
  switch (kind) {
    case 'prism':
      return 'launcher_name_prism';
    case 'multimc':
      return 'launcher_name_multimc';
    case 'modrinth':
      return 'launcher_name_modrinth';
    case 'other':
      return 'launcher_name_other';
    default:
      return 'launcher_name_official';
  }
}

export type IntentLabelKey = 'intent_install' | 'intent_upgrade' | 'intent_reinstall';

export function intentLabelKey(intent: string | null | undefined): IntentLabelKey {
  if (intent === 'upgrade') return 'intent_upgrade';
  if (intent === 'reinstall') return 'intent_reinstall';
  return 'intent_install';
}
