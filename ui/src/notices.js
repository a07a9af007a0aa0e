// What the page host refused a page (printing without a click, pop-ups past one per click,
// pages past the display's limit) becomes the status text; it names the page's host.
import { state } from "./state.js";
import { enqueue, showStatus } from "./queue.js";

/**
 * @typedef {object} BlockedNotice
 * @property {number} id the tab whose page asked
 * @property {"printing" | "pop-ups" | "pages"} what
 * @property {string | null} host the page's host name
 * @property {number | null} count refused pop-ups of one click, or the most pages open at once
 */

export const TOO_MANY_PAGES = "Too many pages are open. Close a tab to open another.";

/**
 * @param {BlockedNotice} notice
 * @returns {string | null}
 */
export function noticeText(notice) {
  const host = typeof notice.host === "string" && notice.host !== "" ? notice.host : "this page";
  if (notice.what === "printing") return `Wanderpane blocked printing from ${host}.`;
  if (notice.what === "pop-ups") {
    const count = Number.isInteger(notice.count) && /** @type {number} */ (notice.count) > 0 ? notice.count : 1;
    return `Wanderpane blocked ${count} ${count === 1 ? "pop-up" : "pop-ups"} from ${host}.`;
  }
  if (notice.what === "pages") return TOO_MANY_PAGES;
  return null;
}

/**
 * The notice waits for the operations queued before it: the tab that the one allowed pop-up
 * opens is selected first, which would clear the status text again.
 * @param {BlockedNotice} notice
 */
export function handleBlockedEvent(notice) {
  if (typeof notice !== "object" || notice === null) return;
  if (!state.tabList.some((tab) => tab.id === notice.id)) return;
  const text = noticeText(notice);
  if (text !== null) enqueue(() => showStatus(text));
}
