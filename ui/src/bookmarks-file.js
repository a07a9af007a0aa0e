// The bookmarks file that desktop browsers read and write (NETSCAPE-Bookmark-file-1): folders
// are H3 headings each followed by a DL of their own, links are A elements. Reading scans the
// tags itself: nothing of the file becomes an element of the chrome, titles are text only.
import { isWebAddress } from "./history.js";
import { TITLE_LIMIT } from "./favorite-list.js";

/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */
/** @typedef {import("./state.js").FavoriteNode} FavoriteNode */

/** Most links one file gives; the rest count as skipped. */
export const IMPORT_LINK_LIMIT = 10000;
/** Longest address taken from a file. */
const ADDRESS_LIMIT = 8192;

/**
 * @typedef {object} ReadBookmarks
 * @property {FavoriteNode[]} nodes folders one level deep; deeper folders give their links to
 *   the outermost folder above them
 * @property {number} skipped links whose address this browser cannot open, or past the limit
 */

const NAMED = /** @type {Record<string, string>} */ ({ amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" });

/** @param {string} text */
function decodeEntities(text) {
  return text.replace(/&(#x[0-9a-f]{1,6}|#[0-9]{1,7}|[a-z]{2,6});/gi, (whole, name) => {
    if (name[0] !== "#") return NAMED[name.toLowerCase()] ?? whole;
    const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) ? String.fromCodePoint(code) : "\ufffd";
  });
}

/**
 * Text between tags: entities decoded, white space folded, nothing else of HTML kept.
 * @param {string} raw
 */
function plainText(raw) {
  return decodeEntities(raw.replace(/<[^>]*>/g, "")).replace(/\s+/g, " ").trim().slice(0, TITLE_LIMIT);
}

/** @param {string} attributes */
function hrefOf(attributes) {
  const found = /\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(attributes);
  return found ? decodeEntities(found[1] ?? found[2] ?? found[3] ?? "").trim() : "";
}

/** How far past its start tag a title is looked for. */
const TITLE_WINDOW = 4096;
/** Most folder headings read; later ones are plain text. */
const HEADING_LIMIT = 10000;

/**
 * The text from `from` to the closing tag of `name`, within the title window.
 * @param {string} text
 * @param {number} from
 * @param {string} name
 */
function titleAfter(text, from, name) {
  const part = text.slice(from, from + TITLE_WINDOW);
  const end = new RegExp(`</${name}\\s*>`, "i").exec(part);
  return plainText(end ? part.slice(0, end.index) : part);
}

/**
 * @param {string} text the file's content
 * @returns {ReadBookmarks}
 */
export function readBookmarks(text) {
  /** @type {FavoriteNode[]} */
  const nodes = [];
  let skipped = 0;
  let links = 0;
  let headings = 0;
  /** @type {{title: string, items: FavoriteEntry[]} | null} the top-level folder being read */
  let folder = null;
  let depth = 0; // open DL lists; the file's own outer list is depth 1
  /** @type {string | null} a heading read and waiting for its list */
  let heading = null;
  const tags = /<(\/?)(dl|h3|a)\b([^>]*)>/gi;
  for (let match = tags.exec(text); match !== null; match = tags.exec(text)) {
    const [, closing, rawName, attributes] = match;
    const name = rawName.toLowerCase();
    if (closing) {
      if (name === "dl" && depth > 0) {
        if (depth === 2) folder = null;
        depth--;
      }
      continue;
    }
    if (name === "dl") {
      depth++;
      if (heading !== null && depth === 2) {
        folder = { title: heading, items: [] };
        nodes.push(folder);
      }
      heading = null;
    } else if (name === "h3") {
      heading = headings++ < HEADING_LIMIT ? titleAfter(text, tags.lastIndex, name) : null;
    } else {
      heading = null;
      const url = hrefOf(attributes);
      if (!isWebAddress(url) || url.length > ADDRESS_LIMIT || links >= IMPORT_LINK_LIMIT) {
        skipped++;
        continue;
      }
      links++;
      (folder ? folder.items : nodes).push({ title: titleAfter(text, tags.lastIndex, name) || url, url });
    }
  }
  return { nodes, skipped };
}

/** @param {string} text */
function escaped(text) {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** @param {FavoriteEntry} entry @param {string} indent */
function linkLine(entry, indent) {
  return `${indent}<DT><A HREF="${escaped(entry.url)}">${escaped(entry.title)}</A>`;
}

/**
 * The favorites as a bookmarks file, which every desktop browser imports.
 * @param {FavoriteNode[]} list
 */
export function writeBookmarks(list) {
  const lines = [
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>",
    "<!-- This is an automatically generated file.",
    "     It will be read and overwritten.",
    "     DO NOT EDIT! -->",
    '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
    "<TITLE>Bookmarks</TITLE>",
    "<H1>Bookmarks</H1>",
    "<DL><p>",
  ];
  for (const node of list) {
    if ("items" in node) {
      lines.push(`    <DT><H3>${escaped(node.title)}</H3>`, "    <DL><p>");
      for (const entry of node.items) lines.push(linkLine(entry, "        "));
      lines.push("    </DL><p>");
    } else {
      lines.push(linkLine(node, "    "));
    }
  }
  lines.push("</DL><p>", "");
  return lines.join("\n");
}
