// This session's downloads: what the status bar says of each, and the Downloads panel. The
// native side owns the downloads; the chrome hears of them by "browser:download" and acts on
// them with the `download` command.
import { state } from "./state.js";
import { actOnDownload } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";
import { refreshControls } from "./render.js";
import { presentCurrentPage } from "./tabs.js";
import { attachIcons } from "./icons.js";
import { byId } from "./dom.js";

/**
 * @typedef {object} DownloadEvent
 * @property {number | null} id
 * @property {string | null} name
 * @property {"running" | "done" | "failed" | "cancelled" | "blocked"} state
 * @property {number} received bytes
 * @property {number | null} total bytes, null while unknown
 * @property {string | null} cause why it failed
 * @property {string | null} host the page's host, for a blocked download
 */

/**
 * @typedef {object} Download
 * @property {number} id
 * @property {string} name
 * @property {"running" | "done" | "failed" | "cancelled"} state
 * @property {number} received
 * @property {number | null} total
 * @property {string} cause
 */

const STATES = ["running", "done", "failed", "cancelled"];

/** @type {Download[]} newest first */
const downloads = [];
/** The panel's entry of each download, by id, updated in place so focus survives progress. */
const entries = new Map();
let panelOpen = false;
/** @type {HTMLElement | null} where the focus was before the panel took it */
let focusBefore = null;

/** @param {number} bytes */
export function formatSize(bytes) {
  const units = ["bytes", "KB", "MB", "GB", "TB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${bytes} ${bytes === 1 ? "byte" : "bytes"}`;
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

/** @param {Download} download whole percent, below 100 until it is done */
function percent(download) {
  if (!download.total) return null;
  return Math.min(99, Math.floor((download.received * 100) / download.total));
}

/** @param {Download} download */
function progressText(download) {
  const share = percent(download);
  return share === null ? formatSize(download.received) : `${share}%`;
}

/**
 * The status bar's text for a download.
 * @param {Download} download
 */
export function statusOf(download) {
  switch (download.state) {
    case "running":
      return `Downloading ${download.name}… ${progressText(download)}`;
    case "done":
      return `Downloaded ${download.name}`;
    case "failed":
      return `Download of ${download.name} failed.${download.cause ? ` ${download.cause}` : ""}`;
    default:
      return `Download of ${download.name} cancelled.`;
  }
}

/** @param {Download} download the panel's line under the name */
function detailOf(download) {
  switch (download.state) {
    case "running":
      return download.total ? `${percent(download)}% of ${formatSize(download.total)}` : `${formatSize(download.received)} so far`;
    case "done":
      return `Done, ${formatSize(download.total ?? download.received)}`;
    case "failed":
      return download.cause ? `Failed: ${download.cause}` : "Failed";
    default:
      return "Cancelled";
  }
}

/** @param {string} message */
function setStatus(message) {
  state.statusMessage = message;
  refreshControls();
}

/** @param {any} payload */
function isDownloadEvent(payload) {
  return (
    typeof payload === "object" &&
    payload !== null &&
    Number.isInteger(payload.id) &&
    typeof payload.name === "string" &&
    STATES.includes(payload.state) &&
    typeof payload.received === "number"
  );
}

/** @param {DownloadEvent} payload */
export function handleDownloadEvent(payload) {
  if (payload?.state === "blocked") {
    const host = typeof payload.host === "string" && payload.host !== "" ? ` from ${payload.host}` : "";
    setStatus(`Wanderpane blocked a download${host}.`);
    return;
  }
  if (!isDownloadEvent(payload)) return;
  let download = downloads.find((candidate) => candidate.id === payload.id);
  if (!download) {
    download = { id: /** @type {number} */ (payload.id), name: "", state: "running", received: 0, total: null, cause: "" };
    downloads.unshift(download);
  }
  download.name = /** @type {string} */ (payload.name);
  download.state = /** @type {Download["state"]} */ (payload.state);
  download.received = payload.received;
  download.total = typeof payload.total === "number" ? payload.total : null;
  download.cause = typeof payload.cause === "string" ? payload.cause : "";
  setStatus(statusOf(download));
  renderDownloads();
}

/**
 * @param {Download} download
 * @param {"cancel" | "open" | "show"} action
 */
function act(download, action) {
  actOnDownload(download.id, action).catch(showStatus);
}

/**
 * @param {string} text
 * @param {string} label
 * @param {() => void} onClick
 */
function actionButton(text, label, onClick) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = "text-button";
  element.textContent = text;
  element.setAttribute("aria-label", label);
  element.addEventListener("click", onClick);
  return element;
}

/** @param {Download} download */
function actionsOf(download) {
  const open = actionButton("Open", `Open ${download.name}`, () => act(download, "open"));
  open.disabled = download.state !== "done";
  const show = actionButton("Show in folder", `Show ${download.name} in folder`, () => act(download, "show"));
  if (download.state !== "running") return [open, show];
  return [open, show, actionButton("Cancel", `Cancel ${download.name}`, () => act(download, "cancel"))];
}

/** @param {Download} download */
function newEntry(download) {
  const item = document.createElement("li");
  item.className = "download-item";
  item.dataset.download = String(download.id);
  const name = document.createElement("span");
  name.className = "download-name";
  const bar = document.createElement("div");
  bar.className = "download-bar";
  bar.setAttribute("aria-hidden", "true");
  bar.appendChild(document.createElement("div"));
  const detail = document.createElement("span");
  detail.className = "download-detail";
  const actions = document.createElement("div");
  actions.className = "download-actions";
  item.append(name, bar, detail, actions);
  return { item, name, bar, detail, actions, shownState: "", shownName: "" };
}

/**
 * @param {ReturnType<typeof newEntry>} entry
 * @param {Download} download
 */
function updateEntry(entry, download) {
  if (entry.name.textContent !== download.name) {
    entry.name.textContent = download.name;
    entry.name.title = download.name;
  }
  entry.item.dataset.state = download.state;
  const share = download.state === "running" ? percent(download) : null;
  entry.bar.hidden = share === null;
  /** @type {HTMLElement} */ (entry.bar.firstChild).style.width = `${share ?? 0}%`;
  const detail = detailOf(download);
  if (entry.detail.textContent !== detail) entry.detail.textContent = detail;
  if (entry.shownState === download.state && entry.shownName === download.name) return;
  const hadFocus = entry.actions.contains(document.activeElement);
  entry.actions.replaceChildren(...actionsOf(download));
  entry.shownState = download.state;
  entry.shownName = download.name;
  if (hadFocus) /** @type {HTMLElement | null} */ (entry.actions.querySelector("button:enabled"))?.focus();
}

function summary() {
  if (downloads.length === 0) return "No downloads in this session.";
  const running = downloads.filter((download) => download.state === "running").length;
  const all = `${downloads.length} ${downloads.length === 1 ? "download" : "downloads"}`;
  return running === 0 ? all : `${all}, ${running} running`;
}

/** Brings the panel in line with the list: newest first, entries kept where they are. */
export function renderDownloads() {
  const list = byId("downloads-list");
  downloads.forEach((download, index) => {
    let entry = entries.get(download.id);
    if (!entry) {
      entry = newEntry(download);
      entries.set(download.id, entry);
    }
    updateEntry(entry, download);
    if (list.children[index] !== entry.item) list.insertBefore(entry.item, list.children[index] ?? null);
  });
  const text = summary();
  const counts = byId("downloads-summary");
  if (counts.textContent !== text) counts.textContent = text;
}

/**
 * Takes the downloads that have ended out of the list; the running ones stay. The keyboard
 * goes to the panel's heading first if it was on an entry that goes.
 */
export function forgetFinishedDownloads() {
  const ended = downloads.filter((download) => download.state !== "running");
  if (ended.some((download) => entries.get(download.id)?.item.contains(document.activeElement))) {
    byId("downloads-heading").focus();
  }
  for (const download of ended) {
    entries.get(download.id)?.item.remove();
    entries.delete(download.id);
    downloads.splice(downloads.indexOf(download), 1);
  }
  renderDownloads();
}

/** Runs in the queue: the panel takes room from the page area, so the page view follows at once. */
export async function toggleDownloadsPanel() {
  const panel = byId("downloads-panel");
  panelOpen = !panelOpen;
  if (panelOpen) {
    focusBefore = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.hidden = false;
    renderDownloads();
    byId("downloads-heading").focus();
  } else {
    const hadFocus = panel.contains(document.activeElement);
    panel.hidden = true;
    if (hadFocus && focusBefore?.isConnected) focusBefore.focus();
    focusBefore = null;
  }
  await presentCurrentPage();
}

/** @param {KeyboardEvent} event */
function onPanelKey(event) {
  if (event.key !== "Escape" || !panelOpen) return;
  event.preventDefault();
  enqueue(toggleDownloadsPanel);
}

export function wireDownloadControls() {
  attachIcons("close-downloads", "close").addEventListener("click", () => enqueue(toggleDownloadsPanel));
  byId("downloads-panel").addEventListener("keydown", onPanelKey);
}
