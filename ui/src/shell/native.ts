// The native window: calls go out through the WebKit script message handler,
// answers and events come back through window.__zrDeliver.
import { Channel, listenThroughShell } from './channel';
import { installDragRegions } from './dragRegions';
import type { Transport } from './types';

export const NATIVE_HANDLER = 'zr';

export function nativeAvailable(win: Window = window): boolean {
  return Boolean(win.__ZR_SHELL__ && win.webkit?.messageHandlers?.[NATIVE_HANDLER]);
}

export function createNativeTransport(win: Window = window): Transport {
  const channel = new Channel();
  win.__zrDeliver = (message) => channel.deliver(message);
  const handler = win.webkit!.messageHandlers![NATIVE_HANDLER];
  const token = win.__ZR_SHELL__?.token ?? '';

  const invoke = <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    const { id, answer } = channel.open<T>();
    try {
      handler.postMessage(JSON.stringify({ id, cmd, args, token }));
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
