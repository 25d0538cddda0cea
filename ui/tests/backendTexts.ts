// The shared table of back-end texts (shared-texts/backend-texts.json),
// read as it is so the interface's tests and the C++ tests cannot drift.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { ScenarioTexts } from '../src/shell/mockBackend';

export const BACKEND_TEXTS_PATH =
  process.env.ZR_BACKEND_TEXTS ?? resolve(__dirname, '../../shared-texts/backend-texts.json');

export function loadBackendTable(): Record<string, unknown> {
  return JSON.parse(readFileSync(BACKEND_TEXTS_PATH, 'utf8')) as Record<string, unknown>;
}

function at(table: Record<string, unknown>, path: string): unknown {
  let value: unknown = table;
  for (const key of path.split('.')) {
    value = value && typeof value === 'object' ? (value as Record<string, unknown>)[key] : undefined;
  }
  if (value === undefined) throw new Error(`backend-texts.json has no ${path}`);
  return value;
}

/** The scenario texts from the table; a missing key fails the tests loudly. */
export function scenarioTexts(): ScenarioTexts {
  const table = loadBackendTable();
  return {
    installSteps: at(table, 'installSteps') as string[],
    uninstallSteps: at(table, 'uninstallSteps') as string[],
    downloadedArchive: at(table, 'logLines.downloadedArchive') as string,
    cancelled: at(table, 'results.cancelled') as string,
    passwordRequired: at(table, 'results.passwordRequired') as string,
    wrongPassword: at(table, 'extraction.wrongPassword') as string,
    anotherRun: at(table, 'results.operationRunning') as string,
  };
}
