// Builds the favorites panel's list: a row per link and per folder (its links in a group under
// it), each with its tools. What a click does is bound in from outside (organize.js).
//
// The list is rebuilt whole when the favorites change. The keyboard is moved to the list
// itself before its rows go and then to the same tool of the same favorite, so that no
// focused control is ever removed and a tool pressed twice is pressed on the same favorite.
import { state } from "./state.js";
import { byId } from "./dom.js";
import { iconImage } from "./icons.js";
import { isFolder } from "./favorite-list.js";

/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */
/** @typedef {"open" | "rename" | "up" | "down" | "remove"} Tool */

const actions = {
  /** @param {FavoriteNode} node @param {Tool} tool @param {HTMLElement} row */ use(node, tool, row) {},
  /** @param {HTMLElement} row @param {FavoriteNode} node */ draggable(row, node) {},
};

/** @param {Partial<typeof actions>} handlers */
export function bindPanelActions(handlers) {
  Object.assign(actions, handlers);
}

/** @type {WeakMap<Element, FavoriteNode>} */
const nodeOfRow = new WeakMap();

/**
 * The favorite a row of the panel stands for.
 * @param {Element} element anything inside the row
 */
export function rowNode(element) {
  const row = element.closest(".favorite-item");
  return row ? nodeOfRow.get(row) : undefined;
}

/** @param {FavoriteNode} node */
export function rowOf(node) {
  for (const row of byId("favorites-list").querySelectorAll(".favorite-item")) {
    if (nodeOfRow.get(row) === node) return /** @type {HTMLElement} */ (row);
  }
  return null;
}

/**
 * @param {FavoriteNode} node
 * @param {Tool} tool
 * @param {string} label
 * @param {string} className
 * @param {HTMLElement} row
 */
function toolButton(node, tool, label, className, row) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = className;
  element.dataset.tool = tool;
  element.title = label;
  element.setAttribute("aria-label", label);
  element.addEventListener("click", () => actions.use(node, tool, row));
  return element;
}

/**
 * @param {FavoriteNode} node
 * @param {HTMLElement} row
 */
function tools(node, row) {
  const box = document.createElement("span");
  box.className = "favorite-tools";
  const rename = toolButton(node, "rename", `Rename ${node.title}`, "tool favorite-tool", row);
  rename.textContent = "Rename";
  const up = toolButton(node, "up", `Move ${node.title} up`, "tool favorite-tool", row);
  up.appendChild(iconImage("up"));
  const down = toolButton(node, "down", `Move ${node.title} down`, "tool favorite-tool", row);
  down.appendChild(iconImage("down"));
  box.append(rename, up, down);
  return box;
}

/**
 * @param {FavoriteNode} node
 * @returns {HTMLElement}
 */
function row(node) {
  const item = document.createElement("div");
  item.className = isFolder(node) ? "favorite-item favorite-folder-row" : "favorite-item";
  item.setAttribute("role", "listitem");
  nodeOfRow.set(item, node);
  if (isFolder(node)) {
    const name = document.createElement("span");
    name.className = "favorite-folder-name";
    name.textContent = node.title;
    item.append(name);
  } else {
    const link = toolButton(node, "open", node.title, "favorite-link", item);
    link.removeAttribute("aria-label");
    link.textContent = node.title;
    link.dataset.url = node.url;
    item.append(link);
  }
  const remove = toolButton(node, "remove", `Remove ${node.title}`, "tool tab-close", item);
  remove.appendChild(iconImage("close"));
  item.append(tools(node, item), remove);
  actions.draggable(item, node);
  return item;
}

/** @param {FavoriteNode} node */
function entry(node) {
  if (!isFolder(node)) return row(node);
  const folder = document.createElement("div");
  folder.className = "favorite-folder";
  const group = document.createElement("div");
  group.className = "favorite-folder-items";
  group.setAttribute("role", "list");
  group.setAttribute("aria-label", node.title);
  group.append(...node.items.map(row));
  if (node.items.length === 0) {
    const empty = document.createElement("p");
    empty.className = "favorite-folder-empty";
    empty.textContent = "(Empty)";
    group.append(empty);
  }
  folder.append(row(node), group);
  return folder;
}

/** @param {HTMLElement} list */
function focusedTool(list) {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || !list.contains(focused) || focused === list) return null;
  const node = rowNode(focused);
  return node ? { node, tool: focused.dataset.tool ?? "open" } : { node: undefined, tool: "" };
}

/** Rebuilds the panel's list from the favorites. */
export function renderFavoritesPanel() {
  const list = byId("favorites-list");
  const focused = focusedTool(list);
  if (focused) list.focus({ preventScroll: true });
  const favorites = state.favoriteList;
  if (favorites.length === 0) {
    const empty = document.createElement("p");
    empty.textContent = "Select + next to Favorites to save the current page.";
    list.replaceChildren(empty);
    return;
  }
  list.replaceChildren(...favorites.map(entry));
  const again = focused?.node && rowOf(focused.node);
  const target = again?.querySelector(`[data-tool="${focused?.tool}"]`) ?? again?.querySelector("[data-tool]");
  if (target instanceof HTMLElement) target.focus({ preventScroll: true });
}
