import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { setTransport } from '../src/shell';

// findBy and waitFor wait on conditions; on a busy machine an answer can take
// longer than the library's one second, or many; a wait that is met returns at once.
configure({ asyncUtilTimeout: 120000 });

afterEach(() => {
  cleanup();
  setTransport(null);
  window.sessionStorage.clear();
});
