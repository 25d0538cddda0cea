// On the loopback test shell only (never in the window): the store, the
// command wrappers and the record checks are put on the page, so end-to-end
// tests drive the real back end through the interface's own code.
import * as api from './backend/api';
import { transport } from './shell';
import { checkCommandAnswer, checkCommandArgs, checkProgressEvent } from './backend/schema';
import { useSetupStore } from './store/setupStore';

declare global {
  interface Window {
    __zrTest?: {
      api: typeof api;
      store: typeof useSetupStore;
      checkCommandArgs: typeof checkCommandArgs;
      checkCommandAnswer: typeof checkCommandAnswer;
      checkProgressEvent: typeof checkProgressEvent;
    };
  }
}

export function exposeOnTestShell(win: Window): void {
  if (transport().kind !== 'http') return;
  win.__zrTest = { api, store: useSetupStore, checkCommandArgs, checkCommandAnswer, checkProgressEvent };
}
