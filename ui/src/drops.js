// Links dropped onto the chrome: on a tab they load in that tab, on the tab strip in a new tab,
// on the page area (start page, error page, Quick Tabs) in the current tab. Nothing else dropped
// does anything; the chrome's own document never goes anywhere for a drop.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { selectTab, openNewTab, loadAddress } from "./tabs.js";

/** @typedef {import("./state.js").Tab} Tab */

/**
 * The http(s) address a drop carries, or null: the first entry of a URI list, else the text.
 * @param {DataTransfer} data
 */
export function droppedAddress(data) {
  const listed = data
    .getData("text/uri-list")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .find((line) => line !== "" && !line.startsWith("#"));
  const text = listed ?? data.getData("text/plain").trim();
  if (text === "" || /\s/.test(text)) return null;
  try {
    const address = new URL(text);
    const web = address.protocol === "http:" || address.protocol === "https:";
    return web && address.username === "" && address.password === "" ? address.href : null;
  } catch {
    return null;
  }
}

/**
 * What a drop at this element does with an address, or null where drops do nothing.
 * @param {EventTarget | null} target
 * @returns {((address: string) => void) | null}
 */
function dropAction(target) {
  if (!(target instanceof Element)) return null;
  const entry = /** @type {HTMLElement | null} */ (target.closest("#tabs .tab"));
  const tab = entry && state.tabList.find((candidate) => String(candidate.id) === entry.dataset.id);
  if (tab) {
    return (address) =>
      enqueue(async () => {
        await selectTab(tab);
        await loadAddress(tab, address);
      });
  }
  if (target.closest("#tabs, #new-tab") || target.classList.contains("tab-bar")) {
    return (address) =>
      enqueue(async () => {
        const opened = await openNewTab(false);
        await loadAddress(opened, address);
      });
  }
  if (target.closest("#viewport")) return (address) => enqueue(() => loadAddress(state.currentTab, address));
  return null;
}

/**
 * Text fields take dropped text as the engine does.
 * @param {EventTarget | null} target
 */
function takesText(target) {
  return target instanceof Element && target.closest("input, textarea, [contenteditable]") !== null;
}

/** @param {DragEvent} event */
function onDragOver(event) {
  if (takesText(event.target) || !event.dataTransfer) return;
  // Taken everywhere, so that the engine's own drop, which loads the address, never runs.
  event.preventDefault();
  const carriesLink = event.dataTransfer.types.some((type) => type === "text/uri-list" || type === "text/plain");
  event.dataTransfer.dropEffect = carriesLink && dropAction(event.target) ? "link" : "none";
}

/** @param {DragEvent} event */
function onDrop(event) {
  if (takesText(event.target) || !event.dataTransfer) return;
  event.preventDefault();
  const action = dropAction(event.target);
  const address = droppedAddress(event.dataTransfer);
  if (action && address !== null) action(address);
}

export function wireDrops() {
  document.addEventListener("dragenter", onDragOver);
  document.addEventListener("dragover", onDragOver);
  document.addEventListener("drop", onDrop);
}
