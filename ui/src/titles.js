// Page titles reach the tabs at most once per animation frame, however fast a page changes its
// own: a page that retitles itself every millisecond must not keep the chrome busy redrawing.
import { refreshAll } from "./render.js";
import { retitleAddress } from "./history.js";

/** @typedef {import("./state.js").Tab} Tab */

/** How long titles wait for a frame: a hidden chrome document gets none. */
const TITLE_GRACE_MS = 100;

/** @type {Map<Tab, string>} the newest title of each tab, not shown yet */
const pendingTitles = new Map();
/** Titles were shown in this frame: the next ones wait for the next frame. */
let frameTaken = false;

/**
 * Runs `step` once, on the next animation frame or after the grace time, whichever is first.
 * @param {() => void} step
 */
function nextFrame(step) {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    step();
  };
  requestAnimationFrame(once);
  setTimeout(once, TITLE_GRACE_MS);
}

/**
 * A page's new title, once its load has finished, is also its history entry's.
 * @param {Tab} tab
 * @param {string} title
 */
function applyTitle(tab, title) {
  tab.title = title;
  if (!tab.loading && tab.pending === undefined && !tab.source) retitleAddress(tab.url, title);
}

function showPendingTitles() {
  for (const [tab, title] of pendingTitles) applyTitle(tab, title);
  pendingTitles.clear();
  refreshAll();
  frameTaken = true;
  nextFrame(() => {
    frameTaken = false;
    if (pendingTitles.size > 0) showPendingTitles();
  });
}

/**
 * Shows the title at once when no title was shown in this frame, else with the next frame.
 * @param {Tab} tab
 * @param {string} title
 */
export function queueTitle(tab, title) {
  pendingTitles.set(tab, title);
  if (!frameTaken) showPendingTitles();
}

/**
 * Takes the tab's waiting title at once, so that what the page reports next comes after it.
 * @param {Tab} tab
 */
export function flushTitle(tab) {
  const title = pendingTitles.get(tab);
  if (title === undefined) return;
  pendingTitles.delete(tab);
  applyTitle(tab, title);
}

/**
 * Forgets the tab's waiting title: a new load starts the tab's title afresh.
 * @param {Tab} tab
 */
export function dropTitle(tab) {
  pendingTitles.delete(tab);
}
