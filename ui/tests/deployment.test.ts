// The interface's release links must be the back end's release defaults: both
// come from the build's host settings.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DEFAULT_RELEASE_ARCHIVE_URL, LEGACY_SHARE_DOMAIN, RELEASE_FILE_HOST } from '../src/config/deployment';

const cmake = readFileSync(join(__dirname, '../../installer/settings/CMakeLists.txt'), 'utf8');
const setting = (name: string) => cmake.match(new RegExp(`set\\(${name} "([^"]*)"`))?.[1];

describe('deployment addresses', () => {
  it('match the back end build settings', () => {
    expect(setting('ZR_DOWNLOAD_HOST')).toBe(RELEASE_FILE_HOST);
    expect(setting('ZR_LEGACY_SHARE_DOMAIN')).toBe(LEGACY_SHARE_DOMAIN);
    expect(new URL(DEFAULT_RELEASE_ARCHIVE_URL).host).toBe(RELEASE_FILE_HOST);
  });
});
