// Page titles reach the tabs at most once per animation frame, however fast a page changes its
// own: a page that retitles itself every millisecond must not keep the chrome busy redrawing.
import { refreshAll } from "./render.js";

/** @typedef {import("./state.js").Tab} Tab */

/** How long a title waits for its frame: a hidden chrome document gets none. */
const TITLE_GRACE_MS = 100;

/** @type {Map<Tab, string>} the newest title of each tab, not shown yet */
const pendingTitles = new Map();
let frameRequested = false;

function applyPendingTitles() {
  frameRequested = false;
  if (pendingTitles.size === 0) return;
  for (const [tab, title] of pendingTitles) tab.title = title;
  pendingTitles.clear();
  refreshAll();
}

/**
 * @param {Tab} tab
 * @param {string} title
 */
export function queueTitle(tab, title) {
  pendingTitles.set(tab, title);
  if (frameRequested) return;
  frameRequested = true;
  let ran = false;
  const apply = () => {
    if (ran) return;
    ran = true;
    applyPendingTitles();
  };
  requestAnimationFrame(apply);
  setTimeout(apply, TITLE_GRACE_MS);
}

/**
 * Takes the tab's waiting title at once, so that what the page reports next comes after it.
 * @param {Tab} tab
 */
export function flushTitle(tab) {
  const title = pendingTitles.get(tab);
  if (title === undefined) return;
  pendingTitles.delete(tab);
  tab.title = title;
}

/**
 * Forgets the tab's waiting title: a new load starts the tab's title afresh.
 * @param {Tab} tab
 */
export function dropTitle(tab) {
  pendingTitles.delete(tab);
}
