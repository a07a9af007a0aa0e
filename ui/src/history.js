// The address history: recently loaded addresses, newest first, kept across runs.
import { state } from "./state.js";
import { refreshControls, renderSuggestions } from "./render.js";

export const HISTORY_LIMIT = 200;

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

export function clearHistory() {
  state.addressHistory = [];
  renderSuggestions();
  storeHistory();
  state.statusMessage = "Browsing history deleted.";
  refreshControls();
}
