// The native window: calls go out through the web view's message channel (the
// WebKit script message handler on Linux, chrome.webview in WebView2 on
// Windows); answers and events come back through window.__zrDeliver (WebKit)
// or as chrome.webview messages (WebView2).
import { Channel, listenThroughShell } from './channel';
import { installDragRegions } from './dragRegions';
import type { EventEnvelope, ReplyEnvelope, Transport } from './types';

export const NATIVE_HANDLER = 'zr';

interface Poster {
  postMessage(body: unknown): void;
}

function webKitHandler(win: Window): Poster | undefined {
  return win.webkit?.messageHandlers?.[NATIVE_HANDLER];
}

export function nativeAvailable(win: Window = window): boolean {
  return Boolean(win.__ZR_SHELL__ && (webKitHandler(win) || win.chrome?.webview));
}

export function createNativeTransport(win: Window = window): Transport {
  const channel = new Channel();
  const deliver = (message: ReplyEnvelope | EventEnvelope) => channel.deliver(message);
  const webView2 = webKitHandler(win) ? undefined : win.chrome?.webview;
  let poster: Poster;
  if (webView2) {
    // The shell posts each envelope as JSON, which arrives parsed.
    webView2.addEventListener('message', (event) => deliver(event.data as ReplyEnvelope | EventEnvelope));
    poster = webView2;
  } else {
    win.__zrDeliver = deliver;
    poster = webKitHandler(win)!;
  }
  const token = win.__ZR_SHELL__?.token ?? '';

  const invoke = <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    const { id, answer } = channel.open<T>();
    try {
      poster.postMessage(JSON.stringify({ id, cmd, args, token }));
    } catch (error) {
      channel.fail(id, String(error));
    }
    return answer;
  };

  installDragRegions(win.document, invoke);
  return {
    kind: 'native',
    undecorated: win.__ZR_SHELL__?.undecorated ?? false,
    invoke,
    listen: (event, fn) => listenThroughShell(channel, invoke, event, fn),
  };
}
