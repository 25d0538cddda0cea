// The one entry to the shell: the transport is picked once, at first use, and
// nothing else in the interface knows which one it is on.
import { createHttpTransport, httpToken } from './http';
import { createMockTransport, type MockTransport } from './mock';
import { createNativeTransport, nativeAvailable } from './native';
import type { Transport, Unlisten, EventHandler } from './types';

export type { Transport, TransportKind, Unlisten, EventHandler } from './types';

let current: Transport | null = null;

// Read the test shell's token from the opening URL now, before the router
// can redirect it away; from then on the tab keeps it.
if (typeof window !== 'undefined') httpToken(window);

function pickTransport(): Transport {
  if (typeof window !== 'undefined') {
    if (nativeAvailable(window)) return createNativeTransport(window);
    const token = httpToken(window);
    if (token) return createHttpTransport(token, window);
  }
  // No shell at all (a bare browser or a test without its own transport).
  return createMockTransport();
}

export function transport(): Transport {
  if (!current) current = pickTransport();
  return current;
}

/** For tests: put a transport in place (or null to pick again). */
export function setTransport(next: Transport | null): void {
  current = next;
}

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return transport().invoke<T>(cmd, args);
}

export function listen(event: string, handler: EventHandler): Promise<Unlisten> {
  return transport().listen(event, handler);
}

/** True when the native window draws no system frame: the page draws the title bar. */
export function isUndecorated(): boolean {
  return transport().undecorated;
}

/** The shell's own window and app commands the interface uses. */
export const shellWindow = {
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized', { label: 'main' }),
  toggleMaximize: () => invoke<null>('plugin:window|toggle_maximize', { label: 'main' }),
  internalToggleMaximize: () => invoke<null>('plugin:window|internal_toggle_maximize', { label: 'main' }),
  minimize: () => invoke<null>('plugin:window|minimize', { label: 'main' }),
  close: () => invoke<null>('plugin:window|close', { label: 'main' }),
  startDragging: () => invoke<null>('plugin:window|start_dragging', { label: 'main' }),
  onResized: (handler: EventHandler) => listen('window://resized', handler),
};

export type ShellWindow = typeof shellWindow;

/**
 * The window the page lives in, or none when the shell offers no window
 * operations (a bare browser or a test transport without them).
 */
export function currentWindow(): ShellWindow | null {
  const current = transport();
  if (current.kind === 'mock' && !(current as MockTransport).has('plugin:window|is_maximized')) return null;
  return shellWindow;
}

/** True when the shell itself moves the window and toggles maximise on a double press of a drag region. */
export function shellHandlesDragRegions(): boolean {
  return transport().kind === 'native';
}

export const appVersion = () => invoke<string>('plugin:app|version');
