import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // The suite shares its machine with builds, so a busy core must not fail a
    // test: these limits only end a hung one (ctest's budget bounds the run).
    testTimeout: 600000,
    hookTimeout: 600000,
  },
});
