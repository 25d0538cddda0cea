// The loopback test shell: calls are POST /rpc with the token in a header,
// events arrive on the EventSource /events with the token in its query (an
// EventSource sends no headers). The token comes from the URL the page was
// opened with and is kept for the tab (never a cookie), so the page's own
// redirects and a reload at a deep route still reach the shell.
import { Channel, listenThroughShell } from './channel';
import type { EventEnvelope, ReplyEnvelope, Transport } from './types';

const TOKEN_KEY = 'zr-shell-token';

export function httpToken(win: Window = window): string | null {
  const fromUrl = new URLSearchParams(win.location.search).get('token');
  if (fromUrl) {
    try {
      win.sessionStorage.setItem(TOKEN_KEY, fromUrl);
    } catch {
      // storage refused: the token still serves this page
    }
    return fromUrl;
  }
  try {
    return win.sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

export function createHttpTransport(token: string, win: Window = window): Transport {
  const channel = new Channel();
  let source: EventSource | null = null;

  const ensureEvents = () => {
    if (source) return;
    const Source = (win as Window & typeof globalThis).EventSource;
    source = new Source(`/events?token=${encodeURIComponent(token)}`);
    source.onmessage = (message: MessageEvent<string>) => {
      try {
        channel.deliver(JSON.parse(message.data) as EventEnvelope);
      } catch {
        // a malformed event is dropped
      }
    };
  };

  const invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    if (cmd === 'plugin:event|listen') ensureEvents();
    const { id, answer } = channel.open<T>();
    try {
      const response = await win.fetch('/rpc', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Token': token },
        body: JSON.stringify({ id, cmd, args }),
      });
      if (!response.ok && response.headers.get('content-type')?.includes('json') !== true) {
        channel.fail(id, `shell answered HTTP ${response.status}`);
      } else {
        channel.deliver((await response.json()) as ReplyEnvelope);
      }
    } catch (error) {
      channel.fail(id, String(error));
    }
    return answer;
  };

  return {
    kind: 'http',
    undecorated: false,
    invoke,
    listen: (event, fn) => listenThroughShell(channel, invoke, event, fn),
  };
}
