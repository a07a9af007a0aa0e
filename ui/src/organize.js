// Organizing the favorites in their panel: rename in place, move up and down or by dragging,
// folders one level deep, delete; and importing and exporting a bookmarks file.
//
// The engine's web process crashes when a focused text field is removed from a document whose
// accessible tree was read: the rename field hands the keyboard to its row's Rename button
// before it goes.
import { state } from "./state.js";
import { enqueue, showStatus, messageOf } from "./queue.js";
import { byId } from "./dom.js";
import { refreshControls } from "./render.js";
import { loadAddress } from "./tabs.js";
import { changeFavorites, removeFavorite, toggleFavoritesPanel } from "./favorites.js";
import { bindPanelActions, rowNode, rowOf } from "./favorites-panel.js";
import { moveNode, dropNode, isFolder, freeFolderName, findLink, folders, TITLE_LIMIT } from "./favorite-list.js";
import { readBookmarks, writeBookmarks } from "./bookmarks-file.js";
import { favoritesFile } from "./shell.js";

/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */
/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */

/** @param {string} message */
function tell(message) {
  state.statusMessage = message;
  refreshControls();
}

/**
 * @param {FavoriteNode} node
 * @param {HTMLElement} row
 */
function startRename(node, row) {
  if (row.querySelector(".favorite-rename")) return;
  const label = /** @type {HTMLElement | null} */ (row.querySelector(".favorite-link, .favorite-folder-name"));
  const field = document.createElement("input");
  field.type = "text";
  field.className = "favorite-rename";
  field.value = node.title;
  field.maxLength = TITLE_LIMIT;
  field.spellcheck = false;
  field.autocomplete = "off";
  field.setAttribute("aria-label", `New name for ${node.title}`);
  if (label) label.hidden = true;
  (label ?? row.firstElementChild)?.after(field);
  field.focus();
  field.select();
  let finished = false;
  /** @param {boolean} keep */
  const finish = (keep) => {
    if (finished) return;
    finished = true;
    const title = field.value.trim();
    if (document.activeElement === field) /** @type {HTMLElement | null} */ (row.querySelector('[data-tool="rename"]'))?.focus();
    field.remove();
    if (label) label.hidden = false;
    if (keep && title !== "" && title !== node.title) changeFavorites(() => void (node.title = title));
  };
  field.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" && event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    finish(event.key === "Enter");
  });
  // Leaving the field keeps what it holds; the field goes only once the keyboard has left it.
  field.addEventListener("blur", () => setTimeout(() => finish(true), 0));
}

/**
 * @param {FavoriteNode} node
 * @param {import("./favorites-panel.js").Tool} tool
 * @param {HTMLElement} row
 */
function useTool(node, tool, row) {
  if (tool === "open" && !isFolder(node)) enqueue(() => loadAddress(state.currentTab, node.url));
  else if (tool === "rename") startRename(node, row);
  else if (tool === "up" || tool === "down") changeFavorites((list) => moveNode(list, node, tool === "up" ? -1 : 1));
  else if (tool === "remove") removeFavorite(node);
}

/** @type {FavoriteNode | null} the favorite being dragged in the panel */
let dragged = null;

/**
 * Where a drop at this height of the row puts the dragged favorite.
 * @param {DragEvent} event
 * @param {HTMLElement} row
 * @param {FavoriteNode} node
 * @returns {"before" | "after" | "into"}
 */
function dropPlace(event, row, node) {
  const box = row.getBoundingClientRect();
  const part = box.height > 0 ? (event.clientY - box.top) / box.height : 0;
  if (isFolder(node) && dragged && !isFolder(dragged)) return part < 0.3 ? "before" : "into";
  return part < 0.5 ? "before" : "after";
}

function clearDropMarks() {
  for (const marked of byId("favorites-list").querySelectorAll("[data-drop]")) marked.removeAttribute("data-drop");
}

/**
 * Drags of the panel's own rows stop here: the document's drop handling takes links only.
 * @param {HTMLElement} row
 * @param {FavoriteNode} node
 */
function makeDraggable(row, node) {
  row.draggable = true;
  row.addEventListener("dragstart", (event) => {
    dragged = node;
    event.dataTransfer?.setData("application/x-varnelle-favorite", node.title);
    if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
  });
  row.addEventListener("dragend", () => {
    dragged = null;
    clearDropMarks();
  });
  const over = (/** @type {DragEvent} */ event) => {
    if (!dragged) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.dataTransfer) event.dataTransfer.dropEffect = dragged === node ? "none" : "move";
    clearDropMarks();
    if (dragged !== node) row.dataset.drop = dropPlace(event, row, node);
  };
  row.addEventListener("dragenter", over);
  row.addEventListener("dragover", over);
  row.addEventListener("drop", (event) => {
    if (!dragged) return;
    event.preventDefault();
    event.stopPropagation();
    const moving = dragged;
    const where = dropPlace(event, row, node);
    dragged = null;
    clearDropMarks();
    changeFavorites((list) => dropNode(list, moving, node, where));
  });
}

function newFolder() {
  /** @type {FavoriteNode} */
  const folder = { title: freeFolderName(state.favoriteList, "New Folder"), items: [] };
  changeFavorites((list) => void list.push(folder));
  const row = rowOf(folder);
  if (row) startRename(folder, row);
}

/** Opens the panel (when closed) with the keyboard on its first favorite. */
export function organizeFavorites() {
  enqueue(async () => {
    if (!state.favoritesOpen) await toggleFavoritesPanel();
    const first = /** @type {HTMLElement | null} */ (byId("favorites-list").querySelector("[data-tool]"));
    (first ?? byId("favorites-new-folder")).focus();
  });
}

/**
 * Adds what a bookmarks file holds: its folders join folders of the same name, and addresses
 * already among the favorites are left out.
 * @param {FavoriteNode[]} nodes
 */
function addImported(nodes) {
  let added = 0;
  let known = 0;
  /** @param {FavoriteEntry} entry @param {FavoriteNode[]} holder */
  const addLink = (entry, holder) => {
    if (findLink(state.favoriteList, entry.url)) known++;
    else {
      holder.push(entry);
      added++;
    }
  };
  changeFavorites((list) => {
    for (const node of nodes) {
      if (!isFolder(node)) {
        addLink(node, list);
        continue;
      }
      let folder = folders(list).find((candidate) => candidate.title === node.title);
      if (!folder) {
        folder = { title: node.title, items: [] };
        list.push(folder);
      }
      const into = folder.items;
      for (const entry of node.items) addLink(entry, into);
    }
  });
  return { added, known };
}

/**
 * @param {number} count
 * @param {string} one
 * @param {string} many
 */
const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

/**
 * @param {number} added
 * @param {number} skipped
 * @param {number} known
 */
export function importMessage(added, skipped, known) {
  let text = `Imported ${counted(added, "favorite", "favorites")}; skipped ${skipped} that Wanderpane cannot open`;
  if (known > 0) text += `; ${known} already in Favorites`;
  return `${text}.`;
}

let fileBusy = false;

/** @param {() => Promise<void>} work */
async function withFile(work) {
  if (fileBusy || !state.insideShell) return;
  fileBusy = true;
  try {
    await work();
  } catch (reason) {
    showStatus(messageOf(reason));
  } finally {
    fileBusy = false;
  }
}

export function importFavorites() {
  return withFile(async () => {
    const file = await favoritesFile("import");
    if (!file) return;
    const read = readBookmarks(file.text ?? "");
    const { added, known } = addImported(read.nodes);
    tell(importMessage(added, read.skipped, known));
  });
}

export function exportFavorites() {
  return withFile(async () => {
    const saved = await favoritesFile("export", writeBookmarks(state.favoriteList));
    if (saved) tell(`Favorites exported to ${saved.name}.`);
  });
}

/** The keys of the panel's rows: F2 renames, Delete removes, Alt+Up and Alt+Down move. */
function onPanelKey(/** @type {KeyboardEvent} */ event) {
  const target = event.target;
  if (!(target instanceof HTMLElement) || target.tagName === "INPUT") return;
  const node = rowNode(target);
  const row = node && rowOf(node);
  if (!node || !row) return;
  /** @type {import("./favorites-panel.js").Tool | null} */
  let tool = null;
  if (event.key === "F2") tool = "rename";
  else if (event.key === "Delete") tool = "remove";
  else if (event.altKey && event.key === "ArrowUp") tool = "up";
  else if (event.altKey && event.key === "ArrowDown") tool = "down";
  if (!tool) return;
  event.preventDefault();
  useTool(node, tool, row);
}

export function wireOrganizeControls() {
  bindPanelActions({ use: useTool, draggable: makeDraggable });
  byId("favorites-new-folder").addEventListener("click", newFolder);
  byId("favorites-import").addEventListener("click", () => importFavorites());
  byId("favorites-export").addEventListener("click", () => exportFavorites());
  byId("favorites-list").addEventListener("keydown", onPanelKey);
}
