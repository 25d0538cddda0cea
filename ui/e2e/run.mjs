// End-to-end suite: node e2e/run.mjs --shell <http shell> [--chromium <path>]
import assert from 'node:assert/strict';
import { parseArgs } from 'node:util';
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

  ok = await runCases([
    [
      'the start page shows get_launch_options from the real back end',
      async () => {
        await page.goto(url);
        await page.getByTestId('launch-options').waitFor();
        assert.deepEqual(await launchText(), { action: 'uninstall', autoRun: false });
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
        await page.getByTestId('launch-options').waitFor();
        assert.equal(await page.getByTestId('route').textContent(), '/install/progress');
        assert.deepEqual(await launchText(), { action: 'uninstall', autoRun: false });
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
