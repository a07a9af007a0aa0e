// Favorites (kept across runs), the favorites panel, and reopening closed tabs.
import { state, tabLabel } from "./state.js";
import { enqueue, showStatus } from "./queue.js";
import { refreshAll } from "./render.js";
import { openNewTab, loadAddress, presentCurrentPage } from "./tabs.js";
import { isWebAddress } from "./history.js";
import { storeFirst } from "./storage.js";
import { byId } from "./dom.js";

/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */

/** @param {any} value */
function isFavoriteEntry(value) {
  return typeof value === "object" && value !== null && typeof value.title === "string" && isWebAddress(value.url);
}

/**
 * The stored favorites that are well formed; anything unreadable gives an empty list.
 * @returns {FavoriteEntry[]}
 */
export function readFavorites() {
  try {
    const parsed = JSON.parse(localStorage.getItem("favorites") ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(isFavoriteEntry).map((entry) => ({ title: entry.title, url: entry.url }));
  } catch {
    return [];
  }
}

export function saveFavorites() {
  if (!storeFirst("favorites", JSON.stringify(state.favoriteList))) {
    showStatus("Favorites are available for this session only.");
  }
}

export function addFavorite() {
  const tab = state.currentTab;
  if (!tab.ready || tab.url === "") return;
  if (state.favoriteList.some((entry) => entry.url === tab.url)) {
    state.statusMessage = "Already in Favorites";
  } else {
    state.favoriteList.push({ title: tabLabel(tab), url: tab.url });
    state.statusMessage = "Added to Favorites";
    saveFavorites();
  }
  refreshAll();
}

/** @param {FavoriteEntry} entry */
export function removeFavorite(entry) {
  const index = state.favoriteList.indexOf(entry);
  if (index >= 0) state.favoriteList.splice(index, 1);
  saveFavorites();
  refreshAll();
}

/** Runs in the queue: the panel takes room from the page area, so the page view follows at once. */
export async function toggleFavoritesPanel() {
  state.favoritesOpen = !state.favoritesOpen;
  refreshAll();
  await presentCurrentPage();
}

/** Runs in the queue: the newest closed tab comes back at the end of the strip. */
export async function reopenClosedTab() {
  const entry = state.closedTabs.shift();
  if (!entry) return;
  const tab = await openNewTab(false);
  await loadAddress(tab, entry.url);
}

export function wireFavoriteControls() {
  for (const id of ["favorites", "start-favorites", "close-favorites"]) {
    byId(id).addEventListener("click", () => enqueue(toggleFavoritesPanel));
  }
}
