// The shared table of back-end texts (tests/fixtures/backend-texts.json),
// read as it is so the interface's tests and the C++ tests cannot drift.
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { ScenarioTexts } from '../src/shell/mockBackend';

export const BACKEND_TEXTS_PATH =
  process.env.ZR_BACKEND_TEXTS ?? resolve(__dirname, '../../tests/fixtures/backend-texts.json');

export function loadBackendTable(): Record<string, unknown> | null {
  if (!existsSync(BACKEND_TEXTS_PATH)) return null;
  return JSON.parse(readFileSync(BACKEND_TEXTS_PATH, 'utf8')) as Record<string, unknown>;
}

/** Finds a text anywhere in the table by key name (first match, depth first). */
function find(table: unknown, key: string): unknown {
  if (!table || typeof table !== 'object') return undefined;
  const record = table as Record<string, unknown>;
  if (key in record) return record[key];
  for (const value of Object.values(record)) {
    const hit = find(value, key);
    if (hit !== undefined) return hit;
  }
  return undefined;
}

function text(table: unknown, ...keys: string[]): string | undefined {
  for (const key of keys) {
    const value = find(table, key);
    if (typeof value === 'string') return value;
  }
  return undefined;
}

function list(table: unknown, ...keys: string[]): string[] | undefined {
  for (const key of keys) {
    const value = find(table, key);
    if (Array.isArray(value) && value.every((v) => typeof v === 'string')) return value as string[];
  }
  return undefined;
}

/** The scenario texts from the table; null while the table lacks any of them. */
export function scenarioTexts(): ScenarioTexts | null {
  const table = loadBackendTable();
  if (!table) return null;
  const texts = {
    installSteps: list(table, 'installSteps', 'install_steps', 'installStepNames', 'install_step_names'),
    uninstallSteps: list(table, 'uninstallSteps', 'uninstall_steps', 'uninstallStepNames', 'uninstall_step_names'),
    downloadedArchive: text(table, 'downloadedArchive', 'downloaded_archive'),
    cancelled: text(table, 'cancelled', 'cancelledByUser', 'cancelled_by_user'),
    passwordRequired: text(table, 'passwordRequired', 'password_required', 'archivePasswordRequired'),
    wrongPassword: text(table, 'wrongPassword', 'wrong_password', 'archivePasswordWrong', 'invalidPassword'),
    anotherRun: text(table, 'anotherRun', 'another_operation_running', 'anotherOperationRunning', 'busy'),
  };
  return Object.values(texts).every((v) => v !== undefined) ? (texts as ScenarioTexts) : null;
}
