// What the rest of the interface sees of the shell it runs in. Nothing outside
// src/shell knows which transport carries the calls.

export type TransportKind = 'native' | 'http' | 'mock';

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface Transport {
  readonly kind: TransportKind;
  /** True when the native window draws no system frame (the page draws its title bar). */
  readonly undecorated: boolean;
  /** Calls a command; resolves with its value, rejects with its error text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to an event by name; the returned function unsubscribes. */
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
}

/** An answer envelope as the shells send it. */
export interface ReplyEnvelope {
  id: number;
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

/** An event envelope as the shells send it. */
export interface EventEnvelope {
  event: string;
  payload: unknown;
}

/** What the native shell puts on the page before any script runs. */
export interface NativeShellInfo {
  kind: 'native';
  undecorated: boolean;
  platform: string;
  /** Proves to the shell that a message comes from the application's own top frame. */
  token: string;
}

declare global {
  interface Window {
    __ZR_SHELL__?: NativeShellInfo;
    /** The native shell delivers answers and events through this function. */
    __zrDeliver?: (message: ReplyEnvelope | EventEnvelope) => void;
    webkit?: { messageHandlers?: Record<string, { postMessage(body: unknown): void }> };
    /** WebView2's channel to its host (the Windows window). */
    chrome?: {
      webview?: {
        postMessage(body: unknown): void;
        addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
      };
    };
  }
}
