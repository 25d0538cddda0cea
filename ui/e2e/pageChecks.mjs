// Checks the end-to-end walks share: waiting for the page's motion to rest,
// axe-core in both themes, in-page route changes, and texts cut short.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Waits are on conditions; this bound only keeps a stuck step from hanging
// the run. A loaded two-core machine can take many seconds for one answer.
export const WAIT = 90000;

// Impacts that fail a walk; the rest are handed back to be printed.
const FAILING = new Set(['critical', 'serious']);

/**
 * Resolves once the page's motion has come to rest: no page is leaving (a
 * leaving page is inert), no finite animation is running, no block is part-way
 * through fading, and the inline opacity and transform of what assistive
 * technology sees held still for a few samples. Endless decorative motion
 * keeps going.
 */
export async function settle(page) {
  await page.waitForFunction(
    () => {
      const moving = [];
      for (const element of document.querySelectorAll('body [style]')) {
        if (element.closest('[aria-hidden="true"]')) continue;
        const { opacity, transform } = /** @type {HTMLElement} */ (element).style;
        moving.push(`${opacity}|${transform}`);
        const value = opacity === '' ? 1 : Number(opacity);
        if (value > 0.001 && value < 1) return false;
      }
      if (document.querySelector('#root [inert]')) return false;
      // Motion hands opacity and transform to the browser's animations, which
      // leave the inline style alone until they end.
      const finite = (animation) => animation.effect?.getComputedTiming().iterations !== Infinity;
      if (document.getAnimations().some((animation) => animation.playState === 'running' && finite(animation)))
        return false;
      const key = moving.join(';');
      const state = (window.__zrSettle ??= { key: '', stable: 0 });
      state.stable = state.key === key ? state.stable + 1 : 0;
      state.key = key;
      return state.stable >= 3;
    },
    null,
    { polling: 100, timeout: WAIT },
  );
  await page.evaluate(() => delete window.__zrSettle);
}

/** Sets the store's theme and waits until the document shows it. */
export async function setTheme(page, theme) {
  await page.evaluate((value) => window.__zrTest.store.getState().patchSettings({ theme: value }), theme);
  if (theme === 'dark' || theme === 'light') {
    await page.waitForFunction((value) => document.documentElement.dataset.theme === value, theme, { timeout: WAIT });
  }
}

async function axeViolations(page) {
  await settle(page);
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const dialog = document.querySelector('[role="dialog"][aria-modal="true"]');
    const context = dialog
      ? { include: [[`#${CSS.escape(dialog.id || (dialog.id = 'zr-open-dialog'))}`], ['[data-testid="toast-list"]']] }
      : document;
    const report = await window.axe.run(context, { resultTypes: ['violations'] });
    return report.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes
        .slice(0, 4)
        .map(
          (n) => `${n.target.join(' ')}: ${(n.any[0] ?? n.all[0] ?? n.none[0])?.message ?? ''} ${n.html.slice(0, 160)}`,
        ),
    }));
  });
}

/**
 * No critical or serious accessibility violation on the page as it stands,
 * in the dark and in the light theme. With a modal dialog open, the dialog
 * (and the toasts above it) is what the player can reach; the page under the
 * backdrop is checked without it. Answers the lesser findings of both.
 */
export async function checkAccessibility(page, where) {
  const before = await page.evaluate(() => window.__zrTest?.store.getState().settings?.theme ?? null);
  const findings = [];
  try {
    for (const theme of before === null ? [null] : ['dark', 'light']) {
      if (theme) await setTheme(page, theme);
      const result = await axeViolations(page);
      const failing = result.filter((v) => FAILING.has(v.impact));
      assert.deepEqual(failing, [], `${where}${theme ? ` (${theme})` : ''}: ${JSON.stringify(failing, null, 1)}`);
      findings.push(...result);
    }
  } finally {
    if (before !== null) await setTheme(page, before);
  }
  return findings;
}

/** An in-page route change, as the frame's links make it (the page keeps its shell token). */
export async function goTo(page, route) {
  await page.evaluate((to) => {
    window.history.pushState(null, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, route);
}

/**
 * The visible texts the page cuts short: a line cut with an ellipsis or
 * clipped sideways, or lines clamped away. Each as "text (where)".
 */
export async function cutTexts(page) {
  return page.evaluate(() => {
    const cut = [];
    for (const element of document.querySelectorAll('#root *, body > div [role="dialog"] *')) {
      const html = /** @type {HTMLElement} */ (element);
      // Hidden from assistive technology is not hidden from sight: labels drawn for the eye count too.
      // Labels: elements that hold text of their own.
      if (![...html.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim())) continue;
      const style = getComputedStyle(html);
      if (style.display === 'none' || style.visibility === 'hidden') continue;
      // Text kept for assistive technology only is clipped on purpose.
      if (style.position === 'absolute' && html.clientWidth <= 1) continue;
      const sideways = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
      const clamped = style.webkitLineClamp !== 'none' && style.webkitLineClamp !== '';
      if (sideways && html.scrollWidth > html.clientWidth + 1)
        cut.push(`${html.innerText.trim()} (${html.dataset.testid ?? html.outerHTML.slice(0, 120)})`);
      else if (clamped && html.scrollHeight > html.clientHeight + 1)
        cut.push(`${html.innerText.trim()} (${html.dataset.testid ?? html.tagName})`);
    }
    return cut;
  });
}
