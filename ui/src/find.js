// The find bar: searches the current tab's page as the user types, through find_in_page, and
// tells where the current match stands among all of them. It belongs to the tab it was opened
// for and closes when that tab is no longer the current one or no longer shows a page.
import { state, hasError, isOpen } from "./state.js";
import { findInPage } from "./shell.js";
import { messageOf, showStatus } from "./queue.js";
import { attachIcons } from "./icons.js";
import { followRefresh } from "./render.js";
import { byId } from "./dom.js";

/** @typedef {import("./state.js").Tab} Tab */
/** @typedef {{matches: number, current: number, more: boolean}} FindResult */

/** The native side counts this many matches at most. */
const FIND_LIMIT = 1000;

/**
 * Find calls run one after another on a chain of their own: typing must not wait behind a
 * load in the command queue, and a page that does not answer must not hold the queue.
 * @type {Promise<unknown>}
 */
let chain = Promise.resolve();
/** A search is waiting on the chain; it reads the field when it runs, so keys coalesce. */
let searchWaiting = false;
/** The address of the page the count was made on. */
let countedUrl = "";

function findField() {
  return /** @type {HTMLInputElement} */ (byId("find-text"));
}

/** The bar needs a page: not the start page, the error page or Quick Tabs. */
export function findAvailable() {
  const tab = state.currentTab;
  return state.insideShell && tab.ready && tab.url !== "" && !hasError(tab) && !state.overviewShown;
}

/** @param {string} text */
function writeCount(text) {
  const count = byId("find-count");
  if (count.textContent !== text) count.textContent = text;
}

/**
 * @param {FindResult} result
 * @param {string} text
 */
function countText(result, text) {
  if (text === "") return "";
  if (result.matches === 0) return "No matches";
  if (result.more) {
    return result.current > 0 ? `${result.current} of more than ${FIND_LIMIT}` : `More than ${FIND_LIMIT} matches`;
  }
  return result.current > 0 ? `${result.current} of ${result.matches}` : `${result.matches} matches`;
}

/**
 * Runs one find call for the bar's tab; its answer shows only while the bar still belongs to
 * that tab and no newer search waits.
 * @param {"search" | "next" | "previous"} action
 */
function runFind(action) {
  chain = chain
    .then(async () => {
      if (action === "search") searchWaiting = false;
      const tab = state.findTab;
      if (!tab || !isOpen(tab)) return;
      const text = findField().value;
      /** @type {FindResult} */
      const result = await findInPage(tab.id, action, text);
      if (state.findTab !== tab || searchWaiting) return;
      countedUrl = tab.url;
      writeCount(countText(result, text));
    })
    .catch(showStatus);
}

function searchAsTyped() {
  if (searchWaiting) return;
  searchWaiting = true;
  runFind("search");
}

/** Opens the bar for the current tab (or takes the keyboard back to it) and searches its text. */
export function openFindBar() {
  if (!findAvailable()) return;
  const reopened = state.findTab !== state.currentTab;
  state.findTab = state.currentTab;
  byId("find-bar").hidden = false;
  const field = findField();
  field.focus();
  field.select();
  if (reopened && field.value !== "") searchAsTyped();
}

/** Closes the bar; the page loses its highlights. */
export function closeFindBar() {
  const tab = state.findTab;
  if (!tab) return;
  state.findTab = null;
  const bar = byId("find-bar");
  const hadFocus = bar.contains(document.activeElement);
  bar.hidden = true;
  writeCount("");
  if (hadFocus && document.activeElement instanceof HTMLElement) document.activeElement.blur();
  if (!tab.ready || !isOpen(tab)) return;
  chain = chain
    .then(() => findInPage(tab.id, "finish"))
    .catch((reason) => {
      // The tab may have closed meanwhile; that closed the bar and needs no notice.
      if (isOpen(tab)) showStatus(messageOf(reason));
    });
}

/**
 * F3, Enter and the two buttons: the next or the previous match; F3 also opens the bar.
 * @param {boolean} forward
 */
export function findAgain(forward) {
  if (state.findTab === null) {
    openFindBar();
    return;
  }
  if (findField().value === "") return;
  runFind(forward ? "next" : "previous");
}

/** @param {KeyboardEvent} event */
function onBarKey(event) {
  if (event.key === "Escape") {
    // The key goes on to the document, whose Escape also closes the interface-size panel.
    event.preventDefault();
    closeFindBar();
  } else if (event.key === "Enter" && event.target === findField()) {
    event.preventDefault();
    findAgain(!event.shiftKey);
  }
}

/** The bar goes with its tab: another tab, Quick Tabs or an error page closes it. */
function followTab() {
  const tab = state.findTab;
  if (!tab) return;
  if (tab !== state.currentTab || !findAvailable()) closeFindBar();
  else if (tab.url !== countedUrl) writeCount("");  // a new page: the old count says nothing
}

export function wireFindBar() {
  attachIcons("find-close", "close");
  attachIcons("find-previous", "up");
  attachIcons("find-next", "down");
  const field = findField();
  field.addEventListener("input", searchAsTyped);
  byId("find-bar").addEventListener("keydown", onBarKey);
  for (const [id, forward] of /** @type {const} */ ([["find-previous", false], ["find-next", true]])) {
    const button = byId(id);
    button.addEventListener("click", () => findAgain(forward));
    // A click must not take the keyboard from the field, where Enter goes on stepping.
    button.addEventListener("mousedown", (event) => event.preventDefault());
  }
  byId("find-close").addEventListener("click", closeFindBar);
  followRefresh(followTab);
}
