// End-to-end suite: node e2e/run.mjs --shell <http shell> [--chromium <path>] [--shots <dir>]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { PNG } from 'playwright-core/lib/utilsBundle';
import { startOtherOrigin } from './crossOrigin.mjs';
import { errorCodeCases } from './errorCodes.mjs';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, launchBrowser, runCases, scratch, startShell } from './harness.mjs';

const { values } = parseArgs({
  options: {
    shell: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    shots: { type: 'string' },
    screenshots: { type: 'string' },
  },
});
if (!values.shell) {
  console.error('usage: node e2e/run.mjs --shell <ziduravadurer-http-shell> [--chromium <path>] [--shots <dir>]');
  process.exit(2);
}
if (values.shots) mkdirSync(values.shots, { recursive: true });
const shot = async (page, name) => {
  if (values.shots) await page.screenshot({ path: join(values.shots, `${name}.png`), fullPage: true });
};

// Sources on a closed loopback port: the version check fails at once, offline.
const OFFLINE = [
  '--version-url',
  'http://127.0.0.1:9/version.txt',
  '--archive-url',
  'http://127.0.0.1:9/ZiduravaduRERFiles.zip',
];
const PASSWORD = 'ember-42';
const WINDOWS_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36';

async function waitUntil(test, ms = 10000) {
  const end = Date.now() + ms;
  while (!(await test())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** A password-protected modpack archive (AES, as the maker's packs are), made with 7z. */
function makeArchive(root) {
  const pack = join(root, 'pack');
  for (const folder of ['mods', 'config', 'resourcepacks']) mkdirSync(join(pack, folder), { recursive: true });
  writeFileSync(join(pack, 'mods', 'ember-core.jar'), 'not really a jar, but bytes to copy\n');
  writeFileSync(join(pack, 'config', 'ember.toml'), 'glow = true\n');
  writeFileSync(join(pack, 'resourcepacks', 'readme.txt'), 'pack\n');
  const zip = join(root, 'ZiduravaduRERFiles.zip');
  execFileSync('7z', ['a', '-tzip', `-p${PASSWORD}`, '-mem=AES256', zip, 'mods', 'config', 'resourcepacks'], {
    cwd: pack,
    stdio: 'ignore',
  });
  return zip;
}

const dirs = scratch();
const installDirs = scratch('zr-e2e-install-');
const shell = startShell(values.shell, dirs, ['--action', 'uninstall', ...OFFLINE]);
const archive = makeArchive(installDirs.root);
// The player's game folder as the launcher left it: settings and a world.
writeFileSync(join(installDirs.game, 'options.txt'), 'fov:0.5\n');
mkdirSync(join(installDirs.game, 'saves', 'First World'), { recursive: true });
writeFileSync(join(installDirs.game, 'saves', 'First World', 'level.dat'), 'world bytes');
const installShell = startShell(values.shell, installDirs, ['--local-archive', archive, '--no-forge', ...OFFLINE]);
let browser;
let ok = false;
try {
  const url = await shell.url;
  browser = await launchBrowser(values.chromium, dirs);
  // A loaded machine (the whole suite at once) is slow to load the page's first time.
  browser.setDefaultTimeout(90000);
  browser.setDefaultNavigationTimeout(120000);
  const page = await browser.newPage();
  const noRawRecord = async () => assert.doesNotMatch(await page.locator('body').innerText(), /[{]"|":/);
  const shellUrl = new URL(url);
  const token = shellUrl.searchParams.get('token');
  const opened = async () => (await fetch(new URL(`/__opened?token=${token}`, url))).json();

  ok = await runCases([
    [
      'the frame opens at /welcome with the plain header and no raw records',
      async () => {
        await page.goto(url);
        await page.waitForURL(/\/welcome/);
        await page.getByTestId('plain-header').waitFor();
        assert.equal(await page.getByTestId('title-bar').count(), 0);
        await page.getByRole('heading', { name: 'ZiduravaduRER Setup' }).waitFor();
        await noRawRecord();
        await shot(page, '01-welcome');
        // What the store made of the real launch options.
        await page.waitForFunction(() => window.__zrTest?.store.getState().initialized === true, null, {
          timeout: 60000,
        });
        const launch = await page.evaluate(() => {
          const { pendingAction, autoRunAction } = window.__zrTest.store.getState();
          return { pendingAction, autoRunAction };
        });
        assert.deepEqual(launch, { pendingAction: 'uninstall', autoRunAction: null });
      },
    ],
    [
      'the store initialises against the real back end',
      async () => {
        await page.getByRole('button', { name: 'Get started' }).click();
        await page.waitForURL(/\/path$/);
        // The store holds the game folder the back end's settings name.
        await page.waitForFunction(
          (dir) => window.__zrTest?.store.getState().settings?.minecraftDir === dir,
          dirs.game,
          { timeout: 60000 },
        );
      },
    ],
    [
      'a reload at a deep route shows that page again, and an unknown route goes to /welcome',
      async () => {
        await page.evaluate(() => window.history.pushState(null, '', '/install'));
        await page.reload();
        // No run goes on after a reload: the page says so rather than looking busy.
        await page.getByRole('heading', { name: 'No run in progress' }).waitFor({ timeout: 60000 });
        assert.equal(new URL(page.url()).pathname, '/install');
        await page.evaluate(() => window.history.pushState(null, '', '/install/progress'));
        await page.reload();
        await page.waitForURL(/\/welcome$/);
      },
    ],
    [
      "every command the interface sends, with the store's own records, is taken by the real back end",
      async () => {
        await page.goto(url);
        await page.waitForFunction(() => window.__zrTest?.store.getState().initialized === true, null, {
          timeout: 60000,
        });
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
          store.getState().patchSettings({
            launcherKind: 'prism',
            launcherSelectionConfirmed: true,
            minecraftMemoryCustomized: true,
          });
          out.persisted = await store.getState().persistSettings();
          await store.getState().refreshPlan('uninstall');
          await store.getState().execute('uninstall');
          await new Promise((resolve) => setTimeout(resolve, 200));
          const state = store.getState();
          out.store = {
            error: state.error,
            result: state.result,
            settingsProblem: checkCommandAnswer('load_settings', state.settings),
          };
          out.eventProblems = out.events.map((e) => window.__zrTest.checkProgressEvent(e));
          return out;
        });
        const commands = new Set(report.calls.map((c) => c.cmd));
        assert.equal(commands.size, 16, [...commands].join(' '));
        for (const c of report.calls) {
          if (c.ok) assert.equal(c.problem, null, `${c.cmd}: ${c.problem}`);
          else
            assert.doesNotMatch(
              c.error,
              /invalid (args|type|value|length)|missing field|unknown field/,
              `${c.cmd}: ${c.error}`,
            );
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
          await fresh.getByTestId('plain-header').waitFor();
          await fresh.evaluate(() => document.fonts.ready);
          assert.ok(fonts.length > 0, 'the page uses the bundled fonts');
          assert.deepEqual(
            fonts.filter((f) => f.includes('latin-ext')),
            [],
            fonts.join(' '),
          );
          const face = (f) => f.replace(/-latin(-ext)?-/, '-').replace(/-[A-Za-z0-9_]{8}\.woff2$/, '');
          assert.equal(new Set(fonts.map(face)).size, fonts.length, fonts.join(' '));
          await fresh.evaluate(() => {
            const p = document.createElement('p');
            p.style.fontWeight = '600';
            p.textContent = 'Înșelător';
            document.querySelector('[data-testid=plain-header]').parentElement.append(p);
            return document.fonts.ready;
          });
          await fresh.waitForFunction(() => document.fonts.status === 'loaded');
          assert.ok(
            fonts.some((f) => f.startsWith('manrope-latin-ext-600-')),
            fonts.join(' '),
          );
        } finally {
          await fresh.close();
        }
      },
    ],
    [
      'the grain lies under the page content, and the background art keeps its pace',
      async () => {
        await page.goto(url);
        await page.getByTestId('plain-header').waitFor({ timeout: 60000 });
        await page.evaluate(() => {
          const block = document.createElement('div');
          block.id = 'plain-block';
          // Above the shadows of the page's own panels, still inside the content layer.
          block.style.cssText = 'position:relative;z-index:1;width:120px;height:120px;background:#808080';
          document.querySelector('[data-testid=plain-header]').parentElement.append(block);
        });
        const png = PNG.sync.read(await page.locator('#plain-block').screenshot());
        // The block may sit at a fractional position under the page's layout:
        // its outermost pixels blend with what lies around it.
        const values = new Set();
        for (let y = 2; y < png.height - 2; y += 1) {
          for (let x = 2; x < png.width - 2; x += 1) values.add(png.data.readUInt32BE((y * png.width + x) * 4));
        }
        assert.equal(values.size, 1, `the plain block shows ${values.size} different pixels`);
        const durations = await page.evaluate(() =>
          Object.fromEntries(
            [
              'veldrastan-ring-slow',
              'veldrastan-ring-rev',
              'veldrastan-ring-fast',
              'veldrastan-orb-a',
              'veldrastan-orb-b',
              'veldrastan-orb-c',
            ].map((name) => {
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
          assert.deepEqual(
            other.cookiesSeen.filter((c) => c.includes(token)),
            [],
          );
          // A cross-origin read is refused by the browser; an opaque answer tells nothing.
          for (const answer of seen.answers) assert.match(answer, /^(opaque|failed: )/);
        } finally {
          await attacker.close();
          await other.close();
        }
        // The shell's own page still works after all that.
        await page.goto(url);
        await page.getByTestId('plain-header').waitFor({ timeout: 60000 });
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
    [
      'a real install of a password-protected archive, from the Review start to the Done page',
      async () => {
        const installUrl = await installShell.url;
        const run = await browser.newPage();
        await run.setViewportSize({ width: 1280, height: 900 });
        await run.goto(installUrl);
        await run.getByRole('button', { name: 'Get started' }).click();
        await run.waitForURL(/\/path$/);
        // The launcher chooser opens first on a machine that has not confirmed a launcher.
        const chooser = run.getByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
        if (
          await chooser.waitFor({ timeout: 20000 }).then(
            () => true,
            () => false,
          )
        ) {
          await chooser.getByRole('button', { name: 'Continue' }).click();
          await chooser.waitFor({ state: 'detached' });
        }
        await run.getByRole('button', { name: 'Next' }).click();
        await run.waitForURL(/\/options$/);
        await run.getByRole('button', { name: 'Next' }).click();
        await run.waitForURL(/\/review$/);
        await run.getByTestId('review-steps').waitFor({ timeout: 60000 });
        await shot(run, '02-review');
        await run.getByRole('button', { name: 'Install', exact: true }).click();
        await run.waitForURL(/\/install$/);

        // No password yet: the extraction stops and the dialog asks for it.
        const asked = run.getByRole('dialog', { name: 'Archive password required' });
        await asked.waitFor({ timeout: 180000 });
        await shot(run, '03-password-required');
        // The password question is the dialog alone: no error toast beside it.
        assert.equal(await run.getByTestId('toast').count(), 0);
        await asked.getByLabel('Archive password').fill('wrong-guess');
        await asked.getByRole('button', { name: 'Continue' }).click();

        const wrong = run.getByRole('dialog', { name: 'Wrong password' });
        await wrong.waitFor({ timeout: 180000 });
        await shot(run, '04-wrong-password');
        await wrong.getByLabel('Archive password').fill(`  ${PASSWORD}  `);
        // Every toast from here on is recorded as it appears: a success toast lives a few
        // seconds, which a loaded machine can spend before the Done page is read.
        await run.evaluate(() => {
          const seen = new WeakSet();
          /** @type {(string | undefined)[]} */
          const kinds = [];
          /** @type {any} */ (window).zrToastKinds = kinds;
          const record = () => {
            for (const toast of document.querySelectorAll('[data-testid="toast"]')) {
              if (seen.has(toast)) continue;
              seen.add(toast);
              kinds.push(/** @type {HTMLElement} */ (toast).dataset.kind);
            }
          };
          new MutationObserver(record).observe(document.body, { childList: true, subtree: true });
          record();
        });
        await wrong.getByRole('button', { name: 'Continue' }).click();

        await run.waitForURL(/\/done$/, { timeout: 180000 });
        await run.getByRole('heading', { name: 'Setup complete' }).waitFor();
        await shot(run, '05-done');
        // The finished run is told once, as a success.
        assert.deepEqual(await run.evaluate(() => /** @type {any} */ (window).zrToastKinds), ['success']);
        assert.doesNotMatch(await run.locator('body').innerText(), /[{]"|":/);
        const game = installDirs.game;
        assert.equal(
          readFileSync(join(game, 'mods', 'ember-core.jar'), 'utf8'),
          'not really a jar, but bytes to copy\n',
        );
        assert.equal(readFileSync(join(game, 'config', 'ember.toml'), 'utf8'), 'glow = true\n');
        assert.ok(existsSync(join(game, 'resourcepacks', 'readme.txt')));
        assert.equal(readFileSync(join(game, 'saves', 'First World', 'level.dat'), 'utf8'), 'world bytes');
        await run.close();
      },
    ],
    [
      'on Windows the title bar maximises, restores, minimises and closes the window through the shell',
      async () => {
        const windows = await chromium.launch({ executablePath: values.chromium, headless: true, args: CHROMIUM_ARGS });
        const context = await windows.newContext({ userAgent: WINDOWS_AGENT });
        context.setDefaultTimeout(90000);
        context.setDefaultNavigationTimeout(120000);
        const win = await context.newPage();
        const token = new URL(url).searchParams.get('token');
        const windowState = async () =>
          (await fetch(new URL('/__window', url), { headers: { 'X-Token': token } })).json();
        await win.goto(url);
        const bar = win.getByTestId('title-bar');
        await bar.waitFor();
        await shot(win, '06-title-bar');
        // On a page taller than the window the bar stays at the top while the page scrolls.
        await win.setViewportSize({ width: 1280, height: 400 });
        // (scrolled again until the page has grown under the loaded store)
        await win.waitForFunction(() => {
          window.scrollTo(0, document.documentElement.scrollHeight);
          return window.scrollY > 200;
        });
        await waitUntil(async () => Math.abs((await bar.boundingBox()).y) < 1);
        await win.evaluate(() => window.scrollTo(0, 0));
        await win.setViewportSize({ width: 1280, height: 720 });
        const maximize = bar.getByRole('button', { name: 'Maximize' });
        await maximize.click();
        await win.waitForFunction(() => document.querySelector('[data-maximized=true]') !== null);
        assert.equal((await windowState()).maximized, true);
        // A double click on the bar's free space restores it.
        await bar
          .locator('[data-drag-region]')
          .first()
          .dblclick({ position: { x: 400, y: 20 } });
        await win.waitForFunction(() => document.querySelector('[data-maximized=false]') !== null);
        assert.equal((await windowState()).maximized, false);
        await bar.getByRole('button', { name: 'Minimize' }).click();
        await waitUntil(async () => (await windowState()).minimized === true);
        await bar.getByRole('button', { name: 'Close' }).click();
        assert.equal(await shell.exited(), 0);
        await windows.close();
      },
    ],
  ]);
} catch (error) {
  console.error(error?.stack ?? error);
  console.error(shell.output());
} finally {
  if (!ok) console.error(installShell.output());
  await browser?.close().catch(() => undefined);
  await shell.stop();
  await installShell.stop();
  dirs.remove();
  installDirs.remove();
}
process.exit(ok ? 0 : 1);
