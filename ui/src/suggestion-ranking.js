// Which remembered pages the address field suggests for a text, in which order, and which
// parts of their titles and addresses the typed words are. No DOM code here.

/** @typedef {import("./state.js").HistoryEntry} HistoryEntry */

/** The most suggestions the list shows. */
export const MOST_SUGGESTIONS = 8;

const DAY_MS = 24 * 60 * 60 * 1000;

/** How much a visit counts by how long ago the last one was: [days at most, weight]. */
const RECENCY_WEIGHTS = [
  [1, 100],
  [4, 80],
  [14, 60],
  [31, 40],
  [90, 20],
];
const OLDEST_WEIGHT = 10;

/**
 * How often and how lately the page was visited, in one number.
 * @param {HistoryEntry} entry
 * @param {number} time now
 */
export function frecency(entry, time) {
  const days = Math.max(0, time - entry.last) / DAY_MS;
  const weight = RECENCY_WEIGHTS.find(([most]) => days <= most)?.[1] ?? OLDEST_WEIGHT;
  return entry.visits * weight;
}

/** @param {string} text */
function typedWords(text) {
  return text.trim().split(/\s+/).filter((word) => word !== "");
}

/** @param {string} word */
function escapedForPattern(word) {
  return word.replace(/[\\^$.*+?()[\]{}|/-]/g, "\\$&");
}

/** @param {string} address the address without its scheme and a leading "www." */
function bareAddress(address) {
  return address.replace(/^https?:\/\//i, "").replace(/^www\./i, "");
}

/**
 * Whether the text is the start of the address, as typed with or without its scheme or "www.".
 * @param {string} address
 * @param {string} lowerText
 */
function beginsWith(address, lowerText) {
  const lower = address.toLowerCase();
  return lower.startsWith(lowerText) || bareAddress(lower).startsWith(lowerText);
}

/**
 * The pages for a text: each of its words in the title or the address, letter case ignored.
 * Those whose address begins with the text come first; then the most visited, lately most.
 * @param {HistoryEntry[]} history
 * @param {string} text
 * @param {number} time now
 */
export function rankSuggestions(history, text, time) {
  const words = typedWords(text).map((word) => word.toLowerCase());
  if (words.length === 0) return [];
  const lowerText = text.trim().toLowerCase();
  const matching = history.filter((entry) => {
    const haystack = `${entry.title}\n${entry.url}`.toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
  const ranked = matching.map((entry) => ({
    entry,
    first: beginsWith(entry.url, lowerText) ? 0 : 1,
    score: frecency(entry, time),
  }));
  ranked.sort((a, b) => a.first - b.first || b.score - a.score || b.entry.last - a.entry.last);
  return ranked.slice(0, MOST_SUGGESTIONS).map(({ entry }) => entry);
}

/**
 * A line as pieces, plain and bold in turn from a plain one, with the typed words bold.
 * @param {string} line
 * @param {string} text what was typed
 * @returns {string[]}
 */
export function markedPieces(line, text) {
  const words = typedWords(text).sort((a, b) => b.length - a.length);
  if (words.length === 0) return [line];
  const pattern = new RegExp(words.map(escapedForPattern).join("|"), "giu");
  /** @type {[number, number][]} */
  const spans = [];
  for (const match of line.matchAll(pattern)) {
    const start = /** @type {number} */ (match.index);
    const end = start + match[0].length;
    const last = spans[spans.length - 1];
    if (last && start <= last[1]) last[1] = Math.max(last[1], end);
    else spans.push([start, end]);
  }
  const pieces = [];
  let at = 0;
  for (const [start, end] of spans) {
    pieces.push(line.slice(at, start), line.slice(start, end));
    at = end;
  }
  pieces.push(line.slice(at));
  return pieces;
}
