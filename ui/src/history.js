// The address history: recently loaded addresses, newest first, kept across runs.
import { state } from "./state.js";
import { refreshControls, renderSuggestions } from "./render.js";

export const HISTORY_LIMIT = 200;

/** @typedef {import("./state.js").Tab} Tab */

/** @param {unknown} value */
export function isWebAddress(value) {
  return typeof value === "string" && /^https?:\/\//i.test(value);
}

/**
 * The stored history, keeping only web addresses; anything unreadable gives an empty list.
 * @returns {string[]}
 */
export function readHistory() {
  try {
    const parsed = JSON.parse(localStorage.getItem("history") ?? "[]");
    return Array.isArray(parsed) ? parsed.filter(isWebAddress) : [];
  } catch {
    return [];
  }
}

function storeHistory() {
  try {
    localStorage.setItem("history", JSON.stringify(state.addressHistory));
  } catch {
    // The in-memory history still serves this run.
  }
}

/** @param {string} address */
export function rememberAddress(address) {
  const history = state.addressHistory;
  const known = history.indexOf(address);
  if (known >= 0) history.splice(known, 1);
  history.unshift(address);
  if (history.length > HISTORY_LIMIT) history.pop();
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
