// The history: each web address visited, once, with its title, its last visit and how often it
// was visited; newest first, kept across runs. No DOM code here.
import { state } from "./state.js";
import { refreshControls } from "./render.js";
import { storeHistoryList } from "./storage.js";

export const HISTORY_LIMIT = 1000;
/** Visits older than this many days are forgotten. */
export const HISTORY_DAYS = 90;
/** Longer addresses still load but are not remembered. */
export const ADDRESS_LENGTH_LIMIT = 2048;
/** Longest title kept for an address; a page's longer one is cut there. */
export const HISTORY_TITLE_LIMIT = 200;
/** The stored history's JSON text stays within this many characters, whatever pages do. */
export const HISTORY_TEXT_LIMIT = 300000;

const DAY_MS = 24 * 60 * 60 * 1000;
/** A page's retitling reaches the storage at most once in this time. */
const RETITLE_STORE_DELAY_MS = 1000;

/** @typedef {import("./state.js").Tab} Tab */
/** @typedef {import("./state.js").HistoryEntry} HistoryEntry */

/** The clock the history reads; every reading goes through here. */
export function now() {
  return Date.now();
}

/** @param {unknown} value */
export function isWebAddress(value) {
  return typeof value === "string" && /^https?:\/\//i.test(value);
}

/** @param {unknown} value */
function isRememberable(value) {
  return isWebAddress(value) && /** @type {string} */ (value).length <= ADDRESS_LENGTH_LIMIT;
}

/** @param {string} title */
function keptTitle(title) {
  return title.length > HISTORY_TITLE_LIMIT ? title.slice(0, HISTORY_TITLE_LIMIT) : title;
}

/** @param {unknown} value */
const isCount = (value) => typeof value === "number" && Number.isSafeInteger(value) && value > 0;

/**
 * A stored entry as the history keeps it, or null. An entry of the older form is a bare
 * address, which had no time: it takes the given one.
 * @param {any} value
 * @param {number} time
 * @returns {HistoryEntry | null}
 */
function readEntry(value, time) {
  if (typeof value === "string") return isRememberable(value) ? { url: value, title: "", last: time, visits: 1 } : null;
  if (typeof value !== "object" || value === null || !isRememberable(value.url)) return null;
  if (typeof value.last !== "number" || !Number.isFinite(value.last)) return null;
  const title = typeof value.title === "string" ? keptTitle(value.title) : "";
  return { url: value.url, title, last: value.last, visits: isCount(value.visits) ? value.visits : 1 };
}

/** The oldest last visit kept. */
function oldestKept() {
  return now() - HISTORY_DAYS * DAY_MS;
}

/**
 * Drops the oldest entries until the list is within its limits: its days, its count and its
 * stored text.
 * @param {HistoryEntry[]} history newest first
 */
function keepWithinLimits(history) {
  const oldest = oldestKept();
  while (history.length > 0 && history[history.length - 1].last < oldest) history.pop();
  let length = JSON.stringify(history).length;
  while (history.length > HISTORY_LIMIT || (history.length > 1 && length > HISTORY_TEXT_LIMIT)) {
    length -= JSON.stringify(history.pop()).length + 1;
  }
  return history;
}

/**
 * Reads a parsed stored history: well-formed entries with web addresses it may remember, each
 * address once (its latest visit), newest first, within the limits. The older form, a list of
 * addresses newest first, keeps its order, its visits taken as just before now.
 * @param {unknown} parsed
 * @returns {HistoryEntry[]}
 */
export function readHistoryList(parsed) {
  if (!Array.isArray(parsed)) return [];
  const start = now();
  /** @type {Map<string, HistoryEntry>} */
  const byAddress = new Map();
  parsed.forEach((value, index) => {
    const entry = readEntry(value, start - index);
    const known = entry && byAddress.get(entry.url);
    if (entry && (!known || known.last < entry.last)) byAddress.set(entry.url, entry);
  });
  return keepWithinLimits([...byAddress.values()].sort((a, b) => b.last - a.last));
}

/**
 * The stored history; anything unreadable gives an empty list.
 * @returns {HistoryEntry[]}
 */
export function readHistory() {
  try {
    return readHistoryList(JSON.parse(localStorage.getItem("history") ?? "[]"));
  } catch {
    return [];
  }
}

/** @type {(() => void)[]} */
const followers = [];

/**
 * A job that follows every change of the history (the address suggestions, the panel).
 * @param {() => void} job
 */
export function followHistory(job) {
  followers.push(job);
}

/** A failed write leaves the in-memory history serving this run. */
function storeHistory() {
  retitled = false;
  storeHistoryList(state.addressHistory);
}

/** @type {ReturnType<typeof setTimeout> | null} a retitling was stored less than a while ago */
let retitleWait = null;
/** A title changed during that wait, which its end stores. */
let retitled = false;

/** A new title is stored at once, and then at most once per while, the newest one last. */
function storeRetitled() {
  if (retitleWait !== null) {
    retitled = true;
    return;
  }
  storeHistory();
  retitleWait = setTimeout(() => {
    retitleWait = null;
    if (retitled) storeRetitled();
  }, RETITLE_STORE_DELAY_MS);
}

function historyChanged() {
  for (const job of followers) job();
}

/**
 * Writes the history back at start-up when the stored copy differs from what it keeps: an
 * older form, or more than it keeps.
 */
export function tidyStoredHistory() {
  let stored = "";
  try {
    stored = localStorage.getItem("history") ?? "";
  } catch {
    return;
  }
  if (stored !== "" && stored !== JSON.stringify(state.addressHistory)) storeHistory();
}

/**
 * A finished load of an address: it comes first, with the page's title and one visit more.
 * @param {string} address
 * @param {string} [title]
 */
export function rememberAddress(address, title = "") {
  if (!isRememberable(address)) return;
  const history = state.addressHistory;
  const known = history.findIndex((entry) => entry.url === address);
  const before = known >= 0 ? history.splice(known, 1)[0] : undefined;
  const visits = (before?.visits ?? 0) + 1;
  // A page's title often comes after its load has finished: until then it keeps the last one.
  const kept = keptTitle(title) || (before?.title ?? "");
  history.unshift({ url: address, title: kept, last: Math.max(now(), history[0]?.last ?? 0), visits });
  keepWithinLimits(history);
  historyChanged();
  storeHistory();
}

/**
 * The page shown at a remembered address changed its title. Pages may retitle themselves
 * without end: the storage hears of it at once, and then at most once a second.
 * @param {string} address
 * @param {string} title
 */
export function retitleAddress(address, title) {
  const entry = state.addressHistory.find((candidate) => candidate.url === address);
  const kept = keptTitle(title);
  if (!entry || entry.title === kept) return;
  entry.title = kept;
  historyChanged();
  storeRetitled();
}

/**
 * Forgets the entries that `picked` chooses, and answers how many went.
 * @param {(entry: HistoryEntry) => boolean} picked
 */
export function forgetEntries(picked) {
  const before = state.addressHistory.length;
  state.addressHistory = state.addressHistory.filter((entry) => !picked(entry));
  const removed = before - state.addressHistory.length;
  if (removed === 0) return 0;
  historyChanged();
  storeHistory();
  return removed;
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

/** Empties the history, in memory and stored; the rest of what the browser keeps stays. */
export function deleteHistory() {
  state.addressHistory = [];
  historyChanged();
  storeHistory();
}

/** "Delete browsing history"'s part for the history itself, with its message. */
export function clearHistory() {
  deleteHistory();
  state.statusMessage = "Browsing history deleted.";
  refreshControls();
}
