// Every back-end text passes through sanitizeMessage before it is shown: the
// view renders text, and this keeps markup, stray whitespace, our own
// technology names and runaway lengths out of the window.

export const MESSAGE_LIMIT = 1400;

const SCRIPT_BLOCK = /<script[^>]*>[\s\S]*?<\/script>/gi;
const STYLE_BLOCK = /<style[^>]*>[\s\S]*?<\/style>/gi;
const TAG = /<\/?[^>]+>/g;
const ENTITIES: ReadonlyArray<[RegExp, string]> = [
  [/&nbsp;/gi, ' '],
  [/&amp;/gi, '&'],
  [/&quot;/gi, '"'],
  [/&#39;/gi, "'"],
];
// Words of the product's past that players should read as "setup".
const RENAMED_WORDS = [/\binstaller\b/gi, /\bwizard\b/gi];
// The window's toolkit, the view library, another common web view and the
// back end's language: none of them means anything to a player.
const TECHNOLOGY_NAMES = [
  /(?<![A-Za-z0-9_])WebKitGTK(?![A-Za-z0-9_])/gi,
  /\bReact\b/gi,
  /\bWebView2\b/gi,
  /(?<![A-Za-z0-9_])C\+\+(?![A-Za-z0-9_+])/gi,
];

/** Every step of sanitizeMessage but the length cap: what a text is classified on. */
export function cleanMessage(value: unknown): string {
  let text = value == null ? '' : String(value);
  text = text.replace(SCRIPT_BLOCK, ' ').replace(STYLE_BLOCK, ' ');
  text = text.replace(TAG, ' ');
  for (const [entity, replacement] of ENTITIES) text = text.replace(entity, replacement);
  text = text
    .replace(/\r\n/g, '\n')
    .replace(/\r/g, '\n')
    .split('\n')
    .map((line) => line.replace(/\s+/g, ' ').trim())
    .filter((line) => line !== '')
    .join('\n');
  for (const word of RENAMED_WORDS) {
    text = text.replace(word, (match) => (match[0] === match[0].toUpperCase() ? 'Setup' : 'setup'));
  }
  for (const name of TECHNOLOGY_NAMES) text = text.replace(name, 'app');
  return text;
}

export function sanitizeMessage(value: unknown): string {
  const text = cleanMessage(value);
  return text.length > MESSAGE_LIMIT ? `${text.slice(0, MESSAGE_LIMIT)}...` : text;
}

function lowered(message: unknown): string {
  return message == null ? '' : String(message).toLowerCase();
}

/** The archive needs a password, or the one given did not work: the install page asks for it. */
export function isPasswordError(message: unknown): boolean {
  const lower = lowered(message);
  return ['archive password is invalid', 'archive password required', 'password', 'encrypted'].some((part) =>
    lower.includes(part),
  );
}

export function isWrongPasswordError(message: unknown): boolean {
  const lower = lowered(message);
  return lower.includes('archive password is invalid') || lower.includes('wrong password');
}

/** Failures the interface answers another way than with a toast. */
export function isSilentMessage(message: unknown): boolean {
  if (isPasswordError(message)) return true;
  const lower = lowered(message);
  return ['local version matches online version', 'reinstall anyway', 'cancelled by user'].some((part) =>
    lower.includes(part),
  );
}
