// End-to-end harness: the real loopback shell with the real back end, and
// the system's Chromium driven by playwright-core (no browser is downloaded).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

/** A scratch folder tree for one shell: HOME, XDG folders, a game folder. */
export function scratch(prefix = 'zr-e2e-') {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    root,
    home: join(root, 'home'),
    config: join(root, 'config'),
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    game: join(root, 'minecraft'),
    profile: join(root, 'chromium-profile'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  return { ...dirs, remove: () => rmSync(root, { recursive: true, force: true }) };
}

/**
 * Starts the http shell with the program's flags; resolves with its page URL
 * (which carries the token) once the shell prints it.
 */
export function startShell(shellPath, dirs, programArgs = []) {
  const env = {
    ...process.env,
    HOME: dirs.home,
    USERPROFILE: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    APPDATA: dirs.config,
    LOCALAPPDATA: dirs.data,
    TMPDIR: dirs.root,
  };
  const child = spawn(shellPath, ['--port', '0', '--minecraft-dir', dirs.game, ...programArgs], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exit = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the shell printed no URL:\n${output}`)), 30000);
    const look = (chunk) => {
      output += chunk;
      const match = output.match(/http:\/\/127\.0\.0\.1:\d+\/\S*token=[0-9A-Za-z]+/);
      if (match) {
        clearTimeout(timer);
        resolve(match[0]);
      }
    };
    child.stdout.setEncoding('utf8').on('data', look);
    child.stderr.setEncoding('utf8').on('data', look);
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the shell ended with ${code}:\n${output}`));
    });
  });
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
    });
  /** The exit code once the shell has ended by itself (after its window closed). */
  const exited = () => exit;
  return { url, stop, exited, output: () => output };
}

export async function launchBrowser(chromiumPath, dirs) {
  return chromium.launchPersistentContext(dirs.profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

/** Runs named async cases in order and prints one closing summary line. */
export async function runCases(cases) {
  let passed = 0;
  let failed = 0;
  for (const [name, fn, options] of cases) {
    if (options?.skip) {
      console.log(`skip - ${name}: ${options.skip}`);
      continue;
    }
    const started = Date.now();
    try {
      await fn();
      passed += 1;
      console.log(`ok - ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`not ok - ${name}\n${error?.stack ?? error}`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0;
}
