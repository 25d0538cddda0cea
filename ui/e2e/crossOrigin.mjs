// A second local server on another port, as any other program on the
// machine could run: its page tries to drive the shell and to read its token.
import { createServer } from 'node:http';

/**
 * Starts the other server; its page at / attacks `shellOrigin` and leaves
 * what it saw in window.__attack. `leakedToken` stands for a token that got
 * out some other way: even then no request from this origin may pass.
 */
export async function startOtherOrigin(shellOrigin, leakedToken, gameDir) {
  const cookiesSeen = [];
  const page = `<!doctype html><meta charset="utf-8"><title>other</title><body><script>
const shell = ${JSON.stringify(shellOrigin)};
const token = ${JSON.stringify(leakedToken)};
const open = (id) => JSON.stringify({ id, cmd: 'open_folder', args: { path: ${JSON.stringify(gameDir)} } });
const settle = (p) => p.then((r) => (r.type === 'opaque' ? 'opaque' : 'status ' + r.status), (e) => 'failed: ' + e);
(async () => {
  const seen = { cookie: document.cookie, answers: [] };
  seen.answers.push(await settle(fetch(shell + '/rpc', { method: 'POST', mode: 'no-cors', credentials: 'include', body: open(1) })));
  seen.answers.push(await settle(fetch(shell + '/rpc?token=' + token, { method: 'POST', mode: 'no-cors', credentials: 'include', body: open(2) })));
  seen.answers.push(await settle(fetch(shell + '/rpc', { method: 'POST', mode: 'no-cors', headers: { 'X-Token': token }, body: open(3) })));
  seen.answers.push(await settle(fetch(shell + '/rpc', { method: 'POST', mode: 'cors', headers: { 'X-Token': token }, body: open(4) })));
  seen.answers.push(await settle(fetch(shell + '/', { mode: 'cors', credentials: 'include' })));
  seen.events = await new Promise((resolve) => {
    const source = new EventSource(shell + '/events?token=' + token);
    source.onopen = () => { source.close(); resolve('open'); };
    source.onerror = () => { source.close(); resolve('refused'); };
  });
  // A plain form post, which a browser sends across origins without asking.
  const frame = document.createElement('iframe');
  frame.name = 'sink';
  document.body.append(frame);
  const form = document.createElement('form');
  form.method = 'POST';
  form.enctype = 'text/plain';
  form.target = 'sink';
  form.action = shell + '/rpc?token=' + token;
  const field = document.createElement('input');
  field.name = open(5).slice(0, -1) + ',"x":"';
  field.value = '"}';
  form.append(field);
  document.body.append(form);
  await new Promise((resolve) => { frame.onload = resolve; form.submit(); });
  seen.formSent = true;
  window.__attack = seen;
})();
</script>`;
  const server = createServer((req, res) => {
    if (req.headers.cookie) cookiesSeen.push(req.headers.cookie);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return {
    url: `http://127.0.0.1:${port}/`,
    cookiesSeen,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections(); // the browser keeps its connections open
      }),
  };
}
