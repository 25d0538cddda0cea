// The operating system the window runs on, from the web view's user agent.
export type Platform = 'windows' | 'macos' | 'linux' | 'unknown';

export function detectPlatform(): Platform {
  if (typeof navigator === 'undefined' || !navigator) return 'unknown';
  const agent = (navigator.userAgent ?? '').toLowerCase();
  if (agent.includes('windows')) return 'windows';
  if (agent.includes('mac os') || agent.includes('macintosh')) return 'macos';
  if (agent.includes('linux')) return 'linux';
  return 'unknown';
}

export function isWindowsPlatform(): boolean {
  return detectPlatform() === 'windows';
}
