// Tools › "Delete browsing history…": a panel beside the page area with what can be deleted
// (history, cookies and website data, cached files, the download list) and Delete. The engine
// deletes what it keeps through the `delete_browsing_data` command, which answers once it has;
// only then does the panel say what was deleted. Favorites are never deleted from here.
import { state } from "./state.js";
import { deleteBrowsingData } from "./shell.js";
import { enqueue, messageOf } from "./queue.js";
import { refreshControls } from "./render.js";
import { presentCurrentPage } from "./tabs.js";
import { deleteBrowsingHistory } from "./session.js";
import { forgetFinishedDownloads } from "./downloads.js";
import { attachIcons } from "./icons.js";
import { byId } from "./dom.js";

/**
 * @typedef {object} Choices
 * @property {boolean} history the addresses, the closed tabs and the last session's record
 * @property {boolean} cookies cookies and everything else websites store
 * @property {boolean} cache cached files
 * @property {boolean} downloads the finished downloads' list
 */

/** Each choice's checkbox, and how the message names it, in the panel's order. */
const CHOICES = /** @type {const} */ ([
  ["history", "delete-history", "browsing history"],
  ["cookies", "delete-cookies", "cookies and website data"],
  ["cache", "delete-cache", "cached files"],
  ["downloads", "delete-downloads", "download list"],
]);

let panelOpen = false;
let deleting = false;
/** @type {HTMLElement | null} where the keyboard was before the panel took it */
let focusBefore = null;

/** @param {string} id */
function checkbox(id) {
  return /** @type {HTMLInputElement} */ (byId(id));
}

/** @returns {Choices} */
function readChoices() {
  const chosen = /** @type {Choices} */ ({});
  for (const [key, id] of CHOICES) chosen[key] = checkbox(id).checked;
  return chosen;
}

/**
 * "Deleted: browsing history, cached files, download list." A list, since the names hold
 * "and" themselves.
 * @param {Choices} chosen
 */
function deletedMessage(chosen) {
  const names = CHOICES.filter(([key]) => chosen[key]).map(([, , name]) => name);
  return `Deleted: ${names.join(", ")}.`;
}

/** @param {string} message in the panel and in the status bar */
function tell(message) {
  byId("delete-data-result").textContent = message;
  state.statusMessage = message;
  refreshControls();
}

/**
 * What the engine keeps goes first: when it cannot be deleted, nothing else is, and the
 * failure says what could not.
 * @param {Choices} chosen
 */
async function deleteChosen(chosen) {
  if (state.insideShell && (chosen.cookies || chosen.cache || chosen.downloads)) {
    await deleteBrowsingData({ cookies: chosen.cookies, cache: chosen.cache, downloads: chosen.downloads });
  }
  if (chosen.downloads) forgetFinishedDownloads();
  if (chosen.history) deleteBrowsingHistory();
}

async function runDeletion() {
  if (deleting) return;
  const chosen = readChoices();
  if (!Object.values(chosen).some(Boolean)) {
    tell("Choose what to delete.");
    return;
  }
  deleting = true;
  const panel = byId("delete-data-panel");
  panel.setAttribute("aria-busy", "true");
  byId("delete-data-result").textContent = "Deleting…";
  try {
    await deleteChosen(chosen);
    tell(deletedMessage(chosen));
  } catch (reason) {
    tell(messageOf(reason));
  } finally {
    deleting = false;
    panel.removeAttribute("aria-busy");
  }
}

function showPanel() {
  const active = document.activeElement;
  focusBefore = active instanceof HTMLElement && active !== document.body ? active : null;
  byId("delete-data-result").textContent = "";
  byId("delete-data-panel").hidden = false;
  byId("delete-data-heading").focus();
}

/** The keyboard goes back where it was before the panel is hidden. */
function hidePanel() {
  const panel = byId("delete-data-panel");
  if (panel.contains(document.activeElement)) {
    if (focusBefore?.isConnected && !panel.contains(focusBefore)) focusBefore.focus();
    if (panel.contains(document.activeElement)) /** @type {HTMLElement} */ (document.activeElement).blur();
  }
  focusBefore = null;
  panel.hidden = true;
}

/** Runs in the queue: the panel takes room from the page area, so the page view follows at once. */
export async function openDeleteDataPanel() {
  if (panelOpen) {
    byId("delete-data-heading").focus();
    return;
  }
  panelOpen = true;
  showPanel();
  await presentCurrentPage();
}

/** Runs in the queue. */
async function closeDeleteDataPanel() {
  if (!panelOpen) return;
  panelOpen = false;
  hidePanel();
  await presentCurrentPage();
}

/** @param {KeyboardEvent} event */
function onPanelKey(event) {
  if (event.key !== "Escape" || !panelOpen) return;
  event.preventDefault();
  enqueue(closeDeleteDataPanel);
}

export function wireDeleteDataControls() {
  attachIcons("close-delete-data", "close").addEventListener("click", () => enqueue(closeDeleteDataPanel));
  byId("delete-data-cancel").addEventListener("click", () => enqueue(closeDeleteDataPanel));
  byId("delete-data-run").addEventListener("click", () => void runDeletion());
  byId("delete-data-panel").addEventListener("keydown", onPanelKey);
}
