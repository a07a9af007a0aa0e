// The address field's list of suggestions. The native side draws it under the field (the
// chrome's own drawing over the page area would lie under the page views) and tells of a
// click; the keyboard stays in the field: Up and Down select a row and put its address in the
// field, Enter loads what the field shows, Escape closes the list and gives back what was
// typed. It opens only for the user's typing, never for the focus alone.
import { state } from "./state.js";
import { addressField, byId } from "./dom.js";
import { insideShell, showSuggestions } from "./shell.js";
import { showStatus } from "./queue.js";
import { now } from "./history.js";
import { rankSuggestions, markedPieces } from "./suggestion-ranking.js";

/** @typedef {import("./state.js").HistoryEntry} HistoryEntry */

/**
 * The list while it shows: its rows, the selected one (-1: none, the field holds what was
 * typed) and the text they were found for.
 * @type {{rows: HistoryEntry[], selected: number, typed: string} | null}
 */
let shown = null;

/** @param {HistoryEntry} entry @param {string} typed */
function rowOf(entry, typed) {
  return { title: markedPieces(entry.title || entry.url, typed), url: markedPieces(entry.url, typed) };
}

/** @param {HTMLElement} field */
function anchorOf(field) {
  const box = field.closest("form")?.getBoundingClientRect() ?? field.getBoundingClientRect();
  return { x: Math.max(0, box.x), y: Math.max(0, box.y), width: box.width, height: box.height };
}

function statusRegion() {
  return byId("address-suggestions-status");
}

/** What a screen reader hears of the list: how many rows, then the selected one. */
function announce() {
  const field = addressField();
  field.setAttribute("aria-expanded", String(shown !== null));
  if (!shown) {
    statusRegion().textContent = "";
    return;
  }
  const count = shown.rows.length;
  const entry = shown.rows[shown.selected];
  statusRegion().textContent = entry
    ? `${entry.title || entry.url}, ${entry.url}, ${shown.selected + 1} of ${count}`
    : `${count} ${count === 1 ? "suggestion" : "suggestions"}`;
}

function draw() {
  const list = shown && {
    anchor: anchorOf(addressField()),
    rows: shown.rows.map((entry) => rowOf(entry, /** @type {NonNullable<typeof shown>} */ (shown).typed)),
    selected: shown.selected < 0 ? null : shown.selected,
  };
  if (insideShell) showSuggestions(list).catch(showStatus);
  announce();
}

/** Closes the list, if it shows. */
export function closeSuggestions() {
  if (!shown) return;
  shown = null;
  draw();
}

/** @param {string} typed */
function offerSuggestions(typed) {
  const rows = rankSuggestions(state.addressHistory, typed, now());
  if (rows.length === 0) return closeSuggestions();
  shown = { rows, selected: -1, typed };
  draw();
}

/**
 * Selects the next (1) or previous (-1) row; past either end the typed text comes back.
 * @param {HTMLInputElement} field
 * @param {number} direction
 */
function stepSelection(field, direction) {
  if (!shown) return;
  const count = shown.rows.length + 1;
  shown.selected = ((shown.selected + 1 + direction + count) % count) - 1;
  field.value = shown.selected < 0 ? shown.typed : shown.rows[shown.selected].url;
  field.setSelectionRange(field.value.length, field.value.length);
  state.addressTyped = true;
  draw();
}

/** @param {KeyboardEvent} event */
function plainKey(event) {
  return !event.isComposing && !event.ctrlKey && !event.altKey && !event.metaKey;
}

function submitAddress() {
  /** @type {HTMLFormElement} */ (byId("address-form")).requestSubmit();
}

/** @param {KeyboardEvent} event */
function onFieldKey(event) {
  if (!plainKey(event)) return;
  const field = addressField();
  if (event.key === "Escape" && shown) {
    // Only the list closes: a second Escape gives the page's address back.
    field.value = shown.typed;
    closeSuggestions();
    event.preventDefault();
    event.stopImmediatePropagation();
  } else if (event.key === "Enter") {
    event.preventDefault();
    closeSuggestions();
    submitAddress();
  } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    if (!shown && state.addressTyped && field.value.trim() !== "") offerSuggestions(field.value);
    else stepSelection(field, event.key === "ArrowDown" ? 1 : -1);
    if (shown) event.preventDefault();
  }
}

/** Typing (an InputEvent of the user's) opens or narrows the list. @param {Event} event */
function onFieldInput(event) {
  if (event.isTrusted && event instanceof InputEvent) offerSuggestions(addressField().value);
}

/**
 * A row was clicked (`row`, its index), or the list closed by itself (null: the window moved
 * or lost the keyboard).
 * @param {{row?: number | null}} payload
 */
export function handleSuggestionEvent(payload) {
  const entry = shown && typeof payload?.row === "number" ? shown.rows[payload.row] : undefined;
  shown = null;
  announce();
  if (!entry) return;
  addressField().value = entry.url;
  submitAddress();
}

/** Registered before the field's other keys, so that Escape closes only the list. */
export function wireAddressSuggestions() {
  const field = addressField();
  field.addEventListener("keydown", onFieldKey);
  field.addEventListener("input", onFieldInput);
  field.addEventListener("focus", closeSuggestions);
  field.addEventListener("blur", () => {
    // Another window took the keyboard (or, without a window manager, the list itself under
    // the pointer): the field stays focused within the document, and the native side decides.
    if (document.activeElement === field && !document.hasFocus()) return;
    closeSuggestions();
  });
  window.addEventListener("resize", closeSuggestions);
  announce();
}
