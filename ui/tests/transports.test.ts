import { describe, expect, it, vi } from 'vitest';
import { createNativeTransport, nativeAvailable } from '../src/shell/native';
import { createHttpTransport, httpToken } from '../src/shell/http';
import { createMockTransport } from '../src/shell/mock';
import { installDragRegions } from '../src/shell/dragRegions';

function fakeNativeWindow(undecorated: boolean) {
  const posted: string[] = [];
  window.__ZR_SHELL__ = { kind: 'native', undecorated, platform: 'linux', token: 't0k' };
  window.webkit = { messageHandlers: { zr: { postMessage: (body: unknown) => posted.push(body as string) } } };
  return posted;
}

describe('native transport', () => {
  it('posts envelopes with the page token and takes answers and events from the shell', async () => {
    const posted = fakeNativeWindow(true);
    expect(nativeAvailable(window)).toBe(true);
    const native = createNativeTransport(window);
    expect(native.undecorated).toBe(true);

    const answer = native.invoke('get_launch_options');
    const sent = JSON.parse(posted[0]);
    expect(sent).toEqual({ id: sent.id, cmd: 'get_launch_options', args: {}, token: 't0k' });
    window.__zrDeliver!({ id: sent.id, ok: true, value: { action: null, autoRun: false } });
    await expect(answer).resolves.toEqual({ action: null, autoRun: false });

    const seen: unknown[] = [];
    const subscribed = native.listen('installer://progress', (p) => seen.push(p));
    const listen = JSON.parse(posted[1]);
    expect(listen.cmd).toBe('plugin:event|listen');
    window.__zrDeliver!({ id: listen.id, ok: true, value: null });
    await subscribed;
    window.__zrDeliver!({ event: 'installer://progress', payload: { kind: 'log' } });
    expect(seen).toEqual([{ kind: 'log' }]);
    delete window.__ZR_SHELL__;
    delete window.webkit;
  });

  it('on WebView2, posts through chrome.webview and takes the parsed messages it gets back', async () => {
    const posted: string[] = [];
    const listeners: ((event: { data: unknown }) => void)[] = [];
    window.__ZR_SHELL__ = { kind: 'native', undecorated: true, platform: 'windows', token: 'w1n' };
    window.chrome = {
      webview: {
        postMessage: (body: unknown) => posted.push(body as string),
        addEventListener: (_type, listener) => listeners.push(listener),
      },
    };
    expect(nativeAvailable(window)).toBe(true);
    const native = createNativeTransport(window);
    expect(listeners).toHaveLength(1);

    const answer = native.invoke('load_settings');
    const sent = JSON.parse(posted[0]);
    expect(sent).toEqual({ id: sent.id, cmd: 'load_settings', args: {}, token: 'w1n' });
    listeners[0]({ data: { id: sent.id, ok: false, error: 'broken' } });
    await expect(answer).rejects.toBe('broken');

    const seen: unknown[] = [];
    const subscribed = native.listen('installer://progress', (p) => seen.push(p));
    const listen = JSON.parse(posted[1]);
    listeners[0]({ data: { id: listen.id, ok: true, value: null } });
    await subscribed;
    listeners[0]({ data: { event: 'installer://progress', payload: { kind: 'step' } } });
    expect(seen).toEqual([{ kind: 'step' }]);
    delete window.__ZR_SHELL__;
    delete window.chrome;
  });

  it('is not picked without the shell info', () => {
    window.webkit = { messageHandlers: { zr: { postMessage: () => undefined } } };
    expect(nativeAvailable(window)).toBe(false);
    delete window.webkit;
  });
});

describe('drag regions', () => {
  it('drag on a press, maximise toggle on a double press, nothing on controls', () => {
    document.body.innerHTML =
      '<header data-drag-region><span id="title">t</span><button id="close">x</button></header>';
    const invoke = vi.fn().mockResolvedValue(null);
    const remove = installDragRegions(document, invoke);
    const press = (id: string, detail: number, button = 0) =>
      document
        .getElementById(id)!
        .dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, detail, button }));
    press('title', 1);
    press('title', 2);
    press('close', 1);
    press('title', 1, 2);
    expect(invoke.mock.calls.map((c) => c[0])).toEqual([
      'plugin:window|start_dragging',
      'plugin:window|internal_toggle_maximize',
    ]);
    remove();
  });
});

describe('http transport', () => {
  it('keeps the token of the first URL for reloads at deep routes', () => {
    window.history.replaceState(null, '', '/?token=abc');
    expect(httpToken(window)).toBe('abc');
    window.history.replaceState(null, '', '/install/deep');
    expect(httpToken(window)).toBe('abc');
  });

  it('keeps the opening token through a redirect made before the first call', async () => {
    window.sessionStorage.clear();
    window.history.replaceState(null, '', '/?token=early');
    vi.resetModules();
    const shell = await import('../src/shell');
    window.history.replaceState(null, '', '/welcome');
    expect(shell.transport().kind).toBe('http');
    window.history.replaceState(null, '', '/');
  });

  it('posts to /rpc with the token and reports a failed request as the error', async () => {
    const fetchMock = vi.fn(async (_url: string, init: RequestInit) => {
      const body = JSON.parse(init.body as string);
      return new Response(JSON.stringify({ id: body.id, ok: false, error: 'Path is empty.' }), {
        headers: { 'content-type': 'application/json' },
      });
    });
    vi.stubGlobal('fetch', fetchMock);
    const http = createHttpTransport('abc', window);
    await expect(http.invoke('open_folder', { path: ' ' })).rejects.toBe('Path is empty.');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/rpc');
    expect((init.headers as Record<string, string>)['X-Token']).toBe('abc');
    fetchMock.mockRejectedValueOnce(new TypeError('network down'));
    await expect(http.invoke('load_settings')).rejects.toMatch('network down');
    vi.unstubAllGlobals();
  });
});

describe('mock transport', () => {
  it('answers from handlers, turns thrown errors into texts and names unknown commands', async () => {
    const mock = createMockTransport({
      handlers: { get_launch_options: () => ({ action: 'install', autoRun: true }) },
    });
    await expect(mock.invoke('get_launch_options')).resolves.toEqual({ action: 'install', autoRun: true });
    mock.handle('save_settings', () => {
      throw new Error('disk full');
    });
    await expect(mock.invoke('save_settings', { settings: {} })).rejects.toBe('disk full');
    await expect(mock.invoke('nope')).rejects.toBe('Command nope not found');
    expect(mock.calls.map((c) => c.cmd)).toEqual(['get_launch_options', 'save_settings', 'nope']);
  });
});
