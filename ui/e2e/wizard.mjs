// End-to-end walk through the whole wizard on the real http shell, from the
// keyboard where a player would use it: a scratch game folder with a world, a
// local archive, every page checked with axe-core in both themes and photographed.
// node e2e/wizard.mjs --shell <http shell> [--chromium <path>] [--shots <dir>]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { launchBrowser, runCases, scratch, startShell } from './harness.mjs';
import { WAIT, checkAccessibility, goTo, settle, setTheme } from './pageChecks.mjs';

const { values } = parseArgs({
  options: {
    shell: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    shots: { type: 'string' },
  },
});
if (!values.shell) {
  console.error('usage: node e2e/wizard.mjs --shell <ziduravadurer-http-shell> [--chromium <path>] [--shots <dir>]');
  process.exit(2);
}
if (values.shots) mkdirSync(values.shots, { recursive: true });
// Sources on a closed loopback port: the version check fails at once, offline.
const OFFLINE = [
  '--version-url',
  'http://127.0.0.1:9/version.txt',
  '--archive-url',
  'http://127.0.0.1:9/ZiduravaduRERFiles.zip',
];

const PASSWORD = 'ember-42';

/** The maker's packs are password-protected zips. */
function makeArchive(root) {
  const pack = join(root, 'pack');
  for (const folder of ['mods', 'config', 'shaderpacks']) mkdirSync(join(pack, folder), { recursive: true });
  writeFileSync(join(pack, 'mods', 'ember-core.jar'), 'mod bytes\n');
  writeFileSync(join(pack, 'config', 'ember.toml'), 'glow = true\n');
  writeFileSync(join(pack, 'shaderpacks', 'readme.txt'), 'shaders\n');
  const zip = join(root, 'local-pack.zip');
  execFileSync('7z', ['a', '-tzip', `-p${PASSWORD}`, '-mem=AES256', zip, 'mods', 'config', 'shaderpacks'], {
    cwd: pack,
    stdio: 'ignore',
  });
  return zip;
}

/** Shoots the page at rest in the dark and the light theme, then puts the theme back. */
async function shoot(page, name) {
  if (!values.shots) return;
  await settle(page);
  const before = await page.evaluate(() => window.__zrTest.store.getState().settings?.theme);
  for (const theme of ['dark', 'light']) {
    await setTheme(page, theme);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await page.screenshot({ path: join(values.shots, `${name}-${theme}.png`) });
  }
  await setTheme(page, before);
}

/** Polls a condition: a file the back end writes, or a control's state after a key. */
async function until(what, test) {
  const deadline = Date.now() + WAIT;
  while (!(await test())) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${WAIT} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Presses Tab until the element with this accessible role and name has focus. */
async function tabTo(page, role, name, limit = 40) {
  const target = page.getByRole(role, { name, exact: true });
  await target.waitFor();
  await settle(page);
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press('Tab');
    if (await target.evaluate((el) => el === document.activeElement).catch(() => false)) {
      const outline = await target.evaluate((el) => getComputedStyle(el).outlineStyle);
      assert.notEqual(outline, 'none', `${name} shows no focus ring`);
      return target;
    }
  }
  throw new Error(`Tab never reached ${role} "${name}"`);
}

const dirs = scratch('zr-e2e-wizard-');
const archive = makeArchive(dirs.root);
writeFileSync(join(dirs.game, 'options.txt'), 'fov:0.5\n');
mkdirSync(join(dirs.game, 'saves', 'First World'), { recursive: true });
writeFileSync(join(dirs.game, 'saves', 'First World', 'level.dat'), 'world bytes');
const shell = startShell(values.shell, dirs, OFFLINE);
let browser;
let ok = false;
try {
  const url = await shell.url;
  browser = await launchBrowser(values.chromium, dirs);
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1440, height: 1000 });
  page.setDefaultTimeout(WAIT);
  page.setDefaultNavigationTimeout(WAIT);
  const findings = {};

  ok = await runCases([
    [
      'Welcome: the greeting and the promotion card, Enter on Get started',
      async () => {
        await page.goto(url);
        await page.getByRole('heading', { name: 'ZiduravaduRER Setup', level: 1 }).waitFor();
        await page.waitForFunction(() => window.__zrTest?.store.getState().initialized === true);
        await page.getByText('Step into Harrowfen').waitFor();
        findings.welcome = await checkAccessibility(page, 'welcome');
        await shoot(page, '01-welcome');
        await (await tabTo(page, 'button', 'Get started')).press('Enter');
        await page.waitForURL(/\/path$/);
      },
    ],
    [
      'Folder: the chooser offers the manual choice on a machine without launchers; the folder validates and gets its server entry',
      async () => {
        const chooser = page.getByRole('dialog', { name: 'Which Minecraft launcher do you use?' });
        await chooser.waitFor();
        const select = chooser.getByRole('combobox');
        await select.waitFor();
        assert.match(await select.innerText(), /Other launcher \/ manual path/);
        // Focus starts on the select, once the list has arrived.
        await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');
        findings.chooser = await checkAccessibility(page, 'launcher chooser');
        await shoot(page, '02-folder-chooser');
        // Tab moves on inside the dialog to Continue.
        await (await tabTo(page, 'button', 'Continue')).press('Enter');
        await chooser.waitFor({ state: 'detached' });
        // The manual section opens with Enter when it is closed.
        const field = page.getByLabel('Minecraft folder');
        if (!(await field.isVisible())) {
          const section = await tabTo(page, 'button', 'Advanced: manual path');
          await section.press('Enter');
          await field.waitFor();
        }
        assert.equal(await field.inputValue(), dirs.game);
        await page.getByText('Folder settings pass validation.').waitFor();
        await page.getByText('No existing ZiduravaduRER setup was detected in this folder.').waitFor();
        // The manual folder's server list gets the entry once the player confirms it, before any run.
        const serversDat = join(dirs.game, 'servers.dat');
        assert.equal(existsSync(serversDat), false, 'the entry was written before the folder was confirmed');
        findings.folder = await checkAccessibility(page, 'folder');
        await shoot(page, '03-folder');
        await (await tabTo(page, 'button', 'Next')).press('Enter');
        await page.waitForURL(/\/options$/);
        await until('servers.dat for the confirmed folder', () => existsSync(serversDat));
      },
    ],
    [
      'Options: Beta asks for links and Escape keeps release; NeoForge off and a local archive through the keyboard',
      async () => {
        await page.getByRole('heading', { name: 'Setup options' }).waitFor();
        const release = await tabTo(page, 'radio', 'Release');
        await release.press('ArrowRight');
        const beta = page.getByRole('dialog', { name: 'Beta source links' });
        await beta.waitFor();
        findings.betaDialog = await checkAccessibility(page, 'beta dialog');
        await shoot(page, '04-options-beta-links');
        await page.keyboard.press('Escape');
        await beta.waitFor({ state: 'detached' });
        assert.equal(await page.getByRole('radio', { name: 'Release' }).getAttribute('aria-checked'), 'true');

        const forge = page.getByRole('switch', { name: 'Install NeoForge' });
        await forge.focus();
        await page.keyboard.press('Space');
        await until('NeoForge switched off', async () => !(await forge.isChecked()));
        await (await tabTo(page, 'button', 'Advanced options')).press('Enter');
        const local = page.getByLabel('Local archive path override');
        await local.waitFor();
        await local.focus();
        await page.keyboard.type(archive);
        findings.options = await checkAccessibility(page, 'options');
        await shoot(page, '05-options');
        const next = page.getByRole('button', { name: 'Next' });
        await until('Next enabled', () => next.isEnabled());
        await (await tabTo(page, 'button', 'Next')).press('Enter');
        await page.waitForURL(/\/review$/);
      },
    ],
    [
      'Review: the choices, the local archive override and the steps; Space on Install starts the run',
      async () => {
        await page.getByRole('heading', { name: 'Review and continue' }).waitFor();
        await page.getByText('Confirm settings and start the install run.', { exact: true }).waitFor();
        await page.getByText(`Local archive override: ${archive}`).waitFor();
        const options = await page.getByTestId('review-options').innerText();
        assert.match(options, /NeoForge profile: No/);
        assert.match(options, /Launcher: Other launcher \/ manual path/);
        await page.getByTestId('review-steps').getByText('Copy New Files').waitFor();
        const start = page.getByRole('button', { name: 'Install', exact: true });
        await page.waitForFunction(() => window.__zrTest.store.getState().validation?.ok === true);
        findings.review = await checkAccessibility(page, 'review');
        await shoot(page, '06-review');
        await (await tabTo(page, 'button', 'Install')).focus();
        await start.press('Space');
        await page.waitForURL(/\/install$/);
      },
    ],
    [
      'the run ends on the Done page with the pack in place and the world untouched',
      async () => {
        const asked = page.getByRole('dialog', { name: 'Archive password required' });
        await asked.waitFor();
        findings.install = await checkAccessibility(page, 'install');
        await shoot(page, '07-install-password');
        const password = asked.getByLabel('Archive password');
        await password.fill(PASSWORD);
        await password.press('Enter');
        await asked.waitFor({ state: 'detached' });
        await page.waitForURL(/\/done$/, { timeout: 2 * WAIT }).catch(async (error) => {
          if (values.shots) await page.screenshot({ path: join(values.shots, 'install-stalled.png') });
          console.error(
            await page.evaluate(() =>
              JSON.stringify({
                e: window.__zrTest.store.getState().error,
                logs: window.__zrTest.store.getState().logs.slice(-8),
              }),
            ),
          );
          throw error;
        });
        await page.getByRole('heading', { name: 'Setup complete' }).waitFor();
        // The run's success toast reports nothing: no error info to copy.
        const success = page.locator('[data-testid=toast][data-kind=success]');
        await success.first().waitFor();
        assert.equal(await success.getByRole('button', { name: 'Copy error info' }).count(), 0);
        findings.done = await checkAccessibility(page, 'done');
        await shoot(page, '08-done');
        assert.equal(readFileSync(join(dirs.game, 'mods', 'ember-core.jar'), 'utf8'), 'mod bytes\n');
        assert.equal(readFileSync(join(dirs.game, 'config', 'ember.toml'), 'utf8'), 'glow = true\n');
        assert.equal(readFileSync(join(dirs.game, 'saves', 'First World', 'level.dat'), 'utf8'), 'world bytes');
        // Nothing here saved the settings: the run took them with its request.
        const scan = await page.evaluate(() => window.__zrTest.api.scanEnvironment());
        assert.equal(scan.settings.localArchivePath, '');
      },
    ],
    [
      'Settings: theme, Save and the remove dialog from the keyboard',
      async () => {
        await goTo(page, '/settings');
        await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
        findings.settings = await checkAccessibility(page, 'settings');
        await shoot(page, '09-settings');
        const theme = await tabTo(page, 'combobox', 'Theme');
        await theme.press('Enter');
        await page.getByRole('option', { name: 'Light' }).click();
        await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
        await (await tabTo(page, 'button', 'Save')).press('Enter');
        await page.getByText('Settings updated.').waitFor();
        const saved = await page.evaluate(() => window.__zrTest.api.loadSettings());
        assert.equal(saved.theme, 'light');
        await (await tabTo(page, 'button', 'Remove files')).press('Enter');
        const danger = page.getByRole('dialog', { name: 'Remove ZiduravaduRER?' });
        await danger.waitFor();
        findings.removeDialog = await checkAccessibility(page, 'remove dialog');
        await shoot(page, '10-settings-remove');
        await page.keyboard.press('Escape');
        await danger.waitFor({ state: 'detached' });
        assert.ok(existsSync(join(dirs.game, 'mods', 'ember-core.jar')));
      },
    ],
    [
      'About: the version from the shell and the credits',
      async () => {
        await goTo(page, '/about');
        await page.getByRole('heading', { name: 'About', level: 1 }).waitFor();
        const version = page.getByTestId('about-version');
        await until('the version from the shell', async () => (await version.innerText()) === 'v1.1.0');
        findings.about = await checkAccessibility(page, 'about');
        await shoot(page, '11-about');
        const dismiss = await tabTo(page, 'button', 'Dismiss');
        await dismiss.press('Enter');
        await page.getByTestId('promo-about').waitFor({ state: 'detached' });
        await goTo(page, '/settings');
        await page.getByTestId('promo-settings').waitFor();
      },
    ],
  ]);
  const minor = Object.entries(findings).flatMap(([where, list]) =>
    (list ?? []).map((v) => `${where}: ${v.impact} ${v.id}\n    ${v.nodes.join('\n    ')}`),
  );
  if (minor.length) console.log(`accessibility findings below serious:\n  ${minor.join('\n  ')}`);
} catch (error) {
  console.error(error?.stack ?? error);
} finally {
  if (!ok) console.error(shell.output());
  await browser?.close().catch(() => undefined);
  await shell.stop();
  dirs.remove();
}
process.exit(ok ? 0 : 1);
