// The address field's keys over its suggestions. The engine draws the matching history
// addresses under the field, but its list would take an Enter for itself (nothing loads until
// a second one) and highlight a row without putting it in the field. Here Enter always
// submits what the field shows, and the arrow keys put a suggestion's text in the field.
//
// The engine would also open its list by itself (a click into the field, a new tab's focus),
// all of the history over the page area, where the next click chose an entry. It is offered
// only once the user types, and an entry clicked there loads at once.
import { state } from "./state.js";
import { addressField, byId } from "./dom.js";

const LIST_ID = "address-suggestions";

/** The user's own text that the arrow keys step from, or null while they have not been used. */
let stepBase = null;
/** Which suggestion the field shows: -1 for the user's own text. */
let stepPosition = -1;

/**
 * The remembered addresses that the list shows for a text: those that begin with it, then
 * those that contain it, ignoring letter case; all of them for an empty text.
 * @param {string} text
 */
export function matchingSuggestions(text) {
  const wanted = text.toLowerCase();
  const starting = [];
  const containing = [];
  for (const { url: address } of state.addressHistory) {
    const lower = address.toLowerCase();
    if (lower.startsWith(wanted)) starting.push(address);
    else if (lower.includes(wanted)) containing.push(address);
  }
  return [...starting, ...containing];
}

/**
 * Puts the next (1) or previous (-1) suggestion in the field; past either end the user's own
 * text comes back. Answers whether there was anything to step through.
 * @param {HTMLInputElement} field
 * @param {number} direction
 */
function stepSuggestion(field, direction) {
  if (stepBase === null) {
    stepBase = field.value;
    stepPosition = -1;
  }
  const matches = matchingSuggestions(stepBase);
  if (matches.length === 0) return false;
  const count = matches.length + 1;
  stepPosition = ((stepPosition + 1 + direction + count) % count) - 1;
  field.value = stepPosition < 0 ? stepBase : matches[stepPosition];
  field.setSelectionRange(field.value.length, field.value.length);
  state.addressTyped = true;
  return true;
}

/** Forgets the arrow keys' place: the user's own edit or a new visit starts afresh. */
export function resetSuggestionSteps() {
  stepBase = null;
  stepPosition = -1;
}

/** @param {KeyboardEvent} event */
function plainKey(event) {
  return !event.isComposing && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/** @param {boolean} offered */
function offerList(offered) {
  const field = addressField();
  if (offered === field.hasAttribute("list")) return;
  if (offered) field.setAttribute("list", LIST_ID);
  else field.removeAttribute("list");
}

function submitAddress() {
  /** @type {HTMLFormElement} */ (byId("address-form")).requestSubmit();
}

/** @param {KeyboardEvent} event */
function onFieldKey(event) {
  if (event.key === "Escape") offerList(false);
  if (!plainKey(event)) return;
  const field = addressField();
  if (event.key === "Enter") {
    event.preventDefault();
    submitAddress();
    return;
  }
  if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
  if (stepSuggestion(field, event.key === "ArrowDown" ? 1 : -1)) event.preventDefault();
}

/**
 * Typing is an InputEvent; the engine's list puts the chosen entry in the field with a plain
 * input event of its own.
 * @param {Event} event
 */
function onFieldInput(event) {
  resetSuggestionSteps();
  if (event.isTrusted && !(event instanceof InputEvent)) submitAddress();
}

export function wireAddressSuggestions() {
  const field = addressField();
  offerList(false);
  field.addEventListener("keydown", onFieldKey);
  field.addEventListener("beforeinput", () => offerList(true));
  field.addEventListener("input", onFieldInput);
  for (const name of ["focus", "blur"]) {
    field.addEventListener(name, () => {
      resetSuggestionSteps();
      offerList(false);
    });
  }
}
