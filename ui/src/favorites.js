// Favorites (kept across runs), the favorites panel, and reopening closed tabs. Every change of
// the list goes through `changeFavorites`, which stores it and refreshes the chrome.
import { state, tabLabel } from "./state.js";
import { enqueue, showStatus } from "./queue.js";
import { refreshAll } from "./render.js";
import { openNewTab, loadAddress, presentCurrentPage } from "./tabs.js";
import { storeFirst } from "./storage.js";
import { byId } from "./dom.js";
import { readList, findLink, removeNode } from "./favorite-list.js";
import { openFavoriteEditor } from "./favorite-editor.js";

/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */
/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */

/**
 * The stored favorites that are well formed; anything unreadable gives an empty list. A list
 * stored before folders existed is a list of links, which reads as it is.
 * @returns {FavoriteNode[]}
 */
export function readFavorites() {
  try {
    return readList(JSON.parse(localStorage.getItem("favorites") ?? "[]"));
  } catch {
    return [];
  }
}

export function saveFavorites() {
  if (!storeFirst("favorites", JSON.stringify(state.favoriteList))) {
    showStatus("Favorites are available for this session only.");
  }
}

/**
 * Changes the list, then stores it and refreshes; a change that answers false changed nothing.
 * @param {(list: FavoriteNode[]) => boolean | void} change
 */
export function changeFavorites(change) {
  if (change(state.favoriteList) === false) return;
  saveFavorites();
  refreshAll();
}

/** Adds the current page, or finds it among the favorites, and shows the editor for it. */
export function addFavorite() {
  const tab = state.currentTab;
  if (!tab.ready || tab.url === "") return;
  const known = findLink(state.favoriteList, tab.url);
  if (known) {
    state.statusMessage = "Already in Favorites";
    refreshAll();
    openFavoriteEditor(known, "Already in Favorites");
    return;
  }
  /** @type {FavoriteEntry} */
  const entry = { title: tabLabel(tab), url: tab.url };
  state.favoriteList.push(entry);
  state.statusMessage = "Added to Favorites";
  saveFavorites();
  refreshAll();
  openFavoriteEditor(entry, "Added to Favorites");
}

/** @param {FavoriteNode} node a link or a folder with its links */
export function removeFavorite(node) {
  changeFavorites((list) => removeNode(list, node));
}

/** Runs in the queue: the panel takes room from the page area, so the page view follows at once. */
export async function toggleFavoritesPanel() {
  state.favoritesOpen = !state.favoritesOpen;
  // The History panel gives up its place; the keyboard leaves it first.
  if (state.favoritesOpen && state.historyOpen) {
    state.historyOpen = false;
    if (byId("history-panel").contains(document.activeElement)) byId("favorites-list").focus({ preventScroll: true });
  }
  refreshAll();
  await presentCurrentPage();
}

/**
 * Runs in the queue: the newest closed tab comes back at the end of the strip, with its back and
 * forward history; the page host loads its address plainly when that history does not hold.
 */
export async function reopenClosedTab() {
  const entry = state.closedTabs.shift();
  if (!entry) return;
  const tab = await openNewTab(false);
  await loadAddress(tab, entry.url, { history: entry.history });
}

export function wireFavoriteControls() {
  for (const id of ["favorites", "start-favorites", "close-favorites"]) {
    byId(id).addEventListener("click", () => enqueue(toggleFavoritesPanel));
  }
}
