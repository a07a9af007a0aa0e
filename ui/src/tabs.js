// Tabs and the bridge to the page host: creating, selecting, closing and loading tabs,
// laying the current page view over the page area, and following what the pages report.
import { state, newTab, tabLabel, hasError, isOpen, CLOSED_TABS_LIMIT } from "./state.js";
import { openPage, navigatePage, pageState, presentPage, closePage } from "./shell.js";
import { enqueue, messageOf, showStatus } from "./queue.js";
import { refreshAll, refreshControls, focusSelectedTab, showCurrentAddress } from "./render.js";
import { storedPageZoom } from "./settings.js";
import { rememberAddress, recordsLoad } from "./history.js";
import { queueTitle, flushTitle, dropTitle } from "./titles.js";
import { byId, addressField } from "./dom.js";
import { searchAddress } from "./address.js";
import { closeSuggestions } from "./suggestions.js";

/** @typedef {import("./state.js").Tab} Tab */

/**
 * @typedef {object} PageEvent
 * @property {number} id
 * @property {string | null} url
 * @property {string | null} title
 * @property {boolean | null} loading
 * @property {string} [error] set when the load failed or the page's engine process ended
 * @property {boolean | null} [user] for a load: whether the user started it, not the page by itself
 * @property {boolean} [download] the load turned out to be a file: the page view keeps the
 *   document it had, whose address and title `url` and `title` are (null when it had none)
 */

/**
 * @typedef {object} NavigationState
 * @property {boolean} canGoBack
 * @property {boolean} canGoForward
 * @property {boolean | null} loading
 * @property {string | null} url
 */

export const POLL_INTERVAL_MS = 550;

/** @param {unknown} value */
function isNonEmptyText(value) {
  return typeof value === "string" && value !== "";
}

/**
 * Puts a fresh tab into the strip, at the end unless told where, without selecting it.
 * @param {number} [position]
 */
export function createTab(position = state.tabList.length) {
  const tab = newTab(state.nextTabId, storedPageZoom());
  state.nextTabId += 1;
  state.tabList.splice(position, 0, tab);
  return tab;
}

/** @param {Tab} tab */
export async function selectTab(tab) {
  if (!isOpen(tab)) return;
  if (tab !== state.currentTab) closeSuggestions();
  state.currentTab = tab;
  state.overviewShown = false;
  state.statusMessage = "";
  refreshAll();
  // A field that keeps the focus across the switch stays in the user's hands.
  showCurrentAddress();
  await presentCurrentPage();
}

/** @param {boolean} [focusAddress] */
export async function openNewTab(focusAddress = true) {
  const tab = createTab();
  const selected = selectTab(tab);
  // Before the page area is laid out again, so that typing at once goes into the field.
  if (focusAddress) addressField().focus();
  await selected;
  return tab;
}

/** @param {Tab} tab */
function rememberClosedTab(tab) {
  if (tab.url === "") return;
  state.closedTabs.unshift({ title: tabLabel(tab), url: tab.url, ...(tab.history ? { history: tab.history } : {}) });
  if (state.closedTabs.length > CLOSED_TABS_LIMIT) state.closedTabs.pop();
}

/** @param {Tab} tab */
export async function closeTab(tab) {
  const position = state.tabList.indexOf(tab);
  if (position < 0) return;
  if (tab.ready) await closePage(tab.id);
  rememberClosedTab(tab);
  state.tabList.splice(state.tabList.indexOf(tab), 1);
  if (tab === state.currentTab) {
    const list = state.tabList;
    await selectTab(list[position] ?? list[list.length - 1] ?? createTab());
    return;
  }
  if (state.tabList.length < 2) state.overviewShown = false;
  refreshAll();
  await presentCurrentPage();
}

/**
 * Starts the page view on its first load, then brings it to the tab's zoom.
 * @param {Tab} tab
 * @param {string} address
 * @param {boolean} restored the load brings back a tab of a session, not what the user asks now
 * @param {string} [history] the back and forward history the tab had before, for its new page view
 */
async function sendLoad(tab, address, restored, history) {
  // Only a load the user asks for now may turn out to be a file that is saved.
  const user = restored ? { user: false } : {};
  if (tab.ready && tab.source) {
    // The source's view shows its one document and runs no script: a page needs a new one.
    await closePage(tab.id);
    tab.ready = false;
    delete tab.source;
  }
  if (tab.ready) {
    await navigatePage(tab.id, "load", { url: address, ...user });
    return;
  }
  await openPage(tab.id, address, { ...user, ...(history ? { history } : {}) });
  tab.ready = true;
  // A new page view starts at the engine's own zoom, 1.
  if (tab.zoom !== 1) await navigatePage(tab.id, "zoom", { zoom: tab.zoom });
}

/**
 * @param {Tab} tab
 * @param {string} address
 * @param {{keepField?: boolean, restored?: boolean, history?: string}} [options] keepField: a load
 *   the user did not ask for leaves the address field, and what is typed there, alone; restored:
 *   the load brings back a tab of a stored session; history: the tab comes back with the back
 *   and forward history it had (a stored or a closed tab's), which a new page view starts from
 */
export async function loadAddress(tab, address, { keepField = false, restored = false, history } = {}) {
  if (!state.insideShell) {
    showStatus("Launch the desktop app to open web pages.");
    return;
  }
  state.overviewShown = false;
  state.statusMessage = "";
  if (!keepField) {
    state.addressEditing = false;
    state.addressTyped = false;
  }
  tab.url = address;
  tab.pending = address;
  tab.stalls = 0;
  tab.waits = 0;
  tab.title = "";
  dropTitle(tab);
  delete tab.error;
  tab.loading = true;
  try {
    await sendLoad(tab, address, restored, history);
  } catch (reason) {
    tab.error = messageOf(reason);
    tab.loading = false;
  }
  if (!keepField) addressField().blur();
  refreshAll();
  await presentCurrentPage();
}

/**
 * A failed load leaves the page view holding the page it showed before, under another address.
 * @param {Tab} tab
 * @param {NavigationState} answer
 */
function holdsEarlierPage(tab, answer) {
  return hasError(tab) && isNonEmptyText(answer.url) && answer.url !== tab.url;
}

/** @param {"back" | "forward" | "reload" | "stop"} action */
export async function runNavigation(action) {
  const tab = state.currentTab;
  if (!tab.ready) return;
  if (hasError(tab)) {
    // The page view may hold no document of that address, or no working engine process.
    if (action === "reload" && tab.url !== "") return loadAddress(tab, tab.url);
    // The failed load made no history entry of its own: Back returns to the page shown before.
    if (action === "back" && holdsEarlierPage(tab, await pageState(tab.id))) action = "reload";
  }
  state.statusMessage = "";
  const wasLoading = tab.loading;
  tab.loading = action !== "stop";
  delete tab.pending;
  refreshControls();
  try {
    await navigatePage(tab.id, action, { url: null });
  } catch (reason) {
    tab.loading = wasLoading;
    throw reason;
  }
}

export function printPage() {
  if (!state.currentTab.ready) return;
  enqueue(() => navigatePage(state.currentTab.id, "print"));
}

/** Lays the current page view over the page area, or hides them all for the chrome's own pages. */
export async function presentCurrentPage() {
  if (!state.insideShell) return;
  const rect = byId("viewport").getBoundingClientRect();
  presentedArea = areaKey(rect);
  const tab = state.currentTab;
  // A page view that never showed a document leaves the start page in view.
  const shown = tab.ready && tab.url !== "" && !hasError(tab) && !state.overviewShown;
  await presentPage(shown ? tab.id : null, { x: rect.x, y: rect.y, width: rect.width, height: rect.height });
}

/**
 * How long a scheduled presentation waits for its animation frame. The engine can drop a
 * frame callback while the window is being resized; without this the presentation, and every
 * report absorbed by it, would be lost and the page view left at its old place.
 */
const FRAME_GRACE_MS = 100;

/** Follows the page area's size, presenting at most once per animation frame. */
export function watchViewport() {
  const observer = new ResizeObserver(() => {
    if (state.framePending) return;
    state.framePending = true;
    let fired = false;
    const present = () => {
      if (fired) return;
      fired = true;
      enqueue(async () => {
        state.framePending = false;
        await presentCurrentPage();
      });
    };
    requestAnimationFrame(present);
    setTimeout(present, FRAME_GRACE_MS);
  });
  observer.observe(byId("viewport"));
}

/**
 * The engine sets no deadline on a request that a server accepts and never answers: such a
 * load would show "Loading…" for good. Past this time without the page taking it up, the
 * load is stopped, and the stall rule then ends it on the error page like any other.
 */
export const SILENT_LOAD_LIMIT_MS = 30000;

/**
 * @param {Tab} tab
 * @param {NavigationState} answer
 */
async function giveUpSilentLoad(tab, answer) {
  if (tab.pending === undefined || answer.loading !== true) return;
  tab.waits = (tab.waits ?? 0) + 1;
  if (tab.waits * POLL_INTERVAL_MS < SILENT_LOAD_LIMIT_MS) return;
  tab.waits = 0;
  await navigatePage(tab.id, "stop", { url: null });
}

/**
 * The stall rule: a load the page never takes up ends on the error page.
 * @param {Tab} tab
 * @param {NavigationState} answer
 * @returns {Promise<boolean>} whether the rule decided this poll
 */
async function checkStall(tab, answer) {
  if (tab.pending === undefined || answer.loading !== false || answer.url === tab.pending) return false;
  tab.stalls = (tab.stalls ?? 0) + 1;
  if (tab.stalls > 1) {
    delete tab.pending;
    tab.loading = false;
    tab.error = `Check the address ${tab.url} and your connection.`;
    refreshAll();
    await presentCurrentPage();
  }
  return true;
}

/**
 * @param {Tab} tab
 * @param {NavigationState} answer
 */
async function applyPageState(tab, answer) {
  tab.canGoBack = answer.canGoBack || holdsEarlierPage(tab, answer);
  tab.canGoForward = answer.canGoForward;
  await giveUpSilentLoad(tab, answer);
  if (await checkStall(tab, answer)) return;
  if (typeof answer.loading === "boolean") tab.loading = answer.loading;
  if (isNonEmptyText(answer.url) && !hasError(tab)) tab.url = /** @type {string} */ (answer.url);
  refreshControls();
}

/** Asks the page host for the current tab's state; failures wait for the next poll. */
export async function pollPageState() {
  const tab = state.currentTab;
  if (state.pollBusy || !tab.ready || document.hidden || state.overviewShown) return;
  state.pollBusy = true;
  const polledUrl = tab.url;
  try {
    const answer = await pageState(tab.id);
    if (state.currentTab !== tab || tab.url !== polledUrl) return;
    await applyPageState(tab, answer);
  } catch {
    // A failed poll says nothing; the next one tries again.
  } finally {
    state.pollBusy = false;
  }
}

/** The page area's rectangle at the last presentation, as text. */
let presentedArea = "";

/** @param {DOMRect} rect */
function areaKey(rect) {
  return `${rect.x},${rect.y},${rect.width},${rect.height}`;
}

/**
 * A safety net under the resize observer: while the engine renders no frames (it can stall
 * them during a window resize) the observer reports nothing, yet the page area has moved.
 */
function followMovedArea() {
  if (state.framePending || areaKey(byId("viewport").getBoundingClientRect()) === presentedArea) return;
  enqueue(presentCurrentPage);
}

export function startPolling() {
  setInterval(() => {
    followMovedArea();
    pollPageState();
  }, POLL_INTERVAL_MS);
}

/**
 * A failed load, or a page whose engine process ended: the error page takes the page's place.
 * Nothing reaches the history.
 * @param {Tab} tab
 * @param {PageEvent} payload
 */
function showPageFailure(tab, payload) {
  if (isNonEmptyText(payload.url)) tab.url = /** @type {string} */ (payload.url);
  delete tab.pending;
  tab.loading = false;
  tab.error = payload.error;
  refreshAll();
  if (tab === state.currentTab) enqueue(presentCurrentPage);
}

/**
 * A load that turned out to be a file, saved or refused, leaves the tab showing what it showed
 * before: its page, or the start page when it had none. The status bar tells the download, and
 * nothing reaches the history. A tab on the error page keeps it.
 * @param {Tab} tab
 * @param {PageEvent} payload
 */
function keepShownPage(tab, payload) {
  delete tab.pending;
  tab.loading = false;
  if (!hasError(tab)) {
    tab.url = isNonEmptyText(payload.url) ? /** @type {string} */ (payload.url) : "";
    tab.title = typeof payload.title === "string" ? payload.title : "";
  }
  refreshAll();
  if (tab === state.currentTab) enqueue(presentCurrentPage);
}

/** @param {PageEvent} payload */
export function handlePageEvent(payload) {
  const tab = state.tabList.find((candidate) => candidate.id === payload?.id);
  if (!tab) return;
  if (isNonEmptyText(payload.error)) return showPageFailure(tab, payload);
  if (payload.download === true) return keepShownPage(tab, payload);
  if (typeof payload.title === "string" && payload.url == null && payload.loading == null) {
    queueTitle(tab, payload.title);
    return;
  }
  flushTitle(tab);
  let remembered = false;
  if (isNonEmptyText(payload.url)) {
    // A pop-up that opened empty shows its page from its first address on.
    const firstShown = tab.url === "";
    tab.url = /** @type {string} */ (payload.url);
    delete tab.pending;
    if (hasError(tab) || firstShown) {
      delete tab.error;
      if (tab === state.currentTab) enqueue(presentCurrentPage);
    }
    remembered = payload.loading === false && !tab.source && recordsLoad(tab, payload.user);
  }
  if (typeof payload.title === "string") tab.title = payload.title;
  if (remembered) rememberAddress(tab.url, tab.title);
  if (typeof payload.loading === "boolean") tab.loading = payload.loading;
  if (tab === state.currentTab && payload.loading === true) closeSuggestions();
  refreshAll();
  if (tab === state.currentTab && payload.loading === false) pollPageState();
}

/**
 * A new tab opened from a link of `opener` (by default the current tab): to its right, after
 * the tabs it already opened so.
 * @param {Tab | null} opener none: at the end of the strip
 */
function createTabBeside(opener = state.currentTab) {
  const tab = createTab(placeAfterOpened(opener));
  if (opener) tab.openerId = opener.id;
  return tab;
}

/**
 * A page asked for a new window (an address: a new tab at the end of the strip, in front),
 * or the user chose a link menu's "Open Link in New Tab" (`{url, background: true}`: beside
 * the current tab, behind it) or a selection's search (`{search}`: beside it, in front).
 * @param {string | {url?: string, search?: string, background?: boolean}} request
 */
export function handleOpenEvent(request) {
  enqueue(async () => {
    if (typeof request === "string") {
      const tab = await openNewTab(false);
      await loadAddress(tab, request, { keepField: true });
      return;
    }
    const address = typeof request?.search === "string" ? searchAddress(request.search) : request?.url;
    if (typeof address !== "string" || address === "") return;
    const tab = createTabBeside();
    if (request.background === true) {
      refreshAll();
      await loadAddress(tab, address, { keepField: true });
      return;
    }
    await selectTab(tab);
    await loadAddress(tab, address, { keepField: true });
  });
}

/**
 * @typedef {object} PopupRequest
 * @property {number} id the new tab's: its page view `page-<id>` exists already
 * @property {number} opener the tab whose page opened the window
 * @property {string | null} url the address the engine loads in it; null for an empty window
 */

/**
 * A page's script opened a window, which the engine loads in a page view related to its
 * opener's: a tab at the end of the strip, in front. The tab is made at once, before anything
 * queued, so that the page's first events find it.
 * @param {PopupRequest} request
 */
export function handlePopupEvent(request) {
  if (typeof request?.id !== "number" || state.tabList.some((tab) => tab.id === request.id)) return;
  const tab = newTab(request.id, storedPageZoom());
  tab.ready = true;
  if (isNonEmptyText(request.url)) {
    tab.url = /** @type {string} */ (request.url);
    tab.loading = true;
  }
  const opener = request.beside === true ? state.tabList.find((candidate) => candidate.id === request.opener) : undefined;
  if (opener) tab.openerId = opener.id;
  state.tabList.splice(placeAfterOpened(opener ?? null), 0, tab);
  refreshAll();
  enqueue(async () => {
    if (!isOpen(tab)) return;
    await selectTab(tab);
    await navigatePage(tab.id, "zoom", { zoom: tab.zoom }).catch(() => {});
  });
}

/**
 * A pop-up's page closed its own window.
 * @param {number} id
 */
export function handleCloseTabEvent(id) {
  const tab = state.tabList.find((candidate) => candidate.id === id);
  if (tab) enqueue(() => closeTab(tab));
}

/** View › Page Source: the current page's source in a new tab beside it, in front. */
export function viewPageSource() {
  enqueue(async () => {
    const page = state.currentTab;
    if (!page.ready || hasError(page) || !/^https?:/i.test(page.url)) {
      showStatus("Only the source of a web page can be shown.");
      return;
    }
    const tab = createTabBeside();
    tab.url = `view-source:${page.url}`;
    tab.loading = true;
    tab.source = true;
    try {
      await openPage(tab.id, null, { source: page.id });
      tab.ready = true;
    } catch (reason) {
      delete tab.source;
      tab.error = messageOf(reason);
      tab.loading = false;
    }
    await selectTab(tab);
  });
}

/** File › Save Page As…: the native side asks where, and the download reports the rest. */
export function saveCurrentPage() {
  enqueue(async () => {
    const tab = state.currentTab;
    if (!tab.ready || hasError(tab) || tab.source) {
      showStatus("Only a web page can be saved.");
      return;
    }
    try {
      await navigatePage(tab.id, "save");
    } catch (reason) {
      showStatus(messageOf(reason));
    }
  });
}

/**
 * @typedef {object} OpenTabRequest
 * @property {number} id the tab whose page the link is in
 * @property {string} url
 * @property {boolean} background the tab that holds the link stays selected
 */

/**
 * Where a tab opened from a link of `opener` goes: to its right, after the tabs it opened so.
 * @param {Tab | null} opener
 */
function placeAfterOpened(opener) {
  const list = state.tabList;
  if (!opener) return list.length;
  let position = list.indexOf(opener) + 1;
  while (position < list.length && list[position].openerId === opener.id) position += 1;
  return position;
}

/**
 * The user followed a link into a tab of its own (middle click, Ctrl+click).
 * @param {OpenTabRequest} request
 */
export function handleOpenTabEvent(request) {
  if (typeof request !== "object" || request === null || !isNonEmptyText(request.url)) return;
  enqueue(async () => {
    const tab = createTabBeside(state.tabList.find((candidate) => candidate.id === request.id) ?? null);
    if (request.background === false) await selectTab(tab);
    await loadAddress(tab, request.url, { keepField: true });
  });
}

/**
 * The link under the pointer in a tab's page, or null once it left every link.
 * @param {{id: number, url: string | null}} hover
 */
export function handleHoverEvent(hover) {
  const tab = state.tabList.find((candidate) => candidate.id === hover?.id);
  if (!tab) return;
  if (isNonEmptyText(hover.url)) {
    const link = /** @type {string} */ (hover.url);
    // The same link named again (the pointer back from a menu's grab) covers no new message.
    if (link !== tab.lastHoveredLink) tab.coveredSerial = state.statusSerial;
    tab.hoveredLink = link;
    tab.lastHoveredLink = link;
  } else {
    delete tab.hoveredLink;
  }
  if (tab === state.currentTab) refreshControls();
}

export function toggleQuickTabs() {
  if (state.tabList.length < 2) return;
  enqueue(async () => {
    state.overviewShown = !state.overviewShown;
    refreshAll();
    await presentCurrentPage();
  });
}

export function closeQuickTabs() {
  enqueue(async () => {
    if (!state.overviewShown) return;
    state.overviewShown = false;
    refreshAll();
    await presentCurrentPage();
  });
}

/**
 * Escape leaves Quick Tabs, unless a control of the chrome took it for itself; before the
 * browser's keys, so that it does not also stop a page that loads meanwhile.
 * @param {KeyboardEvent} event
 */
function onQuickTabsEscape(event) {
  if (event.key !== "Escape" || !state.overviewShown || event.defaultPrevented) return;
  event.preventDefault();
  closeQuickTabs();
}

/** @param {KeyboardEvent} event */
function onTabStripKey(event) {
  if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
  event.preventDefault();
  const list = state.tabList;
  const step = event.key === "ArrowLeft" ? -1 : 1;
  const target = list[(list.indexOf(state.currentTab) + step + list.length) % list.length];
  enqueue(async () => {
    await selectTab(target);
    focusSelectedTab();
  });
}

/**
 * @param {string} id
 * @param {() => void} action
 */
function whenClicked(id, action) {
  byId(id).addEventListener("click", action);
}

/** The page controls, Quick Tabs with its Escape, and the tab strip's arrow keys. */
export function wireTabControls() {
  whenClicked("back", () => enqueue(() => runNavigation("back")));
  whenClicked("forward", () => enqueue(() => runNavigation("forward")));
  whenClicked("stop", () => enqueue(() => runNavigation("stop")));
  whenClicked("print", printPage);
  whenClicked("home", () => enqueue(() => openNewTab(false)));
  whenClicked("retry", () => enqueue(() => loadAddress(state.currentTab, state.currentTab.url)));
  whenClicked("quick-tabs", toggleQuickTabs);
  byId("tabs").addEventListener("keydown", onTabStripKey);
  document.addEventListener("keydown", onQuickTabsEscape);
}
