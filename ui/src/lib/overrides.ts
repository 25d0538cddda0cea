// The choices of this session that differ from the saved settings and change
// where the run takes its archive from or how it extracts it.
import type { InstallerSettings } from '../backend/types';
import { DEFAULT_RELEASE_ARCHIVE_URL } from '../config/deployment';

export type OverrideKind = 'modpackUrl' | 'localArchivePath' | 'prefer7z' | 'showForgeInstallerLogs';

export interface Override {
  kind: OverrideKind;
  value: string | boolean;
}

type OverrideFields = Pick<
  InstallerSettings,
  'modpackUrl' | 'localArchivePath' | 'prefer7z' | 'showForgeInstallerLogs' | 'archiveChannel'
>;

/** Overrides in display order; without saved settings there is nothing to compare with. */
export function collectOverrides(
  current: OverrideFields | null | undefined,
  saved: OverrideFields | null | undefined,
): Override[] {
  if (!current || !saved) return [];
  const list: Override[] = [];
  const url = (current.modpackUrl ?? '').trim();
  const isReleaseDefault =
    current.archiveChannel === 'release' && url.toLowerCase() === DEFAULT_RELEASE_ARCHIVE_URL.toLowerCase();
  if (url && !isReleaseDefault && url !== (saved.modpackUrl ?? '').trim()) {
    list.push({ kind: 'modpackUrl', value: url });
  }
  const local = (current.localArchivePath ?? '').trim();
  if (local) list.push({ kind: 'localArchivePath', value: local });
  if (current.prefer7z !== saved.prefer7z) list.push({ kind: 'prefer7z', value: current.prefer7z });
  if (current.showForgeInstallerLogs !== saved.showForgeInstallerLogs) {
    list.push({ kind: 'showForgeInstallerLogs', value: current.showForgeInstallerLogs });
  }
  return list;
}
