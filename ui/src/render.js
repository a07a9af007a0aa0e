// Brings the document in line with the controller state. Together with icons.js this is
// the only code that builds elements; what a click does is bound in from outside.
import { state, tabLabel, hasError } from "./state.js";
import { iconImage } from "./icons.js";
import { byId, addressField } from "./dom.js";
import { isolatable } from "./bidi.js";
import { refreshPermissionBar } from "./permission-bar.js";
import { refreshTypedTextBar } from "./typed-text-bar.js";
import { renderFavoritesPanel } from "./favorites-panel.js";
import { isFolder } from "./favorite-list.js";

/** @typedef {import("./state.js").Tab} Tab */
/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */
/** @typedef {import("./state.js").FavoriteFolder} FavoriteFolder */
/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */

const actions = {
  /** @param {Tab} tab */ selectTab(tab) {},
  /** @param {Tab} tab */ closeTab(tab) {},
  /** @param {FavoriteEntry} entry */ openFavorite(entry) {},
  /** @param {FavoriteFolder} folder @param {HTMLElement} anchor */ openFolder(folder, anchor) {},
};

/** @type {(() => void)[]} run after every full refresh, in the order given */
const followers = [];

/**
 * A job of another module that follows every full refresh (the find bar closes there when its
 * tab is gone).
 * @param {() => void} job
 */
export function followRefresh(job) {
  followers.push(job);
}

/**
 * Hooks for the clicks on elements built here.
 * @param {Partial<typeof actions>} handlers
 */
export function bindRenderActions(handlers) {
  Object.assign(actions, handlers);
}

/**
 * @param {string} id
 * @param {string} text
 */
function writeText(id, text) {
  const element = byId(id);
  if (element.textContent !== text) element.textContent = text;
}

/**
 * The caption: the page's title in an isolate of its own, so that its text direction cannot
 * reach the program's name after it.
 * @param {string | null} pageText
 */
function writeCaption(pageText) {
  const caption = byId("caption-title");
  const isolate = caption.firstElementChild;
  if (pageText === null) {
    if (isolate || caption.textContent !== "Wanderpane") caption.textContent = "Wanderpane";
    return;
  }
  const text = isolatable(pageText);
  if (isolate?.textContent === text) return;
  const title = document.createElement("bdi");
  title.textContent = text;
  caption.replaceChildren(title, " - Wanderpane");
}

/**
 * @param {string} id
 * @param {boolean} disabled
 */
function setDisabled(id, disabled) {
  /** @type {HTMLButtonElement} */ (byId(id)).disabled = disabled;
}

/** @param {Tab} tab */
function refreshButtons(tab) {
  setDisabled("back", !tab.canGoBack);
  setDisabled("forward", !tab.canGoForward);
  setDisabled("reload", !tab.ready);
  setDisabled("stop", !tab.ready || !tab.loading);
  setDisabled("print", !tab.ready);
  const zoom = /** @type {HTMLSelectElement} */ (byId("zoom"));
  zoom.disabled = !tab.ready;
  zoom.value = String(tab.zoom);
  setDisabled("bookmark", tab.url === "" || !tab.ready);
  const quickTabs = byId("quick-tabs");
  const fewTabs = state.tabList.length < 2;
  setDisabled("quick-tabs", fewTabs);
  quickTabs.hidden = fewTabs;
  quickTabs.setAttribute("aria-pressed", String(state.overviewShown));
  setDisabled("reopen", state.closedTabs.length === 0);
  byId("favorites").setAttribute("aria-expanded", String(state.favoritesOpen));
}

/** @param {Tab} tab */
function statusText(tab) {
  if (state.statusMessage !== "") return state.statusMessage;
  if (tab.loading) return "Loading…";
  if (hasError(tab)) return "Page unavailable";
  return "Done";
}

/**
 * What only ASCII's printable letters may show: an address from elsewhere than the page host's
 * serialiser still cannot reorder itself or hide a part.
 * @param {string} address
 */
function plainAddress(address) {
  return address.replace(/[^\x21-\x7e]/gu, (character) => {
    try {
      return encodeURIComponent(character);
    } catch {
      return "%EF%BF%BD";
    }
  });
}

/**
 * @param {string} text
 * @param {number} kept characters kept, half from each end
 */
function cutInMiddle(text, kept) {
  const head = Math.ceil(kept / 2);
  return `${text.slice(0, head)}…${text.slice(text.length - (kept - head))}`;
}

/** The address and status bar width last written, so that a refresh measures nothing again. */
let shownAddress = "";

/**
 * The link under the pointer, shortened in the middle to the width there is: its host and its
 * end both stay in view.
 * @param {string} link
 */
function writeAddressStatus(link) {
  const status = byId("status");
  const key = `${status.clientWidth} ${link}`;
  if (shownAddress === key) return;
  shownAddress = key;
  const address = plainAddress(link);
  status.textContent = address;
  const fits = () => status.scrollWidth <= status.clientWidth;
  if (status.clientWidth === 0 || fits()) return;
  let low = 0;
  let high = address.length - 1;
  // Fewer than a dozen layouts for the longest address kept in the history.
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    status.textContent = cutInMiddle(address, middle);
    if (fits()) low = middle;
    else high = middle - 1;
  }
  status.textContent = cutInMiddle(address, low);
}

/**
 * The link under the pointer comes first, as long as it is there, unless a message came after
 * it (what a click on the link brought about); then the status text.
 * @param {Tab} tab
 */
function linkShown(tab) {
  if (tab.hoveredLink === undefined) return false;
  return state.statusMessage === "" || state.statusSerial === tab.coveredSerial;
}

/** @param {Tab} tab */
function refreshStatus(tab) {
  if (linkShown(tab) && tab.hoveredLink !== undefined) {
    writeAddressStatus(tab.hoveredLink);
    return;
  }
  shownAddress = "";
  writeText("status", statusText(tab));
}

/** @param {Tab} tab */
function refreshScheme(tab) {
  const scheme = byId("scheme");
  scheme.hidden = tab.url === "" || !tab.ready || hasError(tab);
  writeText("scheme", tab.url.startsWith("https:") ? "HTTPS" : "HTTP");
}

/** Runs after every refresh: what follows the state without drawing it. */
let afterRefresh = () => {};

/** @param {() => void} follower */
export function followRefreshes(follower) {
  afterRefresh = follower;
}

/** The light refresh: field, buttons, caption, status; never rebuilds elements. */
export function refreshControls() {
  const tab = state.currentTab;
  const address = addressField();
  if (!state.addressEditing && address.value !== tab.url) address.value = tab.url;
  refreshButtons(tab);
  writeCaption(tab.url !== "" ? tabLabel(tab) : null);
  refreshStatus(tab);
  refreshScheme(tab);
  // Before the page's question, which waits while the bar asks this one.
  refreshTypedTextBar();
  refreshPermissionBar();
  afterRefresh();
}

/**
 * After a tab switch: the field shows the new tab's address unless it holds the user's text;
 * a field that kept the focus shows it selected, to be typed over.
 */
export function showCurrentAddress() {
  const address = addressField();
  if (state.addressTyped || address.value === state.currentTab.url) return;
  address.value = state.currentTab.url;
  if (document.activeElement === address) address.select();
}

/** The full refresh: lists, controls, and which of the chrome's own pages shows. */
export function refreshAll() {
  renderTabStrip();
  renderFavorites();
  renderOverview();
  refreshControls();
  const tab = state.currentTab;
  byId("favorites-panel").hidden = !state.favoritesOpen;
  byId("history-panel").hidden = !state.historyOpen;
  byId("overview").hidden = !state.overviewShown;
  byId("start").hidden = state.overviewShown || tab.url !== "";
  byId("error").hidden = state.overviewShown || !hasError(tab);
  writeText("error-detail", tab.error ?? "");
  for (const job of followers) job();
}

/**
 * @param {string} className
 * @param {string} text
 * @param {() => void} onClick
 */
function button(className, text, onClick) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = className;
  element.textContent = text;
  element.addEventListener("click", onClick);
  return element;
}

/**
 * A close or remove button: no text, the close icon, named by its label.
 * @param {string} label
 * @param {() => void} onClick
 */
function closeButton(label, onClick) {
  const element = button("tool tab-close", "", onClick);
  element.title = label;
  element.setAttribute("aria-label", label);
  element.appendChild(iconImage("close"));
  return element;
}

/**
 * A middle click anywhere on a tab closes it; the press does nothing else (no scrolling mode,
 * no focus).
 * @param {HTMLElement} entry
 * @param {Tab} tab
 */
function closeOnMiddleClick(entry, tab) {
  entry.addEventListener("mousedown", (event) => {
    if (event.button === 1) event.preventDefault();
  });
  entry.addEventListener("auxclick", (event) => {
    if (event.button !== 1) return;
    event.preventDefault();
    actions.closeTab(tab);
  });
}

/** @param {Tab} tab */
function tabEntry(tab) {
  const current = tab === state.currentTab;
  const label = tabLabel(tab);
  const container = document.createElement("div");
  container.className = current ? "tab active" : "tab";
  container.setAttribute("role", "presentation");
  container.dataset.id = String(tab.id);
  const select = button("tab-select", "", () => actions.selectTab(tab));
  select.dataset.tab = String(tab.id);
  select.title = label;
  select.setAttribute("role", "tab");
  select.setAttribute("aria-selected", String(current));
  select.setAttribute("aria-controls", "viewport");
  select.tabIndex = current ? 0 : -1;
  const name = document.createElement("span");
  name.textContent = label;
  select.append(iconImage("globe"), name);
  container.append(select, closeButton(`Close ${label}`, () => actions.closeTab(tab)));
  closeOnMiddleClick(container, tab);
  return container;
}

/**
 * Writes a tab's label into the elements built for it, replacing none of them.
 * @param {Element} select the button that selects the tab (or the overview's item)
 * @param {Element | null} name the element that shows the label as text
 * @param {Element | null} close the tab's close button
 * @param {Tab} tab
 */
function relabel(select, name, close, tab) {
  const label = tabLabel(tab);
  if (select.getAttribute("title") !== label) select.setAttribute("title", label);
  if (name && name.textContent !== label) name.textContent = label;
  const closeLabel = `Close ${label}`;
  if (close && close.getAttribute("aria-label") !== closeLabel) {
    close.setAttribute("title", closeLabel);
    close.setAttribute("aria-label", closeLabel);
  }
}

/**
 * Whether elements built one per tab (with the tab's id in data-id) stand for today's tabs.
 * @param {HTMLElement[]} elements
 */
function builtForSameTabs(elements) {
  const list = state.tabList;
  return elements.length === list.length && list.every((tab, i) => elements[i].dataset.id === String(tab.id));
}

function tabStripKey() {
  const tabs = state.tabList.map((tab) => [tab.id, tab.title, tab.url]);
  return JSON.stringify([state.currentTab.id, tabs]);
}

/** @param {HTMLElement} strip */
function focusedTabId(strip) {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || !strip.contains(focused)) return null;
  return focused.dataset.tab ?? null;
}

/** @param {HTMLElement} strip */
function selectedTabButton(strip) {
  return /** @type {HTMLElement | null} */ (strip.querySelector('[aria-selected="true"]'));
}

/**
 * Titles and addresses are written into the strip in place: rebuilding it under the pointer
 * would let a press on a close button end on another element, and the click would be lost.
 * @param {HTMLElement} strip
 */
function relabelTabStrip(strip) {
  const entries = /** @type {HTMLElement[]} */ ([...strip.querySelectorAll(":scope > .tab")]);
  const selected = selectedTabButton(strip);
  if (!builtForSameTabs(entries) || selected?.dataset.tab !== String(state.currentTab.id)) return false;
  state.tabList.forEach((tab, i) => {
    const entry = entries[i];
    const select = entry.querySelector(".tab-select");
    if (select) relabel(select, select.querySelector("span"), entry.querySelector(".tab-close"), tab);
  });
  return true;
}

/** Rebuilds the tab strip, but only when something it shows changed. */
export function renderTabStrip() {
  const key = tabStripKey();
  if (key === state.tabStripKey) return;
  state.tabStripKey = key;
  const strip = byId("tabs");
  if (relabelTabStrip(strip)) return;
  const focusedId = focusedTabId(strip);
  strip.replaceChildren(...state.tabList.map(tabEntry));
  if (focusedId !== null) {
    const buttons = /** @type {HTMLElement[]} */ ([...strip.querySelectorAll("[data-tab]")]);
    const same = buttons.find((element) => element.dataset.tab === focusedId);
    (same ?? selectedTabButton(strip))?.focus({ preventScroll: true });
  }
  revealSelectedTab(strip);
}

let revealPending = false;

/**
 * Scrolls the strip to the selected tab in the layout of the next frame, which comes before that
 * frame is drawn, instead of laying the document out for it at once: at start that layout would
 * be done before the script has built the rest of the chrome, and done again after.
 * @param {HTMLElement} strip
 */
function revealSelectedTab(strip) {
  if (revealPending) return;
  revealPending = true;
  requestAnimationFrame(() => {
    revealPending = false;
    selectedTabButton(strip)?.scrollIntoView({ block: "nearest", inline: "nearest" });
  });
}

/** Focuses the current tab's button in the strip. */
export function focusSelectedTab() {
  selectedTabButton(byId("tabs"))?.focus();
}

/** @param {Tab} tab */
function overviewItem(tab) {
  const label = tabLabel(tab);
  const item = document.createElement("div");
  item.className = "overview-item";
  item.dataset.id = String(tab.id);
  const select = button("overview-select", label, () => actions.selectTab(tab));
  select.title = label;
  item.append(iconImage("globe"), select, closeButton(`Close ${label}`, () => actions.closeTab(tab)));
  return item;
}

/** Rebuilds the Quick Tabs list while the overview is shown; new labels only are written in place. */
export function renderOverview() {
  if (!state.overviewShown) return;
  const list = byId("overview-list");
  const items = /** @type {HTMLElement[]} */ ([...list.querySelectorAll(":scope > .overview-item")]);
  if (builtForSameTabs(items)) {
    state.tabList.forEach((tab, i) => {
      const select = items[i].querySelector(".overview-select");
      if (select) relabel(select, select, items[i].querySelector(".tab-close"), tab);
    });
    return;
  }
  list.replaceChildren(...state.tabList.map(overviewItem));
}

/**
 * @param {FavoriteEntry} entry
 * @param {string} className
 */
function favoriteLink(entry, className) {
  const link = button(className, entry.title, () => actions.openFavorite(entry));
  link.title = entry.title;
  link.dataset.url = entry.url;
  return link;
}

/**
 * A folder on the favorites bar or the start page: a drop-down of its links.
 * @param {FavoriteFolder} folder
 */
function folderButton(folder) {
  /** @type {HTMLButtonElement} */
  const element = button("text-button favorite-folder", folder.title, () => actions.openFolder(folder, element));
  element.title = folder.title;
  element.setAttribute("aria-haspopup", "menu");
  element.setAttribute("aria-expanded", "false");
  return element;
}

/** @param {FavoriteNode} node */
function favoriteButton(node) {
  return isFolder(node) ? folderButton(node) : favoriteLink(node, "text-button");
}

/** @param {string} text */
function paragraph(text) {
  const element = document.createElement("p");
  element.textContent = text;
  return element;
}

/** Rebuilds the favorite links of the bar, the start page and the panel when the list changed. */
export function renderFavorites() {
  const key = JSON.stringify(state.favoriteList);
  if (key === state.favoritesKey) return;
  state.favoritesKey = key;
  const favorites = state.favoriteList;
  byId("favorites-strip").replaceChildren(...favorites.map(favoriteButton));
  const startLinks = favorites.map(favoriteButton);
  byId("start-favorites-list").replaceChildren(
    ...(favorites.length > 0 ? startLinks : [paragraph("Saved pages appear here.")]),
  );
  renderFavoritesPanel();
}
