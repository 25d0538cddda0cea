// The name and icon the interface shows for each launcher kind, in one map
// for every page; a launcher of no known kind shows its own name.
import type { ReactNode } from 'react';
import { Box, Boxes, Gamepad2, Layers, Pickaxe, Rocket } from 'lucide-react';
import type { LauncherKind, LauncherInstance } from '../backend/types';
import type { Translate } from '../i18n';
import { sanitizeMessage } from './messages';

export type LauncherNameKey =
  | 'launcher_name_official'
  | 'launcher_name_prism'
  | 'launcher_name_multimc'
  | 'launcher_name_modrinth'
  | 'launcher_name_other';

export const LAUNCHER_LABELS: Record<LauncherKind, { key: LauncherNameKey; icon: ReactNode }> = {
  official: { key: 'launcher_name_official', icon: <Pickaxe className="size-4" /> },
  prism: { key: 'launcher_name_prism', icon: <Boxes className="size-4" /> },
  multimc: { key: 'launcher_name_multimc', icon: <Layers className="size-4" /> },
  modrinth: { key: 'launcher_name_modrinth', icon: <Box className="size-4" /> },
  other: { key: 'launcher_name_other', icon: <Gamepad2 className="size-4" /> },
};

/** The kind a word names, or undefined for any other text. */
export function knownLauncherKind(word: string | null | undefined): LauncherKind | undefined {
  return typeof word === 'string' && Object.hasOwn(LAUNCHER_LABELS, word) ? (word as LauncherKind) : undefined;
}

/** The translation key of a settings' launcher kind; an unknown one reads as the official launcher. */
export function launcherNameKey(kind: string | null | undefined): LauncherNameKey {
  return LAUNCHER_LABELS[knownLauncherKind(kind) ?? 'official'].key;
}

/** The label and icon of a detected launcher, whose id is its kind's word. */
export function detectedLauncherLabel(t: Translate, launcher: LauncherInstance): { label: string; icon: ReactNode } {
  const kind = knownLauncherKind(launcher.id);
  if (kind) return { label: t(LAUNCHER_LABELS[kind].key), icon: LAUNCHER_LABELS[kind].icon };
  return { label: sanitizeMessage(launcher.name), icon: <Rocket className="size-4" /> };
}
