// End-to-end suite: node e2e/run.mjs --shell <http shell> [--chromium <path>]
import assert from 'node:assert/strict';
import { parseArgs } from 'node:util';
import { PNG } from 'playwright-core/lib/utilsBundle';
import { startOtherOrigin } from './crossOrigin.mjs';
import { errorCodeCases } from './errorCodes.mjs';
import { launchBrowser, runCases, scratch, startShell } from './harness.mjs';

const { values } = parseArgs({
  options: {
    shell: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    screenshots: { type: 'string' },
  },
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
      'every command the interface sends, with the store\'s own records, is taken by the real back end',
      async () => {
        await page.goto(url);
        await page.waitForFunction(() => window.__zrTest?.store.getState().initialized === true, null, { timeout: 60000 });
        const report = await page.evaluate(async () => {
          const { api, store, checkCommandAnswer } = window.__zrTest;
          const out = { calls: [], events: [] };
          await api.subscribeProgress((event) => out.events.push(event));
          const settings = store.getState().settings;
          const dir = settings.minecraftDir;
          const call = async (cmd, promise) => {
            try {
              const value = await promise;
              out.calls.push({ cmd, ok: true, problem: checkCommandAnswer(cmd, value) });
            } catch (error) {
              out.calls.push({ cmd, ok: false, error: api.failureText(error) });
            }
          };
          await call('scan_environment', api.scanEnvironment());
          await call('load_settings', api.loadSettings());
          await call('get_launch_options', api.getLaunchOptions());
          await call('validate_paths', api.validatePaths(settings));
          await call('save_settings', api.saveSettings(settings));
          await call('plan_install', api.planInstall(api.buildInstallRequest('install', settings, false)));
          await call('plan_install', api.planInstall(api.buildInstallRequest('uninstall', settings, true)));
          await call('inspect_system', api.fetchSystemProfile(settings));
          await call('select_folder', api.selectFolder(dir));
          await call('open_folder', api.openFolder(dir));
          await call('list_available_launchers', api.listLaunchersCached({ forceRefresh: true }));
          await call('open_launcher', api.openLauncher('official'));
          await call('ensure_ziduravadurer_server_entry', api.ensureServerEntry(dir));
          await call('get_mode_state', api.getModeState(dir));
          await call('switch_mode', api.switchMode(dir, 'vanilla'));
          await call('cancel_install', api.cancelInstall());
          await call('run_install', api.runInstall(api.buildInstallRequest('uninstall', settings, false)));
          // The store's own actions, with the records it keeps.
          store.getState().patchSettings({ launcherKind: 'prism', launcherSelectionConfirmed: true, minecraftMemoryCustomized: true });
          out.persisted = await store.getState().persistSettings();
          await store.getState().refreshPlan('uninstall');
          await store.getState().execute('uninstall');
          await new Promise((resolve) => setTimeout(resolve, 200));
          const state = store.getState();
          out.store = { error: state.error, result: state.result, settingsProblem: checkCommandAnswer('load_settings', state.settings) };
          out.eventProblems = out.events.map((e) => window.__zrTest.checkProgressEvent(e));
          return out;
        });
        const commands = new Set(report.calls.map((c) => c.cmd));
        assert.equal(commands.size, 16, [...commands].join(' '));
        for (const c of report.calls) {
          if (c.ok) assert.equal(c.problem, null, `${c.cmd}: ${c.problem}`);
          else assert.doesNotMatch(c.error, /invalid (args|type|value|length)|missing field|unknown field/, `${c.cmd}: ${c.error}`);
        }
        assert.equal(report.persisted, true, report.store.error);
        assert.equal(report.store.settingsProblem, null);
        assert.equal(report.store.result?.action, 'uninstall', JSON.stringify(report.store));
        assert.doesNotMatch(report.store.result.response.message, /invalid (args|type|value|length)|missing field/);
        assert.ok(report.events.length > 0, 'the run sent progress events');
        assert.deepEqual(report.eventProblems.filter(Boolean), []);
      },
    ],
    [
      'a page fetches one font file per face it shows, and Latin Extended only for such text',
      async () => {
        const fresh = await browser.newPage();
        const cdp = await browser.newCDPSession(fresh);
        await cdp.send('Network.enable');
        await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
        const fonts = [];
        fresh.on('request', (r) => {
          if (r.url().endsWith('.woff2')) fonts.push(new URL(r.url()).pathname.replace(/^\/assets\//, ''));
        });
        try {
          await fresh.goto(url);
          await fresh.getByTestId('start-page').waitFor();
          await fresh.evaluate(() => document.fonts.ready);
          assert.ok(fonts.length > 0, 'the page uses the bundled fonts');
          assert.deepEqual(fonts.filter((f) => f.includes('latin-ext')), [], fonts.join(' '));
          const face = (f) => f.replace(/-latin(-ext)?-/, '-').replace(/-[A-Za-z0-9_]{8}\.woff2$/, '');
          assert.equal(new Set(fonts.map(face)).size, fonts.length, fonts.join(' '));
          await fresh.evaluate(() => {
            const p = document.createElement('p');
            p.style.fontWeight = '600';
            p.textContent = 'Înșelător';
            document.querySelector('[data-testid=start-page]').append(p);
            return document.fonts.ready;
          });
          await fresh.waitForFunction(() => document.fonts.status === 'loaded');
          assert.ok(fonts.some((f) => f.startsWith('manrope-latin-ext-600-')), fonts.join(' '));
        } finally {
          await fresh.close();
        }
      },
    ],
    [
      'the grain lies under the page content, and the background art keeps its pace',
      async () => {
        await page.goto(url);
        await page.getByTestId('launch-options').waitFor({ timeout: 60000 });
        await page.evaluate(() => {
          const block = document.createElement('div');
          block.id = 'plain-block';
          block.style.cssText = 'width:120px;height:120px;background:#808080';
          document.querySelector('[data-testid=start-page]').append(block);
        });
        const png = PNG.sync.read(await page.locator('#plain-block').screenshot());
        const values = new Set();
        for (let i = 0; i < png.data.length; i += 4) values.add(png.data.readUInt32BE(i));
        assert.equal(values.size, 1, `the plain block shows ${values.size} different pixels`);
        const durations = await page.evaluate(() =>
          Object.fromEntries(
            ['veldrastan-ring-slow', 'veldrastan-ring-rev', 'veldrastan-ring-fast', 'veldrastan-orb-a', 'veldrastan-orb-b', 'veldrastan-orb-c'].map((name) => {
              const el = document.createElement('div');
              el.className = name;
              document.body.append(el);
              const { animationDuration, animationDirection } = getComputedStyle(el);
              el.remove();
              return [name, `${animationDuration} ${animationDirection}`];
            }),
          ),
        );
        assert.deepEqual(durations, {
          'veldrastan-ring-slow': '140s normal',
          'veldrastan-ring-rev': '200s reverse',
          'veldrastan-ring-fast': '22s normal',
          'veldrastan-orb-a': '52s alternate',
          'veldrastan-orb-b': '64s alternate',
          'veldrastan-orb-c': '76s alternate',
        });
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
        const openedBefore = await opened();
        const other = await startOtherOrigin(shellUrl.origin, token, dirs.game);
        const attacker = await browser.newPage();
        try {
          await attacker.goto(other.url);
          await attacker.waitForFunction(() => window.__attack?.formSent === true, null, { timeout: 30000 });
          const seen = await attacker.evaluate(() => window.__attack);
          assert.deepEqual(await opened(), openedBefore);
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
    ...errorCodeCases(await browser.newPage(), url, {
      screenshot: values.screenshots && `${values.screenshots}/error-codes.png`,
    }),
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
