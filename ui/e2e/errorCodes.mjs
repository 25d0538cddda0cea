// End-to-end cases for the error-code page: reachable by its route before the
// store has loaded, lists every support code, and leads back to the wizard.
import assert from 'node:assert/strict';

const CODES = [
  'QX-001',
  'QX-002',
  'QX-003',
  'QX-004',
  'QX-005',
  'QX-006',
  'QX-007',
  'QX-008',
  'QX-009',
  'QX-010',
  'QX-011',
  'QX-012',
  'QX-099',
];

/**
 * Cases for runCases; `page` is a fresh tab, `baseUrl` the shell's page URL.
 * @param {import('playwright-core').Page} page
 * @param {string} baseUrl
 * @param {{ screenshot?: string }} [options] `screenshot`: a path for a picture of the page
 */
export function errorCodeCases(page, baseUrl, { screenshot } = {}) {
  return [
    [
      'the error-code page opens by its route, lists every code and calls no command',
      async () => {
        const calls = [];
        const onRequest = (request) => {
          const path = new URL(request.url()).pathname;
          // The frame around every page warms the launcher list once; the page itself calls nothing.
          const cmd = path === '/rpc' ? JSON.parse(request.postData() ?? '{}').cmd : null;
          if (cmd === 'list_available_launchers') return;
          if (path === '/rpc' || path === '/events') calls.push(cmd ?? path);
        };
        page.on('request', onRequest);
        try {
          await page.goto(new URL('/error-codes', baseUrl).href);
          await page.getByRole('heading', { level: 1, name: 'Error code reference' }).waitFor();
          const cards = page.getByTestId('error-code-card');
          await cards.nth(CODES.length - 1).waitFor();
          assert.deepEqual(await cards.evaluateAll((nodes) => nodes.map((node) => node.dataset.code)), CODES);

          const network = cards.nth(2);
          assert.equal(await network.getByRole('heading').textContent(), 'The app could not reach the update source.');
          assert.deepEqual(await network.getByRole('listitem').allTextContents(), [
            'Check your internet connection and try again.',
            'Try again in a minute.',
            'If you use a proxy, verify proxy settings in Setup.',
          ]);
          // Two columns at this width: the first two cards side by side.
          const [a, b] = await Promise.all([cards.nth(0).boundingBox(), cards.nth(1).boundingBox()]);
          assert.ok(a && b && Math.abs(a.y - b.y) < 1 && b.x > a.x + a.width, 'cards in two columns');

          await page.waitForTimeout(800); // the entrance has run; nothing may have called the back end
          if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });
          assert.deepEqual(calls, []);
        } finally {
          page.off('request', onRequest);
        }
      },
    ],
    [
      'its back button goes to the welcome route',
      async () => {
        await page.goto(new URL('/error-codes', baseUrl).href);
        await page.getByRole('button', { name: 'Back to setup' }).click();
        await page.waitForURL((url) => url.pathname === '/welcome');
      },
    ],
  ];
}
