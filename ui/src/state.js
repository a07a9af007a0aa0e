// The controller state: one object for the whole chrome document, no DOM code.
import { insideShell } from "./shell.js";

/**
 * @typedef {object} Tab
 * @property {number} id identity of the tab and of its page view `page-<id>`
 * @property {string} title page title last reported; "" while a load starts
 * @property {string} url "" until the tab loads something
 * @property {boolean} ready the page view exists (open_page succeeded)
 * @property {boolean} loading
 * @property {boolean} canGoBack
 * @property {boolean} canGoForward
 * @property {number} zoom page zoom factor
 * @property {string} [pending] address of a started load no page event has confirmed yet
 * @property {number} [stalls] polls that found the page idle elsewhere while pending
 * @property {number} [waits] polls that found the page still loading while pending
 * @property {string} [error] why the page cannot be shown; the error page takes its place
 * @property {boolean} [unpromptedEntry] a load the page started by itself went into the history since the user's last
 * @property {PermissionQuestion} [permission] what the tab's page waits for the user to allow
 * @property {boolean} [source] the page view shows another page's source, as text
 * @property {number} [openerId] the tab whose link opened this one in a tab of its own (a middle click, Ctrl+click or the link menu)
 * @property {string} [hoveredLink] the address of the link under the pointer in the tab's page
 * @property {string} [lastHoveredLink] the last link named for the tab, still after the pointer left it
 * @property {string} [history] the page view's back and forward history as the page host last sent it, for the session
 * @property {number} [coveredSerial] the status message (by `statusSerial`) shown when the pointer came onto that link
 * @property {boolean} [typedText] the tab's page holds text the user typed into it, which a reload or a close loses
 */

/** @typedef {{request: number, kind: string, host: string}} PermissionQuestion */

/**
 * @typedef {object} TypedTextQuestion the information bar asks before a reload or a close loses typed text
 * @property {number} tabId the tab whose page holds the text, shown while the bar asks
 * @property {string} button the label of the button that goes on: the act's own word
 * @property {() => void} act what the user asked for, done when they go on
 * @property {boolean} [shown] the bar has shown it over its tab
 */

/** @typedef {{title: string, url: string, history?: string}} ClosedTabEntry `history` as the tab last had it */
/** @typedef {{title: string, url: string}} FavoriteEntry */
/** @typedef {{title: string, items: FavoriteEntry[]}} FavoriteFolder a folder holds links only */
/** @typedef {FavoriteEntry | FavoriteFolder} FavoriteNode */
/**
 * @typedef {object} HistoryEntry one address of the history
 * @property {string} url
 * @property {string} title the page's title at the last visit, "" for none
 * @property {number} last the last visit's time, in milliseconds since 1970
 * @property {number} visits how many loads of it were recorded
 */

export const state = {
  /** @type {Tab[]} */
  tabList: [],
  /** @type {Tab} set by the start routine before anything reads it */
  currentTab: /** @type {any} */ (null),
  nextTabId: 1,
  /** @type {ClosedTabEntry[]} newest first */
  closedTabs: [],
  /** counts every message set, so that a message repeated word for word still counts as new */
  statusSerial: 0,
  message: "",
  get statusMessage() {
    return this.message;
  },
  set statusMessage(text) {
    this.message = text;
    this.statusSerial += 1;
  },
  overviewShown: false,
  favoritesOpen: false,
  addressEditing: false,
  /** the address field holds text the user typed or chose, which no refresh replaces */
  addressTyped: false,
  pollBusy: false,
  framePending: false,
  insideShell,
  /** @type {FavoriteNode[]} in the user's order: links, and folders of links */
  favoriteList: [],
  /** @type {HistoryEntry[]} the history, each address once, newest visit first */
  addressHistory: [],
  historyOpen: false,
  /** @type {Set<string>} hidden bar keys, in the order added */
  hiddenBarSet: new Set(),
  menuOpen: false,
  tabStripKey: "",
  favoritesKey: "",
  maximizedQueries: 0,
  fullScreenQueries: 0,
  /** @type {Tab | null} the tab the find bar searches while it is open */
  findTab: null,
  /** @type {TypedTextQuestion | null} */
  typedTextQuestion: null,
};

/** Most closed tabs kept for reopening. */
export const CLOSED_TABS_LIMIT = 20;

/**
 * @param {number} id
 * @param {number} zoom
 * @returns {Tab}
 */
export function newTab(id, zoom) {
  return {
    id,
    title: "New Tab",
    url: "",
    ready: false,
    loading: false,
    canGoBack: false,
    canGoForward: false,
    zoom,
  };
}

/** @param {Tab} tab */
export function hasError(tab) {
  return tab.error !== undefined;
}

/**
 * The host name as the URL parser gives it; an address the parser refuses names itself.
 * @param {string} url
 */
export function hostName(url) {
  try {
    return new URL(url).hostname;
  } catch {
    return url;
  }
}

/**
 * The name a tab goes by wherever the chrome shows it.
 * @param {Tab} tab
 */
export function tabLabel(tab) {
  if (tab.title !== "") return tab.title;
  if (tab.url !== "") return hostName(tab.url);
  return "New Tab";
}

/** @param {Tab} tab */
export function isOpen(tab) {
  return state.tabList.includes(tab);
}
