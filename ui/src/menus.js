// Every menu of the chrome is the shell's native popup menu, built from these tables
// at the moment it opens.
import { state } from "./state.js";
import { createMenu, popupMenu, releaseMenu } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";
import { refreshControls } from "./render.js";
import { selectTab, openNewTab, loadAddress, toggleQuickTabs } from "./tabs.js";
import { addFavorite, removeFavorite, toggleFavoritesPanel } from "./favorites.js";
import { organizeFavorites, importFavorites, exportFavorites } from "./organize.js";
import { isFolder, findLink } from "./favorite-list.js";
import { toggleBar, barShown, toggleAppearancePanel, applyBars } from "./settings.js";
import { submitSearchBox, searchThisSite } from "./address.js";
import { closeSuggestions } from "./suggestions.js";
import { shortcutItem, shownKeys, provideShortcuts } from "./shortcuts.js";
import { findAvailable } from "./find.js";
import { nextZoom } from "./commonkeys.js";
import { askBeforeReload, askBeforeClosing, askBeforeClosingOthers } from "./typed-text.js";

/** @typedef {import("./state.js").Tab} Tab */
/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */
/** @typedef {import("./state.js").FavoriteFolder} FavoriteFolder */
/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */
/** @typedef {import("./shell.js").MenuPosition} MenuPosition */

/**
 * @typedef {object} MenuItemSpec
 * @property {string} label the label "-" makes a separator
 * @property {() => boolean} [available] the item is disabled when this gives false
 * @property {() => boolean} [checked] only items with it are check items
 * @property {() => void} [run]
 * @property {MenuItemSpec[]} [items] a sub-menu of these items, which hold none of their own
 * @property {string} [keys] the keys shown beside the label, as "Ctrl+Shift+T": only through
 *   `shortcutItem`, which takes them from the declaration of the keys, so that a menu shows
 *   no key that does something else or nothing
 */

export const HISTORY_MENU_LIMIT = 12;

const SEPARATOR = { label: "-" };
const ready = () => state.currentTab.ready;
const severalTabs = () => state.tabList.length > 1;
const closedTabsLeft = () => state.closedTabs.length > 0;

/**
 * @param {string} label
 * @param {string} key
 * @returns {MenuItemSpec}
 */
function barItem(label, key) {
  return { label, checked: () => barShown(key), run: () => toggleBar(key) };
}

/** @type {MenuItemSpec[]} */
const TOOLBARS = [
  barItem("Menu Bar", "menu"),
  barItem("Favorites Bar", "favorites"),
  barItem("Command Bar", "command"),
  barItem("Status Bar", "status"),
];

const BACK = shortcutItem("Back", "back", { available: () => state.currentTab.canGoBack });
const FORWARD = shortcutItem("Forward", "forward", { available: () => state.currentTab.canGoForward });
const RELOAD = shortcutItem("Reload", "reload", { available: ready });
const PRINT = shortcutItem("Print…", "print", { available: ready });
const CONNECTION = { label: "Connection information", available: ready, run: showConnectionInfo };
const NEW_TAB = shortcutItem("New tab", "new-tab");
const REOPEN = shortcutItem("Reopen closed tab", "reopen", { available: closedTabsLeft });
const FIND = shortcutItem("Find on this page…", "find", { available: findAvailable });
const HISTORY = shortcutItem("History", "history");

/** @param {1 | -1} direction */
const canZoom = (direction) => () => ready() && nextZoom(direction) !== undefined;

/** @type {MenuItemSpec[]} */
const ZOOM = [
  shortcutItem("Zoom in", "zoom-in", { available: canZoom(1) }),
  shortcutItem("Zoom out", "zoom-out", { available: canZoom(-1) }),
  shortcutItem("Zoom to 100%", "zoom-reset", { available: ready }),
];
const FULL_SCREEN = shortcutItem("Full screen", "full-screen");
const SAVE_PAGE = shortcutItem("Save Page As…", "save-page", { available: ready });
const PAGE_SOURCE = shortcutItem("Page Source", "page-source", { available: ready });
const DELETE_HISTORY = shortcutItem("Delete browsing history…", "delete-data");

const KEYBOARD_HELP = "Ctrl/⌘+L address • Ctrl/⌘+T new tab • Ctrl/⌘+W close tab • Ctrl/⌘+R reload";

/** @type {Record<string, MenuItemSpec[]>} */
const MENUS = {
  toolbars: TOOLBARS,
  file: [
    NEW_TAB,
    shortcutItem("Open location", "address"),
    shortcutItem("Close tab", "close-tab"),
    SEPARATOR,
    SAVE_PAGE,
    SEPARATOR,
    { label: "Import Favorites…", run: () => void importFavorites() },
    { label: "Export Favorites…", run: () => void exportFavorites() },
    SEPARATOR,
    shortcutItem("Exit", "quit"),
  ],
  edit: [shortcutItem("Select address", "address"), FIND],
  view: [BACK, FORWARD, RELOAD, SEPARATOR, ...ZOOM, FULL_SCREEN, SEPARATOR, PAGE_SOURCE, SEPARATOR, ...TOOLBARS],
  page: [RELOAD, PRINT],
  search: [
    { label: "Google", run: submitSearchBox },
    { label: "Search this site", available: ready, run: searchThisSite },
  ],
  safety: [DELETE_HISTORY, CONNECTION],
  help: [{ label: "Keyboard shortcuts", run: () => setStatusMessage(KEYBOARD_HELP) }],
  favorites: [
    shortcutItem("Add to Favorites…", "bookmark", { available: ready }),
    { label: "Organize Favorites…", run: organizeFavorites },
    { label: "Show Favorites", run: () => enqueue(toggleFavoritesPanel) },
    HISTORY,
  ],
  tools: [
    DELETE_HISTORY,
    SEPARATOR,
    { label: "Interface size…", run: toggleAppearancePanel },
    CONNECTION,
    { label: "Quick Tabs", available: severalTabs, run: toggleQuickTabs },
    REOPEN,
    shortcutItem("Downloads", "downloads"),
    HISTORY,
    ...TOOLBARS,
  ],
};

/** @param {string} message */
function setStatusMessage(message) {
  state.statusMessage = message;
  refreshControls();
}

export function showConnectionInfo() {
  const secure = state.currentTab.url.startsWith("https:");
  setStatusMessage(secure ? "This page uses HTTPS." : "This page uses HTTP.");
}

/** @param {string} address */
const loadInCurrentTab = (address) => () => enqueue(() => loadAddress(state.currentTab, address));

/** @param {() => string} address read when the item runs */
const loadInNewTab = (address) => () =>
  enqueue(async () => {
    const tab = await openNewTab(false);
    await loadAddress(tab, address());
  });

/** @returns {MenuItemSpec[]} */
function historyMenu() {
  if (state.addressHistory.length === 0) return [{ label: "No recent addresses", available: () => false }];
  return state.addressHistory
    .slice(0, HISTORY_MENU_LIMIT)
    .map((entry) => ({ label: entry.url, run: loadInCurrentTab(entry.url) }));
}

/** Longest favorite's name a menu shows; the rest is cut with an ellipsis. */
const MENU_TITLE_LIMIT = 60;

/** @param {string} title */
function menuTitle(title) {
  return title.length > MENU_TITLE_LIMIT ? `${title.slice(0, MENU_TITLE_LIMIT - 1)}…` : title;
}

/**
 * @param {FavoriteEntry[]} links
 * @returns {MenuItemSpec[]}
 */
export function favoriteLinkItems(links) {
  if (links.length === 0) return [{ label: "(Empty)", available: () => false }];
  return links.map((entry) => ({ label: menuTitle(entry.title || entry.url), run: loadInCurrentTab(entry.url) }));
}

/**
 * @param {FavoriteNode} node
 * @returns {MenuItemSpec}
 */
function favoriteNodeItem(node) {
  if (isFolder(node)) return { label: menuTitle(node.title), items: favoriteLinkItems(node.items) };
  return { label: menuTitle(node.title || node.url), run: loadInCurrentTab(node.url) };
}

/** The menu's own items, then the favorites, each folder a sub-menu. */
function favoritesMenu() {
  const listed = state.favoriteList.map(favoriteNodeItem);
  return listed.length > 0 ? [...MENUS.favorites, SEPARATOR, ...listed] : MENUS.favorites;
}

/**
 * @param {string | null | undefined} name
 * @returns {MenuItemSpec[]}
 */
export function menuItems(name) {
  if (name === "history") return historyMenu();
  if (name === "favorites") return favoritesMenu();
  return name && Object.hasOwn(MENUS, name) ? MENUS[name] : [];
}

/**
 * A folder's drop-down on the favorites bar or the start page.
 * @param {FavoriteFolder} folder
 * @param {HTMLElement} anchor
 */
export function openFolderMenu(folder, anchor) {
  openMenu(anchor, favoriteLinkItems(folder.items)).catch(showStatus);
}

/**
 * @param {Tab} tab
 * @returns {MenuItemSpec[]}
 */
export function tabMenu(tab) {
  return [
    NEW_TAB,
    { label: "Duplicate tab", available: () => tab.url !== "", run: loadInNewTab(() => tab.url) },
    {
      label: "Reload",
      available: () => tab.ready,
      run: () =>
        enqueue(async () => {
          await selectTab(tab);
          askBeforeReload();
        }),
    },
    { label: "Close tab", run: () => askBeforeClosing(tab) },
    { label: "Close other tabs", available: severalTabs, run: () => askBeforeClosingOthers(tab) },
    REOPEN,
  ];
}

/**
 * @param {FavoriteEntry} entry
 * @returns {MenuItemSpec[]}
 */
export function favoriteMenu(entry) {
  return [
    { label: "Open", run: loadInCurrentTab(entry.url) },
    { label: "Open in new tab", run: loadInNewTab(() => entry.url) },
    { label: "Remove from Favorites", run: () => removeFavorite(entry) },
  ];
}

/** @type {MenuItemSpec[]} */
const GENERAL_MENU = [NEW_TAB, REOPEN, { label: "Add this page to Favorites", available: ready, run: addFavorite }];

/** @type {MenuItemSpec[]} */
export const PAGE_MENU = [
  BACK,
  FORWARD,
  SEPARATOR,
  NEW_TAB,
  { label: "Add to Favorites", available: ready, run: addFavorite },
  SEPARATOR,
  RELOAD,
  PRINT,
  CONNECTION,
];

/**
 * @param {Element} element
 * @returns {MenuItemSpec[]}
 */
export function contextItems(element) {
  const tabElement = /** @type {HTMLElement | null} */ (element.closest(".tab"));
  const tab = state.tabList.find((candidate) => String(candidate.id) === tabElement?.dataset.id);
  if (tab) return tabMenu(tab);
  const link = /** @type {HTMLElement | null} */ (element.closest("[data-url]"));
  const favorite = link?.dataset.url !== undefined ? findLink(state.favoriteList, link.dataset.url) : undefined;
  if (favorite) return favoriteMenu(favorite);
  if (element.closest(".chrome, .status-bar")) return TOOLBARS;
  return GENERAL_MENU;
}

/**
 * @param {MenuItemSpec} item
 * @returns {import("./shell.js").NativeMenuItem}
 */
function nativeItem(item) {
  if (item.label === "-") return { separator: true };
  const enabled = item.available ? Boolean(item.available()) : true;
  if (item.items) return { label: item.label, enabled, items: item.items.map(nativeItem) };
  /** @type {{label: string, enabled: boolean, checked?: boolean, keys?: string}} */
  const native = { label: item.label, enabled };
  if (item.checked) native.checked = Boolean(item.checked());
  if (item.keys) native.keys = item.keys;
  return native;
}

/**
 * The anchor's bottom-left corner in the window's CSS pixels. The engine reports boxes inside
 * a zoomed part of the chrome (the interface size) in that part's own unzoomed pixels.
 * @param {Element} anchor
 */
function belowAnchor(anchor) {
  const rect = anchor.getBoundingClientRect();
  let scale = 1;
  for (let node = anchor; node; node = node.parentElement) {
    scale *= parseFloat(getComputedStyle(node).zoom) || 1;
  }
  return { x: rect.left * scale, y: rect.bottom * scale };
}

/**
 * The chosen item runs on a later turn, after the menu machinery has finished.
 * @param {MenuItemSpec | undefined} item
 */
function scheduleRun(item) {
  const run = item?.run;
  if (typeof run !== "function") return;
  setTimeout(() => {
    try {
      run();
    } catch (reason) {
      showStatus(reason);
    }
  }, 0);
}

/**
 * The items as the shell counts them for the chosen index: each sub-menu's items right after
 * its own item.
 * @param {MenuItemSpec[]} items
 * @returns {MenuItemSpec[]}
 */
function inMenuOrder(items) {
  return items.flatMap((item) => [item, ...(item.items ? inMenuOrder(item.items) : [])]);
}

/**
 * Shows one native popup menu at a time, only inside the desktop shell. Answers "left" or
 * "right" when those keys closed a menu opened `sideways`.
 * @param {Element} anchor
 * @param {MenuItemSpec[]} [items]
 * @param {MenuPosition} [position] a point, "cursor", or by default under the anchor
 * @param {{selectFirst?: boolean, sideways?: boolean}} [options] as `popupMenu` takes them
 * @returns {Promise<"left" | "right" | undefined>}
 */
export async function openMenu(anchor, items = menuItems(anchor.getAttribute("data-menu")), position, options = {}) {
  if (!state.insideShell || state.menuOpen || items.length === 0) return undefined;
  state.menuOpen = true;
  closeSuggestions();
  anchor.setAttribute("aria-expanded", "true");
  /** @type {number | null} */
  let menuId = null;
  try {
    menuId = await createMenu(items.map(nativeItem));
    const chosen = await popupMenu(menuId, position ?? belowAnchor(anchor), options);
    if (typeof chosen === "number") scheduleRun(inMenuOrder(items)[chosen]);
    if (chosen === "left" || chosen === "right") return chosen;
  } finally {
    state.menuOpen = false;
    anchor.setAttribute("aria-expanded", "false");
    if (menuId !== null) await releaseMenu(menuId);
  }
  return undefined;
}

/**
 * The button beside `button` in its bar on the side of the key pressed, the first after the last.
 * @param {Element} button
 * @param {"left" | "right"} side
 */
function neighbour(button, side) {
  const buttons = [...(button.parentElement?.querySelectorAll(":scope > [data-menu]") ?? [])];
  const forward = (side === "right") === (getComputedStyle(button).direction !== "rtl");
  const at = buttons.indexOf(button);
  return buttons[(at + (forward ? 1 : -1) + buttons.length) % buttons.length] ?? button;
}

/**
 * A menu of the menu bar, as a desktop's: Left and Right go on to the neighbouring menu, with
 * its first item selected. A hidden bar shows while its menus are open, so that they open
 * under their own buttons.
 * @param {Element} button
 * @param {boolean} fromKeys opened by its key: the first item is selected
 */
export async function openBarMenu(button, fromKeys) {
  const bar = /** @type {HTMLElement | null} */ (button.closest(".menu-bar"));
  if (!bar || !state.insideShell || state.menuOpen) return;
  bar.hidden = false;
  try {
    let shown = button;
    let selectFirst = fromKeys;
    for (;;) {
      const moved = await openMenu(shown, undefined, undefined, { selectFirst, sideways: true });
      if (moved === undefined) return;
      shown = neighbour(shown, moved);
      selectFirst = true;
    }
  } finally {
    applyBars();
  }
}

/**
 * Alt and the underlined letter of each menu of the menu bar ("menu-file", …), which screen
 * readers learn from the buttons.
 * @returns {Record<string, () => void>}
 */
function barMenuShortcuts() {
  /** @type {Record<string, () => void>} */
  const actions = {};
  for (const button of document.querySelectorAll(".menu-bar > [data-menu]")) {
    const id = `menu-${button.getAttribute("data-menu")}`;
    const keys = shownKeys(id);
    if (keys) button.setAttribute("aria-keyshortcuts", keys);
    actions[id] = () => openBarMenu(button, true).catch(showStatus);
  }
  return actions;
}

/**
 * Context menus show no keys beside their items, as the menus of the period did not.
 * @param {MenuItemSpec[]} items
 * @returns {MenuItemSpec[]}
 */
function withoutKeys(items) {
  return items.map(({ keys, ...item }) => item);
}

/** @param {MouseEvent} event */
function onContextMenu(event) {
  const target = event.target;
  if (!(target instanceof Element) || target.closest("input")) return;
  event.preventDefault();
  openMenu(document.body, withoutKeys(contextItems(target)), { x: event.clientX, y: event.clientY }).catch(showStatus);
}

/**
 * The native side reports a right click in a page; only the current tab's page gets a menu.
 * @param {number} id
 */
export function handleContextEvent(id) {
  if (id !== state.currentTab.id) return;
  openMenu(document.body, withoutKeys(PAGE_MENU), "cursor").catch(showStatus);
}

export function wireMenus() {
  for (const anchor of document.querySelectorAll("[data-menu]")) {
    const inBar = anchor.matches(".menu-bar > [data-menu]");
    anchor.addEventListener("click", () => (inBar ? openBarMenu(anchor, false) : openMenu(anchor)).catch(showStatus));
  }
  document.addEventListener("contextmenu", onContextMenu);
  provideShortcuts(barMenuShortcuts());
}
