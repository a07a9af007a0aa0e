// Shortcut ids shared by keys, buttons, menus and the shell's own menu activations.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { openNewTab, closeTab, runNavigation, saveCurrentPage, viewPageSource } from "./tabs.js";
import { addFavorite, reopenClosedTab } from "./favorites.js";
import { focusAddress } from "./address.js";
import { byId, onMac } from "./dom.js";
import { openFindBar, findAgain } from "./find.js";
import { moveTab, showTabAt, travel, stopLoading, zoomPage } from "./commonkeys.js";
import { toggleFullScreen } from "./fullscreen.js";
import { toggleDownloadsPanel } from "./downloads.js";

/** @type {Record<string, () => void>} */
const SHORTCUTS = {
  "new-tab": () => {
    // The field takes the keyboard at once: what is typed before the tab opens goes there.
    focusAddress();
    enqueue(() => openNewTab(true));
  },
  "close-tab": () => enqueue(() => closeTab(state.currentTab)),
  address: focusAddress,
  reopen: () => enqueue(reopenClosedTab),
  bookmark: addFavorite,
  reload: () => enqueue(() => runNavigation("reload")),
  find: openFindBar,
  "find-next": () => findAgain(true),
  "find-previous": () => findAgain(false),
  "next-tab": () => moveTab(1),
  "previous-tab": () => moveTab(-1),
  ...Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8].map((place) => [`tab-${place}`, () => showTabAt(place)])),
  "last-tab": () => showTabAt("last"),
  back: () => travel("back"),
  forward: () => travel("forward"),
  "zoom-in": () => zoomPage(1),
  "zoom-out": () => zoomPage(-1),
  "zoom-reset": () => zoomPage(0),
  stop: stopLoading,
  "full-screen": toggleFullScreen,
  downloads: () => enqueue(toggleDownloadsPanel),
  "save-page": saveCurrentPage,
  "page-source": viewPageSource,
};

/** @param {string} id */
export function runShortcut(id) {
  if (Object.hasOwn(SHORTCUTS, id)) SHORTCUTS[id]();
}

/** Ctrl+key combinations (keys by their lower-case names); Ctrl+1 to Ctrl+8 name tabs. */
const CTRL_KEYS = new Map([
  ["t", "new-tab"],
  ["l", "address"],
  ["w", "close-tab"],
  ["d", "bookmark"],
  ["r", "reload"],
  ["f", "find"],
  ["tab", "next-tab"],
  ["pagedown", "next-tab"],
  ["pageup", "previous-tab"],
  ["9", "last-tab"],
  ["+", "zoom-in"],
  ["=", "zoom-in"],
  ["-", "zoom-out"],
  ["0", "zoom-reset"],
  ...[1, 2, 3, 4, 5, 6, 7, 8].map((place) => [String(place), `tab-${place}`]),
  ["j", "downloads"],
  ["s", "save-page"],
  ["u", "page-source"],
]);

/** With Shift held as well only these count; "+" is a shifted key on many layouts. */
const CTRL_SHIFT_KEYS = new Map([
  ["t", "reopen"],
  ["tab", "previous-tab"],
  ["+", "zoom-in"],
]);

/** Alt alone with an arrow walks the history. */
const ALT_KEYS = new Map([
  ["arrowleft", "back"],
  ["arrowright", "forward"],
]);

/**
 * The key's name in lower case. The engine names Shift+Tab (the keyboard's "left tab") not
 * at all, but its code still says Tab.
 * @param {KeyboardEvent} event
 */
function keyName(event) {
  if (event.key === "Unidentified" && event.code === "Tab") return "tab";
  return event.key.toLowerCase();
}

/**
 * @param {KeyboardEvent} event
 * @returns {string | undefined}
 */
export function shortcutForKey(event) {
  const key = keyName(event);
  if (key === "f5") return "reload";
  if (key === "f11") return "full-screen";
  if (key === "f3" && !event.ctrlKey && !event.altKey) return event.shiftKey ? "find-previous" : "find-next";
  if (event.altKey && !event.ctrlKey && !event.shiftKey) return ALT_KEYS.get(key);
  if (!event.ctrlKey || event.altKey) return undefined;
  if (event.shiftKey) return CTRL_SHIFT_KEYS.get(key);
  return CTRL_KEYS.get(key);
}

/** @param {KeyboardEvent} event */
function onShortcutKey(event) {
  if (typeof event.key !== "string") return;
  const id = shortcutForKey(event);
  if (id === undefined) return;
  event.preventDefault();
  runShortcut(id);
}

/** The Mac keeps its own menu keys, so the document handles none there. */
export function wireShortcutKeys() {
  if (!onMac()) document.addEventListener("keydown", onShortcutKey);
}

export function wireShortcutButtons() {
  byId("new-tab").addEventListener("click", () => runShortcut("new-tab"));
  byId("bookmark").addEventListener("click", () => runShortcut("bookmark"));
  byId("reopen").addEventListener("click", () => runShortcut("reopen"));
}
