// The address history: recently loaded addresses, newest first, kept across runs.
import { state } from "./state.js";
import { refreshControls, renderSuggestions } from "./render.js";
import { storeHistoryList } from "./storage.js";

export const HISTORY_LIMIT = 200;
/** Longer addresses still load but are not remembered. */
export const ADDRESS_LENGTH_LIMIT = 2048;
/** The stored history's JSON text stays within this many characters, whatever pages do. */
export const HISTORY_TEXT_LIMIT = 100000;

/** @typedef {import("./state.js").Tab} Tab */

/** @param {unknown} value */
export function isWebAddress(value) {
  return typeof value === "string" && /^https?:\/\//i.test(value);
}

/** @param {unknown} value */
function isRememberable(value) {
  return isWebAddress(value) && /** @type {string} */ (value).length <= ADDRESS_LENGTH_LIMIT;
}

/**
 * Drops the oldest addresses until the list is within its limits.
 * @param {string[]} history
 */
function keepWithinLimits(history) {
  let length = JSON.stringify(history).length;
  while (history.length > HISTORY_LIMIT || (history.length > 1 && length > HISTORY_TEXT_LIMIT)) {
    length -= JSON.stringify(history.pop()).length + 1;
  }
  return history;
}

/**
 * The stored history, keeping only web addresses that it may remember, within its limits;
 * anything unreadable gives an empty list.
 * @returns {string[]}
 */
export function readHistory() {
  try {
    const parsed = JSON.parse(localStorage.getItem("history") ?? "[]");
    return Array.isArray(parsed) ? keepWithinLimits(parsed.filter(isRememberable)) : [];
  } catch {
    return [];
  }
}

/** A failed write leaves the in-memory history serving this run. */
function storeHistory() {
  storeHistoryList(state.addressHistory);
}

/** Writes the history back at start-up when the stored copy held more than it keeps. */
export function tidyStoredHistory() {
  let stored = "";
  try {
    stored = localStorage.getItem("history") ?? "";
  } catch {
    return;
  }
  if (stored.length > JSON.stringify(state.addressHistory).length) storeHistory();
}

/** @param {string} address */
export function rememberAddress(address) {
  if (!isRememberable(address)) return;
  const history = state.addressHistory;
  const known = history.indexOf(address);
  if (known >= 0) history.splice(known, 1);
  history.unshift(address);
  keepWithinLimits(history);
  renderSuggestions();
  storeHistory();
}

/**
 * Whether a finished load goes into the history. The loads a page starts by itself (script and
 * meta redirects, self-navigation) add one entry per tab until the user starts a load again,
 * so that a page navigating itself in a loop cannot push the user's own entries out.
 * @param {Tab} tab
 * @param {boolean | null | undefined} byUser
 */
export function recordsLoad(tab, byUser) {
  if (byUser !== false) {
    tab.unpromptedEntry = false;
    return true;
  }
  if (tab.unpromptedEntry) return false;
  tab.unpromptedEntry = true;
  return true;
}

export function clearHistory() {
  state.addressHistory = [];
  renderSuggestions();
  storeHistory();
  state.statusMessage = "Browsing history deleted.";
  refreshControls();
}
