// End-to-end walks of the Install page's states and of what surrounds them,
// on the real http shell, by role and text: a run that does not start, the
// archive-password pause (repeated, part of it under a throttled processor),
// a cancelled confirmed reinstall and its retry, one toast per failure, the
// title bar's buttons while toasts show, Escape in a dialog's drop-down, and
// labels that fit the smallest window in every language.
// node e2e/states.mjs --shell <http shell> [--chromium <path>] [--pause-runs <n>]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, launchBrowser, runCases, scratch, startShell } from './harness.mjs';
import { WAIT, checkAccessibility, cutTexts, goTo, settle } from './pageChecks.mjs';

const { values } = parseArgs({
  options: {
    shell: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    'pause-runs': { type: 'string', default: '10' },
  },
});
if (!values.shell) {
  console.error('usage: node e2e/states.mjs --shell <ziduravadurer-http-shell> [--chromium <path>] [--pause-runs <n>]');
  process.exit(2);
}
const PAUSE_RUNS = Number(values['pause-runs']);
const PASSWORD = 'ember-42';
const VERSION = '1.4.0';
const OFFLINE = [
  '--version-url',
  'http://127.0.0.1:9/version.txt',
  '--archive-url',
  'http://127.0.0.1:9/ZiduravaduRERFiles.zip',
];
const WINDOWS_AGENT =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Safari/537.36';
// The smallest window the program opens, and its default on a 1920 x 1080 display.
const MIN_WINDOW = { width: 1160, height: 900 };
const DEFAULT_WINDOW = { width: 1690, height: 972 };
const LANGUAGES = ['en', 'es', 'de', 'ro', 'it', 'pt'];
// The pages beside the Install page, by the test id of their column.
const PAGES = [
  ['/welcome', 'welcome-page'],
  ['/path', 'path-page'],
  ['/options', 'options-page'],
  ['/review', 'review-page'],
  ['/settings', 'settings-page'],
  ['/about', 'about-page'],
];

/** A password-protected pack (AES, as the maker's are), with 2 MiB of noise so a slow source takes a while. */
function makeArchive(root) {
  const pack = join(root, 'pack');
  for (const folder of ['mods', 'config']) mkdirSync(join(pack, folder), { recursive: true });
  writeFileSync(join(pack, 'mods', 'ember-core.jar'), randomBytes(2 * 1024 * 1024));
  writeFileSync(join(pack, 'config', 'ember.toml'), 'glow = true\n');
  const zip = join(root, 'ZiduravaduRERFiles.zip');
  execFileSync('7z', ['a', '-tzip', `-p${PASSWORD}`, '-mem=AES256', zip, 'mods', 'config'], {
    cwd: pack,
    stdio: 'ignore',
  });
  return zip;
}

/**
 * The pack's source on loopback: the version file and the archive, with
 * ranges; a query holding "slow" trickles the archive out.
 */
function serveSource(zip) {
  const bytes = readFileSync(zip);
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (url.pathname === '/version.txt') {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(`${VERSION}\n`);
      return;
    }
    if (url.pathname !== '/pack.zip') {
      res.writeHead(404);
      res.end();
      return;
    }
    let start = 0;
    let end = bytes.length - 1;
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range ?? '');
    if (range) {
      start = Number(range[1]);
      end = range[2] ? Math.min(Number(range[2]), end) : end;
    }
    const headers = {
      'Content-Type': 'application/zip',
      'Accept-Ranges': 'bytes',
      'Content-Length': String(end - start + 1),
      ETag: '"pack-1"',
    };
    if (range) res.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${bytes.length}` });
    else res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    const body = bytes.subarray(start, end + 1);
    if (!url.searchParams.has('slow')) {
      res.end(body);
      return;
    }
    let at = 0;
    const timer = setInterval(() => {
      if (res.destroyed || at >= body.length) {
        clearInterval(timer);
        res.end();
        return;
      }
      res.write(body.subarray(at, at + 16 * 1024));
      at += 16 * 1024;
    }, 100);
    res.on('close', () => clearInterval(timer));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const address = /** @type {import('node:net').AddressInfo} */ (server.address());
      resolve({ base: `http://127.0.0.1:${address.port}`, close: () => server.close() });
    });
  });
}

/**
 * Opens the page in a new tab and answers the first text it paints (read at
 * the first change of the DOM that gives the root text, before that frame is
 * drawn) and when, in milliseconds from the navigation's start.
 */
async function firstPaint(context, address) {
  const tab = await context.newPage();
  await tab.addInitScript(() => {
    const observer = new MutationObserver(() => {
      const text = document.getElementById('root')?.innerText.trim();
      if (!text) return;
      // The page's script ran before the document's content-loaded event: from then on the paint waited for the settings.
      const [load] = /** @type {PerformanceNavigationTiming[]} */ (performance.getEntriesByType('navigation'));
      const at = performance.now();
      window.__zrFirstText = {
        text,
        at: Math.round(at),
        held: Math.round(at - (load?.domContentLoadedEventStart ?? at)),
      };
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true, characterData: true });
  });
  await tab.goto(address);
  const first = await tab.waitForFunction(() => window.__zrFirstText ?? null);
  const value = await first.jsonValue();
  await tab.close();
  return value;
}

const step = (page, name) => page.getByTestId('step-list').getByRole('listitem').filter({ hasText: name });
const toastsOf = (page, kind) => page.locator(`[data-testid=toast][data-kind=${kind}]`);

/** Two frames of the page: what the last change of its state brought (effects included) is drawn. */
const nextFrames = (page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/**
 * Waits until the page has taken in a failed run's closing log line, which the
 * back end sends last: no event of that run can come after it.
 */
async function runClosed(page) {
  await page.waitForFunction(
    () => window.__zrTest.store.getState().fullLogs.some((line) => /\] Failed at step \d+: /.test(line)),
    null,
    { timeout: WAIT },
  );
  await nextFrames(page);
}

/** The commands the page sends from now on, by name, and a wait until every one sent so far is answered. */
function watchCommands(page) {
  const sent = [];
  const answers = [];
  const onRequest = (request) => {
    if (new URL(request.url()).pathname !== '/rpc') return;
    sent.push(JSON.parse(request.postData() ?? '{}').cmd);
    answers.push(request.response());
  };
  page.on('request', onRequest);
  return {
    sent,
    answered: async () => {
      await nextFrames(page);
      await Promise.all(answers);
      await nextFrames(page);
    },
    stop: () => page.off('request', onRequest),
  };
}

/** The Review page's start button, by the intent it reads. */
async function startFromReview(page, intent) {
  await goTo(page, '/review');
  await page.getByRole('heading', { name: 'Review and continue' }).waitFor();
  await page.waitForFunction(() => window.__zrTest.store.getState().validation?.ok === true, null, { timeout: WAIT });
  const start = page.getByRole('button', { name: intent, exact: true });
  await start.waitFor();
  await start.click();
}

/** The password pause, checked whole: dialog, focus, the steps, the status line. */
async function checkPause(page) {
  const asked = page.getByRole('dialog', { name: 'Archive password required' });
  await asked.waitFor({ timeout: WAIT });
  await page.waitForFunction(() => document.activeElement?.id === 'archive-password', null, { timeout: 5000 });
  // The run waits for the player: nothing is being measured.
  await page.waitForFunction(() => document.querySelector('[data-testid=install-time]')?.textContent === '', null, {
    timeout: WAIT,
  });
  // Late events of the stopped run change nothing of it: as it shows now, and
  // once the run's closing line has come in.
  for (const late of [false, true]) {
    if (late) await runClosed(page);
    assert.equal(await step(page, 'Extract Archive').getAttribute('data-state'), 'paused');
    assert.match(await step(page, 'Extract Archive').innerText(), /paused/);
    assert.equal(await step(page, 'Download Archive').getAttribute('data-state'), 'done');
    assert.equal(await step(page, 'Copy New Files').getAttribute('data-state'), 'pending');
    assert.equal(
      await page.getByTestId('install-status').innerText(),
      'Waiting for archive password to continue extraction...',
    );
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'archive-password');
    assert.equal(await page.getByTestId('install-time').innerText(), '');
  }
  return asked;
}

const dirs = scratch('zr-e2e-states-');
const invalidDirs = scratch('zr-e2e-states-invalid-');
const archive = makeArchive(dirs.root);
writeFileSync(join(dirs.game, 'options.txt'), 'fov:0.5\n');
mkdirSync(join(dirs.game, 'saves', 'First World'), { recursive: true });
writeFileSync(join(dirs.game, 'saves', 'First World', 'level.dat'), 'world bytes');
const source = await serveSource(archive);
const shell = startShell(values.shell, dirs, [
  '--version-url',
  `${source.base}/version.txt`,
  '--archive-url',
  `${source.base}/pack.zip`,
  '--no-forge',
]);
// A folder that cannot pass validation, and a run asked for at start.
const invalidShell = startShell(values.shell, invalidDirs, [
  '--minecraft-dir',
  'no/such/relative',
  '--action',
  'install',
  '--auto-run',
  ...OFFLINE,
]);
let browser;
// A second browser for pages as the Windows program shows them (its title bar), or in another locale.
/** @type {Promise<import('playwright-core').Browser> | null} */
let windowsBrowserStarted = null;
const windowsBrowser = () =>
  (windowsBrowserStarted ??= chromium.launch({ executablePath: values.chromium, headless: true, args: CHROMIUM_ARGS }));
let ok = false;
try {
  const url = await shell.url;
  const invalidUrl = await invalidShell.url;
  browser = await launchBrowser(values.chromium, dirs);
  browser.setDefaultTimeout(WAIT);
  browser.setDefaultNavigationTimeout(WAIT);
  const page = await browser.newPage();
  await page.setViewportSize(MIN_WINDOW);
  const cdp = await browser.newCDPSession(page);
  const findings = [];
  let pausesPassed = 0;

  ok = await runCases([
    [
      'Escape on the launcher list inside the chooser closes the list, not the chooser',
      async () => {
        await page.goto(url);
        await page.waitForFunction(() => window.__zrTest?.store.getState().initialized === true, null, {
          timeout: WAIT,
        });
        await page.getByRole('button', { name: 'Get started' }).click();
        const chooser = page.getByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
        const select = chooser.getByRole('combobox');
        await select.waitFor();
        await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');
        await select.press('Enter');
        const list = page.getByRole('listbox');
        await list.waitFor();
        await page.keyboard.press('Escape');
        await list.waitFor({ state: 'detached' });
        assert.ok(await chooser.isVisible(), 'the chooser closed with the list');
        await page.keyboard.press('Escape');
        await chooser.waitFor({ state: 'detached' });
        await page.waitForURL(/\/welcome$/);
      },
    ],
    [
      'a manual folder whose servers.dat cannot be written: the Folder page tells it as a servers.dat failure, once confirmed',
      async () => {
        // A folder of the player's in the list's place, with something in it.
        const serversDat = join(dirs.game, 'servers.dat');
        mkdirSync(serversDat);
        writeFileSync(join(serversDat, 'notes.txt'), 'mine\n');
        const commands = watchCommands(page);
        try {
          await page.getByRole('button', { name: 'Get started' }).click();
          const chooser = page.getByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
          await chooser.getByRole('combobox').waitFor();
          await chooser.getByRole('button', { name: 'Continue' }).click();
          await chooser.waitFor({ state: 'detached' });
          await page.getByText('Folder settings pass validation.').waitFor();
          // Choosing the manual option confirms no folder: nothing is asked of the server list yet.
          await commands.answered();
          assert.ok(!commands.sent.includes('ensure_ziduravadurer_server_entry'), commands.sent.join(', '));
          assert.equal(await page.getByText('Server list update skipped').count(), 0);
          await page.getByRole('button', { name: 'Next' }).click();
          await page.waitForURL(/\/options$/);
          const toast = page
            .locator('[data-testid=toast][data-kind=error]')
            .filter({ hasText: 'Server list update skipped' });
          await toast.waitFor();
          assert.equal(await toast.getByTestId('toast-code').innerText(), 'QX-007');
          assert.equal(
            await toast.getByTestId('toast-message').innerText(),
            "The game's server list (servers.dat) could not be written.",
          );
          assert.equal(readFileSync(join(serversDat, 'notes.txt'), 'utf8'), 'mine\n');
        } finally {
          commands.stop();
          rmSync(serversDat, { recursive: true, force: true });
        }
      },
    ],
    [
      'a reload of /install with no run says so and leads to Review',
      async () => {
        await goTo(page, '/install');
        await page.reload();
        await page.getByRole('heading', { name: 'No run in progress', level: 1 }).waitFor();
        await page
          .getByText('Nothing is being installed or removed right now. Start a run from Review.')
          .first()
          .waitFor();
        assert.equal(await page.getByRole('progressbar').count(), 0);
        findings.push(...(await checkAccessibility(page, 'install, no run')));
        await page.getByTestId('install-actions').getByRole('button', { name: 'Review', exact: true }).click();
        await page.waitForURL(/\/review$/);
      },
    ],
    [
      `the password pause is the same ${PAUSE_RUNS} times over, part of them on a throttled processor`,
      async () => {
        const failures = [];
        for (let run = 0; run < PAUSE_RUNS; run += 1) {
          const rate = [1, 4, 6][run % 3];
          await cdp.send('Emulation.setCPUThrottlingRate', { rate });
          try {
            await startFromReview(page, 'Install');
            await page.waitForURL(/\/install$/);
            const asked = await checkPause(page);
            if (run === 0) findings.push(...(await checkAccessibility(page, 'install, password pause')));
            await page.keyboard.press('Escape');
            await asked.waitFor({ state: 'detached' });
            await page.getByRole('button', { name: 'Continue' }).waitFor();
            pausesPassed += 1;
          } catch (error) {
            failures.push(`run ${run + 1} (throttled ${rate}x): ${error?.message ?? error}`);
          }
        }
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
        console.log(`password pause: ${pausesPassed} of ${PAUSE_RUNS} runs passed`);
        assert.deepEqual(failures, []);
      },
    ],
    [
      'at the smallest window every label fits, in every language, for every step',
      async () => {
        const cut = [];
        try {
          for (const language of LANGUAGES) {
            await page.evaluate((lang) => window.__zrTest.store.getState().patchSettings({ language: lang }), language);
            for (let index = 1; index <= 9; index += 1) {
              // The page after the dismissed dialog shows the step the latest event names.
              await page.evaluate((stepIndex) => {
                const { store } = window.__zrTest;
                store.setState({ progress: { ...store.getState().progress, stepIndex } });
              }, index);
              await nextFrames(page);
              cut.push(...(await cutTexts(page)).map((text) => `${language} /install step ${index}: ${text}`));
            }
            for (const [route, testId] of PAGES) {
              await goTo(page, route);
              await page.getByTestId(testId).waitFor();
              await settle(page);
              cut.push(...(await cutTexts(page)).map((text) => `${language} ${route}: ${text}`));
            }
            await goTo(page, '/install');
            await page.getByTestId('step-list').waitFor();
          }
        } finally {
          await page.evaluate(() => window.__zrTest.store.getState().patchSettings({ language: 'en' }));
        }
        assert.deepEqual([...new Set(cut)], [], JSON.stringify([...new Set(cut)], null, 1));
      },
    ],
    [
      'the right password finishes the run: the ring settles whole at 100 and one success toast tells it',
      async () => {
        await page.emulateMedia({ reducedMotion: 'reduce' });
        try {
          await goTo(page, '/install');
          // The page shown afresh asks by itself; else Continue asks.
          const asked = page.getByRole('dialog', { name: 'Archive password required' });
          if (
            !(await asked.waitFor({ timeout: 3000 }).then(
              () => true,
              () => false,
            ))
          ) {
            await page.getByTestId('install-actions').getByRole('button', { name: 'Continue' }).click();
          }
          await asked.getByLabel('Archive password').fill(PASSWORD);
          await asked.getByLabel('Archive password').press('Enter');
          // Read in the page at the first frame that shows 100 %: the page moves on
          // to the summary 750 ms later, sooner than a loaded machine answers twice.
          const seen = await page.waitForFunction(
            () => {
              const number = document.querySelector('[data-testid=progress-ring-number]');
              if (!number?.textContent?.startsWith('100')) return null;
              const arc = document.querySelector('[data-testid=progress-ring-arc]');
              return {
                dash: parseFloat(arc?.getAttribute('stroke-dasharray') ?? ''),
                headline: document.querySelector('h1')?.textContent,
              };
            },
            null,
            { timeout: 3 * WAIT, polling: 'raf' },
          );
          const { dash, headline } = await seen.jsonValue();
          // The arc that follows the spinner is a whole circle's dash, not the spinner's short one.
          assert.ok(Math.abs(dash - 2 * Math.PI * 100) < 1, `arc dash ${dash}`);
          assert.equal(headline, 'Installing...');
        } finally {
          await page.emulateMedia({ reducedMotion: 'no-preference' });
        }
        await page.waitForURL(/\/done$/, { timeout: WAIT });
        await page.getByRole('heading', { name: 'Setup complete' }).waitFor();
        assert.equal(await toastsOf(page, 'success').count(), 1);
        assert.equal(await toastsOf(page, 'error').count(), 0);
        assert.equal(readFileSync(join(dirs.game, 'saves', 'First World', 'level.dat'), 'utf8'), 'world bytes');
      },
    ],
    [
      'a confirmed reinstall cancelled during its download: the step reads cancelled, and Retry runs it again as confirmed',
      async () => {
        await page.evaluate(
          (slow) => window.__zrTest.store.getState().patchSettings({ modpackUrl: slow }),
          `${source.base}/pack.zip?slow=1`,
        );
        await startFromReview(page, 'Reinstall');
        const question = page.getByRole('dialog', { name: 'Already up to date' });
        await question.getByRole('button', { name: 'Reinstall' }).click();
        await page.waitForURL(/\/install$/);
        await page.getByRole('heading', { name: 'Reinstalling...', level: 1 }).waitFor();
        await page.waitForFunction(
          () =>
            document
              .querySelector('[data-testid=step-list] li[data-state=running]')
              ?.textContent?.includes('Download Archive'),
          null,
          { timeout: WAIT },
        );
        // The trickling download is measured: its time left shows while it runs.
        await page.getByText('Time remaining').waitFor();
        await page.getByRole('button', { name: 'Cancel' }).click();
        await page.getByText('Installation cancelled safely.', { exact: true }).first().waitFor();
        // No time frozen from the stopped download.
        await page.waitForFunction(() => document.querySelector('[data-testid=install-time]')?.textContent === '');
        assert.equal(await step(page, 'Download Archive').getAttribute('data-state'), 'cancelled');
        assert.equal(await step(page, 'Version Check').getAttribute('data-state'), 'done');
        findings.push(...(await checkAccessibility(page, 'install, cancelled')));
        // The ring from unknown to 100 %, as a run's last event brings it: once the
        // spring settles, the arc is the whole circle.
        const ring = async (overallProgress, running) =>
          page.evaluate(
            ([value, run]) => {
              const { store } = window.__zrTest;
              store.setState({ running: run, progress: { ...store.getState().progress, overallProgress: value } });
            },
            [overallProgress, running],
          );
        await ring(null, true);
        await page.getByTestId('progress-ring-spinner').waitFor();
        await ring(20, true);
        await page.getByTestId('progress-ring-arc').waitFor();
        await ring(100, true);
        await page.waitForFunction(
          (circumference) => {
            const arc = document.querySelector('[data-testid=progress-ring-arc]');
            if (!arc) return false;
            const style = getComputedStyle(arc);
            return (
              Math.abs(parseFloat(style.strokeDasharray) - circumference) < 1 &&
              Math.abs(parseFloat(style.strokeDashoffset)) < 0.5
            );
          },
          2 * Math.PI * 100,
          { timeout: WAIT },
        );
        await ring(100, false);
        await page.getByRole('button', { name: 'Retry' }).click();
        // The run starts again, still a reinstall; no question, no stale page.
        await page.getByRole('button', { name: 'Cancel' }).waitFor();
        assert.equal(await page.getByRole('dialog', { name: 'Already up to date' }).count(), 0);
        assert.equal(await page.getByRole('heading', { level: 1 }).innerText(), 'Reinstalling...');
        const request = await page.evaluate(() => window.__zrTest.store.getState().attempt);
        assert.deepEqual({ started: request.started, force: request.force }, { started: true, force: true });
        await page.getByRole('button', { name: 'Cancel' }).click();
        await page.getByText('Installation cancelled safely.', { exact: true }).first().waitFor();
        await page.evaluate(
          (fast) => window.__zrTest.store.getState().patchSettings({ modpackUrl: fast }),
          `${source.base}/pack.zip`,
        );
      },
    ],
    [
      'a run whose archive is gone raises one toast, and the summary names the cause',
      async () => {
        await page.evaluate(
          (missing) => window.__zrTest.store.getState().patchSettings({ modpackUrl: missing }),
          `${source.base}/missing.zip`,
        );
        try {
          await startFromReview(page, 'Reinstall');
          await page
            .getByRole('dialog', { name: 'Already up to date' })
            .getByRole('button', { name: 'Reinstall' })
            .click();
          await page.waitForURL(/\/done$/, { timeout: 3 * WAIT });
          await page.getByRole('heading', { name: 'Setup failed' }).waitFor();
          await page.getByText('The app could not reach the update source.').first().waitFor();
          const errors = toastsOf(page, 'error');
          await errors.first().waitFor();
          // Counted once nothing more of the run can come.
          await runClosed(page);
          assert.equal(await errors.count(), 1);
          assert.equal(await errors.getByTestId('toast-title').innerText(), 'Setup did not finish');
          assert.equal(await errors.getByTestId('toast-code').innerText(), 'QX-003');
          assert.equal(readFileSync(join(dirs.game, 'saves', 'First World', 'level.dat'), 'utf8'), 'world bytes');
        } finally {
          await page.evaluate(
            (fast) => window.__zrTest.store.getState().patchSettings({ modpackUrl: fast }),
            `${source.base}/pack.zip`,
          );
        }
      },
    ],
    [
      'an automatic run on a folder that fails validation says it did not start, why, and offers Back and Review',
      async () => {
        const run = await browser.newPage();
        try {
          await run.setViewportSize(MIN_WINDOW);
          // Notes that an error toast was shown, however soon it goes again.
          await run.addInitScript(() => {
            new MutationObserver(() => {
              if (document.querySelector('[data-testid=toast][data-kind=error]')) window.__zrErrorToastSeen = true;
            }).observe(document, { childList: true, subtree: true });
          });
          await run.goto(invalidUrl);
          await run.waitForURL(/\/install$/);
          await run.getByRole('heading', { name: 'The run did not start', level: 1 }).waitFor();
          const why = await run.getByTestId('install-status').innerText();
          assert.match(why, /Minecraft directory must be a full path/);
          // Still so once the error toast has gone: nothing looks busy.
          await run.waitForFunction(
            () => window.__zrErrorToastSeen === true && !document.querySelector('[data-testid=toast][data-kind=error]'),
            null,
            { timeout: WAIT },
          );
          await run.getByRole('heading', { name: 'The run did not start', level: 1 }).waitFor();
          assert.equal(await run.getByRole('progressbar').count(), 0);
          assert.equal(await run.getByText('Working...').count(), 0);
          findings.push(...(await checkAccessibility(run, 'install, not started')));
          await run.getByRole('button', { name: 'Back' }).click();
          await run.waitForURL(/\/path$/);

          // Settings' Remove files on the same folder.
          await goTo(run, '/settings');
          await run.getByRole('button', { name: 'Remove files' }).click();
          await run
            .getByRole('dialog', { name: 'Remove ZiduravaduRER?' })
            .getByRole('button', { name: 'Remove files' })
            .click();
          await run.waitForURL(/\/install$/);
          await run.getByRole('heading', { name: 'The run did not start', level: 1 }).waitFor();
          assert.equal(await run.getByTestId('step-list').count(), 0);
          await run.getByRole('button', { name: 'Back' }).click();
          await run.waitForURL(/\/settings$/);
          await goTo(run, '/error-codes');
          await run.getByRole('heading', { level: 1, name: 'Error code reference' }).waitFor();
          findings.push(...(await checkAccessibility(run, 'error codes')));
        } finally {
          await run.close();
        }
      },
    ],
    [
      'the first paint speaks the saved language, and flags on a first start leave the browser its say',
      async () => {
        // The invalid shell's flags wrote its settings file at start: no language in it.
        const context = await (await windowsBrowser()).newContext({ locale: 'de-DE' });
        try {
          const first = await firstPaint(context, invalidUrl);
          assert.match(first.text, /Einstellungen/, first.text);
          assert.doesNotMatch(first.text, /\bSettings\b/, first.text);
          // A saved choice wins over the browser's (saved through the main page, on the same shell).
          const saveLanguage = (language) =>
            page.evaluate(async (lang) => {
              const { api } = window.__zrTest;
              await api.saveSettings({ ...(await api.loadSettings()), language: lang });
            }, language);
          await saveLanguage('ro');
          try {
            const again = await firstPaint(context, url);
            assert.match(again.text, /Setari/, again.text);
            console.log(
              `first text painted ${first.at} ms after the navigation began (${first.held} ms after the script ran) in the browser's language, ${again.at} ms (${again.held} ms) in the saved one`,
            );
          } finally {
            await saveLanguage('en');
          }
        } finally {
          await context.close();
        }
      },
    ],
    [
      'at the default and the smallest window each page shows its primary action and the stepper stays clear of the title bar',
      async () => {
        const context = await (await windowsBrowser()).newContext({ userAgent: WINDOWS_AGENT });
        const seen = [];
        try {
          const win = await context.newPage();
          await win.setViewportSize(DEFAULT_WINDOW);
          await win.goto(url);
          await win.waitForFunction(() => window.__zrTest?.store.getState().initialized === true);
          // The longest texts: German at both sizes, Romanian at the smallest.
          /** @type {Array<{ size: { width: number; height: number }; languages: string[] }>} */
          const walks = [
            { size: DEFAULT_WINDOW, languages: ['de'] },
            { size: MIN_WINDOW, languages: ['de', 'ro'] },
          ];
          for (const { size, languages } of walks) {
            await win.setViewportSize(size);
            for (const language of languages) {
              await win.evaluate(
                (lang) => window.__zrTest.store.getState().patchSettings({ language: lang }),
                language,
              );
              for (const [route, testId] of [...PAGES, ['/install', 'install-page'], ['/done', 'done-no-result']]) {
                await goTo(win, route);
                await win.getByTestId(testId).waitFor();
                await settle(win);
                const where = `${language} ${size.width}x${size.height} ${route}`;
                const layout = await win.evaluate(() => {
                  const bar = document.querySelector('[data-testid=title-bar]')?.getBoundingClientRect();
                  const primary = [...document.querySelectorAll('main [data-variant=primary]')].map((button) => {
                    const box = button.getBoundingClientRect();
                    return { text: button.textContent, top: box.top, bottom: box.bottom };
                  });
                  const stepperAt = () =>
                    document.querySelector('[data-testid=wizard-stepper]')?.getBoundingClientRect();
                  const covered = [];
                  const end = document.documentElement.scrollHeight - window.innerHeight;
                  for (const y of [end / 3, end / 2, end]) {
                    window.scrollTo(0, y);
                    const stepper = stepperAt();
                    const barNow = document.querySelector('[data-testid=title-bar]')?.getBoundingClientRect();
                    // Covered: part of it under the bar, part of it below.
                    if (stepper && barNow && stepper.top < barNow.bottom - 1 && stepper.bottom > barNow.bottom + 1)
                      covered.push(Math.round(y));
                  }
                  window.scrollTo(0, 0);
                  return { barBottom: bar?.bottom ?? 0, height: window.innerHeight, primary, covered };
                });
                seen.push(`${where}: ${layout.primary.map((p) => `${p.text} ${Math.round(p.bottom)}`).join(', ')}`);
                for (const button of layout.primary) {
                  assert.ok(
                    button.top >= layout.barBottom && button.bottom <= layout.height,
                    `${where}: "${button.text}" lies at ${Math.round(button.top)}-${Math.round(button.bottom)} of ${layout.height}`,
                  );
                }
                assert.deepEqual(layout.covered, [], `${where}: the title bar covers the stepper`);
              }
            }
          }
        } finally {
          console.log(`primary actions (bottom edge):\n  ${seen.join('\n  ')}`);
          await context.close();
        }
      },
    ],
    [
      "while toasts show, each lies wholly inside the window and the title bar's window buttons take the clicks at 1,160 and 1,600 px",
      async () => {
        const windows = await windowsBrowser();
        {
          const context = await windows.newContext({ userAgent: WINDOWS_AGENT });
          context.setDefaultTimeout(WAIT);
          const win = await context.newPage();
          const token = new URL(invalidUrl).searchParams.get('token');
          const windowState = async () =>
            (await fetch(new URL('/__window', invalidUrl), { headers: { 'X-Token': token } })).json();
          for (const width of [1160, 1600]) {
            await win.setViewportSize({ width, height: MIN_WINDOW.height });
            await win.goto(invalidUrl);
            const bar = win.getByTestId('title-bar');
            await bar.waitFor();
            await win.waitForFunction(() => window.__zrTest?.store.getState().initialized === true, null, {
              timeout: WAIT,
            });
            await win.evaluate(async () => {
              const { store } = window.__zrTest;
              for (const n of [1, 2, 3, 4]) {
                store.setState({ error: `Failed to copy mods/part-${n}.jar: Input/output error` });
                await new Promise((resolve) => setTimeout(resolve, 30));
              }
            });
            // The newest shows; the oldest that would reach below the window went, and
            // once the rest have moved up every toast lies wholly inside the window.
            await win.getByTestId('toast').filter({ hasText: 'part-4' }).waitFor();
            const inside = await win
              .waitForFunction(
                () => {
                  const boxes = [...document.querySelectorAll('[data-testid=toast]')].map((toast) =>
                    toast.getBoundingClientRect(),
                  );
                  return boxes.length >= 2 && boxes.every((box) => box.top >= 0 && box.bottom <= window.innerHeight);
                },
                null,
                { polling: 100, timeout: WAIT },
              )
              .then(
                () => true,
                () => false,
              );
            const boxes = await win.evaluate(() =>
              [...document.querySelectorAll('[data-testid=toast]')].map((toast) => {
                const box = toast.getBoundingClientRect();
                return { top: box.top, bottom: box.bottom };
              }),
            );
            assert.ok(inside, `toasts at ${JSON.stringify(boxes)} in a window ${MIN_WINDOW.height} px high`);
            for (const name of ['Minimize', 'Maximize', 'Close']) {
              const free = await bar.getByRole('button', { name }).evaluate((button) => {
                const box = button.getBoundingClientRect();
                const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
                const toasts = [...document.querySelectorAll('[data-testid=toast]')].map((t) =>
                  t.getBoundingClientRect(),
                );
                const overlaps = toasts.some(
                  (t) => t.left < box.right && t.right > box.left && t.top < box.bottom && t.bottom > box.top,
                );
                return button.contains(hit) && !overlaps;
              });
              assert.ok(free, `${name} is covered at ${width} px`);
            }
            if (width === 1160) findings.push(...(await checkAccessibility(win, 'toasts over the title bar')));
            await bar.getByRole('button', { name: 'Maximize' }).click();
            await win.waitForFunction(() => document.querySelector('[data-maximized=true]') !== null);
            await bar.getByRole('button', { name: 'Maximize' }).click();
            await win.waitForFunction(() => document.querySelector('[data-maximized=false]') !== null);
            await bar.getByRole('button', { name: 'Minimize' }).click();
            assert.equal((await windowState()).minimized, true);
          }
          await win.getByTestId('title-bar').getByRole('button', { name: 'Close' }).click();
          assert.equal(await invalidShell.exited(), 0);
        }
      },
    ],
  ]);
  const minor = findings.map((v) => `${v.impact} ${v.id}\n    ${v.nodes.join('\n    ')}`);
  if (minor.length) console.log(`accessibility findings below serious:\n  ${[...new Set(minor)].join('\n  ')}`);
} catch (error) {
  console.error(error?.stack ?? error);
} finally {
  if (!ok) console.error(shell.output());
  await browser?.close().catch(() => undefined);
  if (windowsBrowserStarted) await (await windowsBrowserStarted).close().catch(() => undefined);
  await shell.stop();
  await invalidShell.stop();
  source.close();
  dirs.remove();
  invalidDirs.remove();
}
process.exit(ok ? 0 : 1);
