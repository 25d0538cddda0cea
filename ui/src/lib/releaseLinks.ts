// Checks of the archive and version links the player may enter.
import { DEFAULT_RELEASE_ARCHIVE_URL, DEFAULT_RELEASE_VERSION_URL, LEGACY_SHARE_DOMAIN } from '../config/deployment';

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '::1', '[::1]']);

/** An absolute https link to a host other than this machine's loopback names. */
export function isValidHttpsUrl(text: string | null | undefined): boolean {
  const trimmed = (text ?? '').trim();
  if (!trimmed) return false;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return false;
  }
  if (url.protocol !== 'https:') return false;
  return !LOOPBACK_HOSTS.has(url.hostname.toLowerCase());
}

const LEGACY_MARKERS = [LEGACY_SHARE_DOMAIN.toLowerCase(), 'storage/zorurerir', 'tolvarsmpfiles.zip'];

/** A release link left over from an older release place; the defaults never are. */
export function isLegacyReleaseUrl(text: string | null | undefined): boolean {
  const lowered = (text ?? '').trim().toLowerCase();
  if (lowered === DEFAULT_RELEASE_ARCHIVE_URL.toLowerCase() || lowered === DEFAULT_RELEASE_VERSION_URL.toLowerCase()) {
    return false;
  }
  return LEGACY_MARKERS.some((marker) => marker !== '' && lowered.includes(marker));
}
