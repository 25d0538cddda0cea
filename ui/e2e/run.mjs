// End-to-end suite: node e2e/run.mjs --shell <http shell> [--chromium <path>]
import assert from 'node:assert/strict';
import { parseArgs } from 'node:util';
import { startOtherOrigin } from './crossOrigin.mjs';
import { launchBrowser, runCases, scratch, startShell } from './harness.mjs';

const { values } = parseArgs({
  options: { shell: { type: 'string' }, chromium: { type: 'string', default: '/usr/bin/chromium' } },
});
if (!values.shell) {
  console.error('usage: node e2e/run.mjs --shell <ziduravadurer-http-shell> [--chromium <path>]');
  process.exit(2);
}

const dirs = scratch();
// Sources on a closed loopback port: the version check fails at once, offline.
const shell = startShell(values.shell, dirs, [
  '--action', 'uninstall',
  '--version-url', 'http://127.0.0.1:9/version.txt',
  '--archive-url', 'http://127.0.0.1:9/ZiduravaduRERFiles.zip',
]);
let browser;
let ok = false;
try {
  const url = await shell.url;
  browser = await launchBrowser(values.chromium, dirs);
  const page = await browser.newPage();
  const launchText = async () => JSON.parse(await page.getByTestId('launch-options').textContent());
  const shellUrl = new URL(url);
  const token = shellUrl.searchParams.get('token');
  const opened = async () => (await fetch(new URL(`/__opened?token=${token}`, url))).json();

  ok = await runCases([
    [
      'the start page shows what the store made of the real launch options',
      async () => {
        await page.goto(url);
        await page.getByTestId('launch-options').waitFor({ timeout: 60000 });
        assert.deepEqual(await launchText(), { pendingAction: 'uninstall', autoRunAction: null });
        assert.equal(await page.getByTestId('shell').textContent(), 'http');
      },
    ],
    [
      'the store initialises against the real back end',
      async () => {
        const state = page.getByTestId('store-state');
        await page.waitForFunction(
          () => document.querySelector('[data-testid=store-state]')?.textContent !== 'loading',
          null,
          { timeout: 60000 },
        );
        assert.equal(await state.textContent(), `ready · ${dirs.game}`);
      },
    ],
    [
      'a reload at a deep route still shows the page',
      async () => {
        await page.evaluate(() => window.history.pushState(null, '', '/install/progress'));
        await page.reload();
        await page.getByTestId('launch-options').waitFor({ timeout: 60000 });
        assert.equal(await page.getByTestId('route').textContent(), '/install/progress');
        assert.deepEqual(await launchText(), { pendingAction: 'uninstall', autoRunAction: null });
        assert.equal(await page.getByTestId('shell').textContent(), 'http');
      },
    ],
    [
      'the token never becomes a cookie',
      async () => {
        assert.deepEqual(await browser.cookies(), []);
      },
    ],
    [
      'a page on another local port can neither run a command nor see the token',
      async () => {
        const other = await startOtherOrigin(shellUrl.origin, token, dirs.game);
        const attacker = await browser.newPage();
        try {
          await attacker.goto(other.url);
          await attacker.waitForFunction(() => window.__attack?.formSent === true, null, { timeout: 30000 });
          const seen = await attacker.evaluate(() => window.__attack);
          await attacker.goto(other.url);
          assert.deepEqual(await opened(), []);
          assert.equal(seen.events, 'refused');
          assert.ok(!seen.cookie.includes(token), seen.cookie);
          assert.deepEqual(other.cookiesSeen.filter((c) => c.includes(token)), []);
          // A cross-origin read is refused by the browser; an opaque answer tells nothing.
          for (const answer of seen.answers) assert.match(answer, /^(opaque|failed: )/);
        } finally {
          await attacker.close();
          await other.close();
        }
        // The shell's own page still works after all that.
        await page.goto(url);
        await page.getByTestId('launch-options').waitFor({ timeout: 60000 });
      },
    ],
    [
      'an unknown script path serves the page, not an error',
      async () => {
        const response = await page.goto(new URL('/assets/index-missing.js', url).href);
        assert.equal(response.status(), 200);
        assert.match(response.headers()['content-type'] ?? '', /text\/html/);
      },
    ],
  ]);
} catch (error) {
  console.error(error?.stack ?? error);
  console.error(shell.output());
} finally {
  await browser?.close().catch(() => undefined);
  await shell.stop();
  dirs.remove();
}
process.exit(ok ? 0 : 1);
