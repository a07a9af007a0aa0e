// The favorites as a list of links and folders one level deep: how a stored or imported list
// is read, where a node sits, and how a node moves. No DOM code and no storage here.
import { isWebAddress } from "./history.js";

/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */
/** @typedef {import("./state.js").FavoriteFolder} FavoriteFolder */
/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */

/** Longest name kept for a favorite or a folder; a longer one is cut there. */
export const TITLE_LIMIT = 1000;

/**
 * @param {FavoriteNode} node
 * @returns {node is FavoriteFolder}
 */
export function isFolder(node) {
  return Array.isArray(/** @type {any} */ (node).items);
}

/** @param {string} title */
function keptTitle(title) {
  return title.length > TITLE_LIMIT ? title.slice(0, TITLE_LIMIT) : title;
}

/**
 * @param {any} value
 * @returns {FavoriteEntry | null}
 */
function readLink(value) {
  if (typeof value !== "object" || value === null) return null;
  if (typeof value.title !== "string" || !isWebAddress(value.url)) return null;
  return { title: keptTitle(value.title), url: value.url };
}

/**
 * A folder keeps its well-formed links; a folder inside it (written by another program) gives
 * up its links to it, since folders here nest one level only.
 * @param {any[]} items
 * @returns {FavoriteEntry[]}
 */
function readFolderItems(items) {
  return items.flatMap((item) => {
    if (typeof item === "object" && item !== null && Array.isArray(item.items)) return readFolderItems(item.items);
    const link = readLink(item);
    return link ? [link] : [];
  });
}

/**
 * The well-formed nodes of a parsed list, in order: links {title, url} with a web address,
 * and folders {title, items}. Anything else is left out.
 * @param {unknown} parsed
 * @returns {FavoriteNode[]}
 */
export function readList(parsed) {
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((value) => {
    if (typeof value === "object" && value !== null && Array.isArray(value.items)) {
      if (typeof value.title !== "string") return [];
      return [{ title: keptTitle(value.title), items: readFolderItems(value.items) }];
    }
    const link = readLink(value);
    return link ? [link] : [];
  });
}

/**
 * Every link, in the order the menus show them: a folder's links where the folder stands.
 * @param {FavoriteNode[]} list
 * @returns {FavoriteEntry[]}
 */
export function allLinks(list) {
  return list.flatMap((node) => (isFolder(node) ? node.items : [node]));
}

/**
 * @param {FavoriteNode[]} list
 * @param {string} url
 */
export function findLink(list, url) {
  return allLinks(list).find((entry) => entry.url === url);
}

/** @param {FavoriteNode[]} list */
export function folders(list) {
  return /** @type {FavoriteFolder[]} */ (list.filter(isFolder));
}

/**
 * The array that holds the node: the list itself or one folder's items.
 * @param {FavoriteNode[]} list
 * @param {FavoriteNode} node
 * @returns {FavoriteNode[] | null}
 */
export function holderOf(list, node) {
  if (list.includes(node)) return list;
  return folders(list).find((folder) => /** @type {FavoriteNode[]} */ (folder.items).includes(node))?.items ?? null;
}

/**
 * @param {FavoriteNode[]} list
 * @param {FavoriteNode} node
 */
export function removeNode(list, node) {
  const holder = holderOf(list, node);
  if (holder) holder.splice(holder.indexOf(node), 1);
}

/**
 * Moves a node one place up or down as the panel shows the list: a link goes into a folder
 * it meets (at its near end) and out of its folder past the folder's first or last link;
 * a folder moves past a whole neighbour.
 * @param {FavoriteNode[]} list
 * @param {FavoriteNode} node
 * @param {1 | -1} step
 * @returns {boolean} whether it moved
 */
export function moveNode(list, node, step) {
  const holder = holderOf(list, node);
  if (!holder) return false;
  const index = holder.indexOf(node);
  const target = index + step;
  if (holder !== list) {
    // Out of the folder, just before or after it.
    if (target >= 0 && target < holder.length) return swap(holder, index, target);
    const folder = list.find((candidate) => isFolder(candidate) && candidate.items === holder);
    if (!folder) return false;
    holder.splice(index, 1);
    list.splice(list.indexOf(folder) + (step > 0 ? 1 : 0), 0, node);
    return true;
  }
  if (target < 0 || target >= list.length) return false;
  const neighbour = list[target];
  if (!isFolder(node) && isFolder(neighbour)) {
    list.splice(index, 1);
    if (step > 0) neighbour.items.unshift(node);
    else neighbour.items.push(node);
    return true;
  }
  return swap(list, index, target);
}

/**
 * @param {FavoriteNode[]} holder
 * @param {number} a
 * @param {number} b
 */
function swap(holder, a, b) {
  [holder[a], holder[b]] = [holder[b], holder[a]];
  return true;
}

/**
 * Drops a node before or after another one (in that one's folder), or into a folder at its
 * end. A folder only moves among the list's top level; a node dropped on itself stays.
 * @param {FavoriteNode[]} list
 * @param {FavoriteNode} node
 * @param {FavoriteNode} target
 * @param {"before" | "after" | "into"} where
 * @returns {boolean} whether it moved
 */
export function dropNode(list, node, target, where) {
  if (node === target) return false;
  const targetHolder = holderOf(list, target);
  if (!targetHolder || !holderOf(list, node)) return false;
  if (where === "into") {
    if (!isFolder(target) || isFolder(node)) return false;
    removeNode(list, node);
    target.items.push(/** @type {FavoriteEntry} */ (node));
    return true;
  }
  if (isFolder(node) && targetHolder !== list) return false;
  removeNode(list, node);
  targetHolder.splice(targetHolder.indexOf(target) + (where === "after" ? 1 : 0), 0, node);
  return true;
}

/**
 * A folder name not yet taken: "New Folder", "New Folder (2)", …
 * @param {FavoriteNode[]} list
 * @param {string} base
 */
export function freeFolderName(list, base) {
  const taken = new Set(folders(list).map((folder) => folder.title));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) {
    if (!taken.has(`${base} (${n})`)) return `${base} (${n})`;
  }
}
