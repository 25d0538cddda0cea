import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { setTransport } from '../src/shell';

// findBy and waitFor wait on conditions; on a busy machine an answer can take
// longer than the library's one second.
configure({ asyncUtilTimeout: 10000 });

afterEach(() => {
  cleanup();
  setTransport(null);
  window.sessionStorage.clear();
});
