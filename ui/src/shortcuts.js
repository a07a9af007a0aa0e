// Shortcut ids shared by keys, buttons, menus and the shell's own menu activations. The keys
// are declared in keys.json, which the page views' key relay reads too.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { openNewTab, printPage, saveCurrentPage, viewPageSource } from "./tabs.js";
import { addFavorite, reopenClosedTab } from "./favorites.js";
import { focusAddress } from "./address.js";
import { byId, onMac } from "./dom.js";
import { openFindBar, findAgain } from "./find.js";
import { moveTab, showTabAt, travel, stopLoading, zoomPage } from "./commonkeys.js";
import { toggleFullScreen } from "./fullscreen.js";
import { toggleDownloadsPanel } from "./downloads.js";
import { askBeforeReload, askBeforeClosing, askBeforeClosingWindow } from "./typed-text.js";
import { toggleHistoryPanel } from "./history-panel.js";
import { openDeleteDataPanel } from "./delete-data.js";
import declaration from "./keys.json";

/** @type {Record<string, () => void>} */
const SHORTCUTS = {
  "new-tab": () => {
    // The field takes the keyboard at once: what is typed before the tab opens goes there.
    focusAddress();
    enqueue(() => openNewTab(true));
  },
  "close-tab": () => askBeforeClosing(state.currentTab),
  address: focusAddress,
  reopen: () => enqueue(reopenClosedTab),
  bookmark: addFavorite,
  reload: askBeforeReload,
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
  history: () => enqueue(toggleHistoryPanel),
  "delete-data": () => enqueue(openDeleteDataPanel),
  "save-page": saveCurrentPage,
  "page-source": viewPageSource,
  print: printPage,
  // A normal end, as File › Exit.
  quit: askBeforeClosingWindow,
};

/**
 * Actions of the modules that make their items through `shortcutItem` (the menus: "menu-file",
 * …), handed over when they are wired, since this module cannot import them.
 * @param {Record<string, () => void>} actions
 */
export function provideShortcuts(actions) {
  Object.assign(SHORTCUTS, actions);
}

/** @param {string} id */
export function runShortcut(id) {
  if (Object.hasOwn(SHORTCUTS, id)) SHORTCUTS[id]();
}

/**
 * @typedef {object} DeclaredKey one key of keys.json, which the page views' key relay reads too
 * @property {string} key its name as keydown gives it, in lower case
 * @property {string[]} modifiers "ctrl", "shift", "alt" held exactly, or ["any"]
 * @property {string} id
 * @property {string} when "always", or "loading": only while the current tab loads
 */

/** @type {DeclaredKey[]} */
const KEYS = declaration.shortcuts.flatMap((shortcut) =>
  shortcut.keys.map((spec) => {
    const words = spec.split(" ");
    const key = /** @type {string} */ (words.pop());
    return { key, modifiers: words, id: shortcut.id, when: shortcut.when ?? "always" };
  }),
);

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
 * @param {DeclaredKey} declared
 * @param {KeyboardEvent} event
 */
function modifiersMatch(declared, event) {
  const held = declared.modifiers;
  if (held.includes("any")) return true;
  return (
    event.ctrlKey === held.includes("ctrl") &&
    event.shiftKey === held.includes("shift") &&
    event.altKey === held.includes("alt")
  );
}

/**
 * @param {KeyboardEvent} event
 * @returns {DeclaredKey | undefined}
 */
function declaredKey(event) {
  const name = keyName(event);
  return KEYS.find((declared) => declared.key === name && modifiersMatch(declared, event));
}

/** How menus write a key's name where it is not the character itself. */
const SHOWN_NAMES = /** @type {Record<string, string>} */ ({
  "+": "Plus",
  "-": "Minus",
  arrowleft: "Left",
  arrowright: "Right",
  pageup: "PageUp",
  pagedown: "PageDown",
  tab: "Tab",
  escape: "Escape",
  delete: "Del",
});

/** @param {string} word */
const capitalised = (word) => word.charAt(0).toUpperCase() + word.slice(1);

/**
 * The first declared key of a shortcut as menus show it beside an item ("Ctrl+Shift+T",
 * "F5", "Ctrl+Plus"), or undefined for a shortcut without keys.
 * @param {string} id
 */
export function shownKeys(id) {
  const declared = KEYS.find((candidate) => candidate.id === id);
  if (!declared) return undefined;
  const name = SHOWN_NAMES[declared.key] ?? declared.key.toUpperCase();
  const modifiers = declared.modifiers.filter((modifier) => modifier !== "any").map(capitalised);
  return [...modifiers, name].join("+");
}

/**
 * A menu item that runs a shortcut and shows its key beside the label.
 * @param {string} label
 * @param {string} id
 * @param {{available?: () => boolean}} [more]
 */
export function shortcutItem(label, id, more = {}) {
  return { label, keys: shownKeys(id), run: () => runShortcut(id), ...more };
}

/**
 * A key that is the browser's only while the page loads is the page's at rest, and that of the
 * chrome's control that has taken it for itself (Escape in a panel).
 * @param {DeclaredKey} declared
 * @param {KeyboardEvent} event
 */
function applies(declared, event) {
  return declared.when === "always" || (state.currentTab.loading === true && !event.defaultPrevented);
}

/** @param {KeyboardEvent} event */
function onShortcutKey(event) {
  if (typeof event.key !== "string") return;
  const declared = declaredKey(event);
  if (declared === undefined || !applies(declared, event)) return;
  event.preventDefault();
  runShortcut(declared.id);
}

/**
 * The Mac keeps its own menu keys, so the chrome handles none there. On the window, the key
 * comes after every handler of the document's own controls.
 */
export function wireShortcutKeys() {
  if (!onMac()) window.addEventListener("keydown", onShortcutKey);
}

export function wireShortcutButtons() {
  byId("new-tab").addEventListener("click", () => runShortcut("new-tab"));
  byId("reload").addEventListener("click", () => runShortcut("reload"));
  byId("bookmark").addEventListener("click", () => runShortcut("bookmark"));
  byId("reopen").addEventListener("click", () => runShortcut("reopen"));
}
