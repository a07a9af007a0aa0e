// Shortcut ids shared by keys, buttons, menus and the shell's own menu activations.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { openNewTab, closeTab, runNavigation } from "./tabs.js";
import { addFavorite, reopenClosedTab } from "./favorites.js";
import { focusAddress } from "./address.js";
import { byId, onMac } from "./dom.js";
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
  downloads: () => enqueue(toggleDownloadsPanel),
};

/** @param {string} id */
export function runShortcut(id) {
  if (Object.hasOwn(SHORTCUTS, id)) SHORTCUTS[id]();
}

/** Ctrl+letter combinations; with Shift held only T counts. */
const CTRL_KEYS = new Map([
  ["t", "new-tab"],
  ["l", "address"],
  ["w", "close-tab"],
  ["d", "bookmark"],
  ["r", "reload"],
  ["j", "downloads"],
]);

/**
 * @param {KeyboardEvent} event
 * @returns {string | undefined}
 */
export function shortcutForKey(event) {
  const key = event.key.toLowerCase();
  if (key === "f5") return "reload";
  if (!event.ctrlKey || event.altKey) return undefined;
  if (event.shiftKey) return key === "t" ? "reopen" : undefined;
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
