// Each placement of the promotion card is dismissed on its own, in browser storage.
export type PromoPlacement = 'welcome' | 'settings' | 'about';

export const PROMO_DISMISS_PREFIX = 'veldrastan:harrowfen:dismissed';

export function promoDismissKey(placement: PromoPlacement): string {
  return `${PROMO_DISMISS_PREFIX}:${placement}`;
}

/** Only the stored value "1" hides the card; no storage or a failing read does not. */
export function readPromoDismissed(placement: PromoPlacement): boolean {
  if (typeof window === 'undefined') return false;
  try {
    return window.localStorage.getItem(promoDismissKey(placement)) === '1';
  } catch {
    return false;
  }
}

/** A failing write is ignored: the card comes back on the next showing. */
export function storePromoDismissed(placement: PromoPlacement): void {
  try {
    window.localStorage.setItem(promoDismissKey(placement), '1');
  } catch {
    // storage full or refused
  }
}
