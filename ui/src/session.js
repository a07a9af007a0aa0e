// The open tabs, kept in the chrome's storage on every change that matters, so that they come
// back after the program ended abnormally or the chrome's engine process ended; and the last
// session that a normal end left, for "Reopen last session".
import { state } from "./state.js";
import { createTab, loadAddress, selectTab } from "./tabs.js";
import { enqueue } from "./queue.js";
import { refreshAll, followRefreshes } from "./render.js";
import { closeWindow, recordNormalEnd } from "./shell.js";
import { isWebAddress, clearHistory, ADDRESS_LENGTH_LIMIT } from "./history.js";
import { storeFirst, forgetRecord } from "./storage.js";
import { byId } from "./dom.js";

/** @typedef {import("./state.js").Tab} Tab */
/**
 * `history`: the tab's back and forward history as the page host serialized it (base64), when
 * it sent one that may be kept.
 * @typedef {{url: string, title: string, zoom: number, history?: string}} SessionTab
 */
/** @typedef {{tabs: SessionTab[], current: number, ended: boolean}} Session */

const SESSION_KEY = "session";
const LAST_SESSION_KEY = "lastSession";
/** Titles are kept for the strip until the page reports its own; long ones are cut. */
const TITLE_LIMIT = 200;
/**
 * The stored session's JSON text stays within this many characters, whatever pages do: tabs
 * past it, from the end of the strip, are not kept.
 */
const SESSION_TEXT_LIMIT = 500000;
/** The page host sends no history longer than this (48 KiB in base64); a longer one is no history of its. */
const HISTORY_TEXT_LIMIT = 65536;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/**
 * A tab's history as the session keeps it, or undefined for none.
 * @param {unknown} history
 */
function keptHistory(history) {
  if (typeof history !== "string" || history === "" || history.length > HISTORY_TEXT_LIMIT) return undefined;
  return BASE64.test(history) ? history : undefined;
}

/** @param {unknown} zoom */
function validZoom(zoom) {
  const allowed = [.../** @type {HTMLSelectElement} */ (byId("zoom")).options].map((option) => Number(option.value));
  return typeof zoom === "number" && allowed.includes(zoom) ? zoom : 1;
}

/**
 * What the session keeps of a tab's address, title and history. An address longer than the
 * history remembers is not kept, nor its title or history: the tab comes back as a new tab.
 * @param {string} url
 * @param {string} title
 * @param {unknown} [history]
 * @returns {{url: string, title: string, history?: string}}
 */
function keptPage(url, title, history) {
  if (url.length > ADDRESS_LENGTH_LIMIT) return { url: "", title: "" };
  const kept = keptHistory(url === "" ? undefined : history);
  return { url, title: title.slice(0, TITLE_LIMIT), ...(kept ? { history: kept } : {}) };
}

/**
 * A stored tab as the chrome can reopen it, or null for anything else.
 * @param {any} value
 * @returns {SessionTab | null}
 */
function sessionTab(value) {
  if (typeof value !== "object" || value === null) return null;
  const url = value.url === "" || isWebAddress(value.url) ? value.url : null;
  if (url === null) return null;
  const title = typeof value.title === "string" ? value.title : "";
  return { ...keptPage(url, title, value.history), zoom: validZoom(value.zoom) };
}

/**
 * The tabs from the end of the strip to the start, the selected one last.
 * @param {SessionTab[]} tabs
 * @param {number} current
 */
function givingWayFirst(tabs, current) {
  const order = [];
  for (let index = tabs.length - 1; index >= 0; index--) if (index !== current) order.push(index);
  if (current >= 0 && current < tabs.length) order.push(current);
  return order;
}

/**
 * The session within its budget: the tabs' histories give up their place first, then the
 * tabs, each from the end of the strip, the selected one last.
 * @param {Session} session
 * @returns {Session}
 */
function withinBudget(session) {
  let length = JSON.stringify(session).length;
  const tabs = session.tabs.map((tab) => ({ ...tab }));
  for (const index of givingWayFirst(tabs, session.current)) {
    if (length <= SESSION_TEXT_LIMIT) break;
    const history = tabs[index].history;
    if (history === undefined) continue;
    length -= JSON.stringify({ history }).length - 1;
    delete tabs[index].history;
  }
  let current = session.current;
  for (let index = tabs.length - 1; index >= 0 && length > SESSION_TEXT_LIMIT; index--) {
    if (index === current) continue;
    length -= JSON.stringify(tabs[index]).length + 1;
    tabs.splice(index, 1);
    if (index < current) current -= 1;
  }
  return { tabs, current, ended: session.ended };
}

/**
 * A stored session, checked as every stored value is; anything unreadable gives none.
 * @param {string} key
 * @returns {Session | null}
 */
function readSession(key) {
  try {
    const parsed = JSON.parse(localStorage.getItem(key) ?? "null");
    if (typeof parsed !== "object" || parsed === null || !Array.isArray(parsed.tabs)) return null;
    const tabs = parsed.tabs.map(sessionTab).filter((tab) => tab !== null);
    if (tabs.length === 0) return null;
    const current = Number.isInteger(parsed.current) && parsed.current >= 0 && parsed.current < tabs.length ? parsed.current : 0;
    return withinBudget({ tabs, current, ended: parsed.ended === true });
  } catch {
    return null;
  }
}

/** @param {Session | null} session */
function worthReopening(session) {
  return session !== null && session.tabs.some((tab) => tab.url !== "");
}

const sessions = {
  /** The stored session as this document found it. @type {Session | null} */
  found: null,
  /** What "Reopen last session" brings back. @type {Session | null} */
  last: null,
  /** Writes wait until the start has decided what to do with the session it found. */
  tracking: false,
  /** The window is closing by the user's choice: the session stays marked ended. */
  ended: false,
  written: "",
};

/** Reads both stored sessions; runs before the first tab exists, so nothing has overwritten them. */
export function readStoredSessions() {
  sessions.found = readSession(SESSION_KEY);
  sessions.last = readSession(LAST_SESSION_KEY);
}

/**
 * A page's source shows what the engine received for the page then: it is not kept, and a
 * session selected on one comes back on the tab left of it.
 * @returns {Session}
 */
function currentSession() {
  const kept = state.tabList.filter((tab) => !tab.source);
  const tabs = kept.map((tab) => ({ ...keptPage(tab.url, tab.title, tab.history), zoom: tab.zoom }));
  const upToCurrent = state.tabList.slice(0, state.tabList.indexOf(state.currentTab) + 1);
  const current = Math.max(0, upToCurrent.filter((tab) => !tab.source).length - 1);
  return withinBudget({ tabs, current, ended: sessions.ended });
}

/**
 * Stores the open tabs when they changed. A refused write leaves the last one in place, and
 * the next change tries again.
 */
function saveSession() {
  if (!sessions.tracking) return;
  const text = JSON.stringify(currentSession());
  if (text === sessions.written) return;
  // Storage full: the tabs still work for this run.
  if (storeFirst(SESSION_KEY, text)) sessions.written = text;
}

/** @param {Session | null} session */
function storeLastSession(session) {
  sessions.last = worthReopening(session) ? session : null;
  // A refused write leaves "Reopen last session" working for this run.
  if (sessions.last) storeFirst(LAST_SESSION_KEY, JSON.stringify(sessions.last));
  else forgetRecord(LAST_SESSION_KEY);
}

function refreshSessionButton() {
  /** @type {HTMLButtonElement} */ (byId("reopen-session")).disabled = !worthReopening(sessions.last);
}

/** @param {Tab} tab */
function isFresh(tab) {
  return tab.url === "" && !tab.ready;
}

/**
 * Opens a session's tabs at the end of the strip, a sole fresh tab giving its place to them,
 * and selects the tab that was selected. Runs in the queue.
 * @param {Session} session
 */
async function openSession(session) {
  const fresh = state.tabList.length === 1 && isFresh(state.tabList[0]) ? state.tabList[0] : null;
  // Every tab has its address and title at once, so that the strip shows them while the
  // pages load one after another, the selected one first.
  const opened = session.tabs.map((stored, index) => {
    const tab = index === 0 && fresh ? fresh : createTab();
    tab.url = stored.url;
    tab.zoom = stored.zoom;
    if (stored.history) tab.history = stored.history;
    if (stored.title !== "") tab.title = stored.title;
    return tab;
  });
  const selected = opened[session.current];
  await selectTab(selected);
  // The user asked for the tabs, not for what their addresses may have become since (a file).
  for (const tab of [selected, ...opened.filter((other) => other !== selected)]) {
    if (tab.url !== "") await loadAddress(tab, tab.url, { restored: true, history: tab.history });
  }
}

/**
 * Decides, once at start, what becomes of the session this document found: after an abnormal
 * end of the program or of the chrome's engine process it comes back; after a normal end it
 * waits for "Reopen last session"; a deliberate reload of the chrome starts over. The program's
 * own record of a normal end counts as much as the stored session's mark, whose last write the
 * engine can lose at the exit.
 * @param {{recovered: boolean, newProcess: boolean, endedNormally: boolean}} start
 */
export async function resumeSession({ recovered, newProcess, endedNormally }) {
  const found = sessions.found;
  let reopen = null;
  if (recovered) {
    reopen = found;
  } else if (newProcess && found && !found.ended && !endedNormally) {
    reopen = found;
    storeLastSession(null);
  } else if (newProcess && found) {
    storeLastSession(found);
  }
  if (worthReopening(reopen)) await openSession(/** @type {Session} */ (reopen));
  sessions.tracking = true;
  saveSession();
  refreshAll();
}

/** The start page's "Reopen last session": runs in the queue. */
export async function reopenLastSession() {
  const last = sessions.last;
  if (!worthReopening(last)) return;
  storeLastSession(null);
  await openSession(/** @type {Session} */ (last));
}

/**
 * "Delete browsing history": the addresses also go from the closed tabs and from the last
 * session. The open tabs stay open, and the stored session is written again with only them;
 * one that cannot be written goes.
 */
export function deleteBrowsingHistory() {
  state.closedTabs = [];
  for (const tab of state.tabList) delete tab.history;
  storeLastSession(null);
  sessions.found = null;
  clearHistory();
  if (!sessions.tracking) return;
  sessions.written = "";
  saveSession();
  if (sessions.written === "") forgetRecord(SESSION_KEY);
}

/**
 * "browser:history": a tab's back and forward history changed; the session keeps the latest
 * (none when the page host sent none).
 * @param {{id: number, state: string | null}} payload
 */
export function handleHistoryEvent(payload) {
  const tab = state.tabList.find((candidate) => candidate.id === payload?.id);
  if (!tab) return;
  const history = keptHistory(payload.state);
  if (history) tab.history = history;
  else delete tab.history;
  saveSession();
}

/**
 * Marks the session as ended by the user before the window goes; later writes keep the mark.
 * The program records the end too: the stored mark is the engine's last write before the exit.
 */
export async function endSession() {
  sessions.ended = true;
  sessions.tracking = true;
  saveSession();
  try {
    await recordNormalEnd();
  } catch {
    // The window goes all the same; the stored mark is then the only record of the end.
  }
}

/** The user closes the window: the session is ended, then the window goes. */
export async function closeBrowserWindow() {
  await endSession();
  await closeWindow();
}

export function wireSessionControls() {
  followRefreshes(() => {
    refreshSessionButton();
    saveSession();
  });
  byId("reopen-session").addEventListener("click", () => enqueue(reopenLastSession));
}
