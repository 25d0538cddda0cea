// What the e2e scripts put on, or read from, the page's window. The page's own
// type of the test hook lives in src/testHook.ts, which this check does not
// compile (other module settings); here the scripts only pass its values on.
/* eslint-disable @typescript-eslint/no-explicit-any -- values only handed on, never typed here */
export {};

declare global {
  interface Window {
    __zrTest?: any;
    __zrSettle?: { key: string; stable: number };
    __zrFirstText?: { text: string; at: number; held: number };
    // An error toast was shown at some moment of the page (the states walk).
    __zrErrorToastSeen?: boolean;
    __attack?: any;
    axe?: any;
  }
}
