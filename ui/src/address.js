// Turning typed text into an address a tab can load, the three forms that take it,
// and the address field while the user edits it.
import { state, hostName } from "./state.js";
import { enqueue } from "./queue.js";
import { loadAddress } from "./tabs.js";
import { byId, addressField } from "./dom.js";
import { refreshControls } from "./render.js";
import { wireAddressSuggestions } from "./suggestions.js";

const SEARCH_ENDPOINT = "https://www.google.com/search";

/** A host name, a bracketed address or localhost, with an optional port, then the end or a path. */
const HOST_PATTERN = /^(?:localhost|\[[\da-f:]+\]|(?:[\w-]+\.)+[\w-]+)(?::\d+)?(?:[/?#]|$)/i;
/** Loopback names, which get plain http. */
const LOCAL_PATTERN = /^(?:localhost|127(?:\.\d{1,3}){3}|\[::1\])(?::\d+)?(?:[/?#]|$)/i;
const SCHEME_PATTERN = /^[a-z][a-z\d+.-]*:/i;
const WEB_SCHEME_PATTERN = /^https?:/i;

/**
 * The search address for some words; the query setter encodes them as form data.
 * @param {string} words
 */
export function searchAddress(words) {
  const url = new URL(SEARCH_ENDPOINT);
  url.searchParams.set("q", words);
  return url.href;
}

/**
 * @param {string} text trimmed text that looks like an address
 */
function resolveAddress(text) {
  let candidate = text;
  if (!WEB_SCHEME_PATTERN.test(text)) candidate = (LOCAL_PATTERN.test(text) ? "http://" : "https://") + text;
  const parsed = new URL(candidate);
  if (parsed.username !== "" || parsed.password !== "") {
    throw new Error("Enter an address without a username or password.");
  }
  return parsed.href;
}

/**
 * Typed text to an http(s) address or a search; other schemes are refused.
 * @param {string} text
 */
export function resolveInput(text) {
  const trimmed = text.trim();
  if (WEB_SCHEME_PATTERN.test(trimmed) || (!/\s/.test(trimmed) && HOST_PATTERN.test(trimmed))) {
    return resolveAddress(trimmed);
  }
  if (SCHEME_PATTERN.test(trimmed)) throw new Error("Only HTTP and HTTPS addresses can be opened.");
  return searchAddress(trimmed);
}

/**
 * @param {string} formId
 * @param {string} fieldId
 * @param {(text: string) => string} resolve
 * @param {boolean} emptyAfterLoad
 */
function wireForm(formId, fieldId, resolve, emptyAfterLoad) {
  const field = /** @type {HTMLInputElement} */ (byId(fieldId));
  byId(formId).addEventListener("submit", (event) => {
    event.preventDefault();
    const text = field.value.trim();
    if (text === "") return;
    enqueue(async () => {
      const address = resolve(text);
      await loadAddress(state.currentTab, address);
      if (emptyAfterLoad) field.value = "";
    });
  });
}

export function wireForms() {
  wireForm("address-form", "address", resolveInput, false);
  wireForm("search-form", "search", searchAddress, true);
  wireForm("start-search-form", "start-search", resolveInput, true);
}

function searchBox() {
  return /** @type {HTMLInputElement} */ (byId("search"));
}

/** The search menu's "Google": search what the box holds, or just focus an empty box. */
export function submitSearchBox() {
  const box = searchBox();
  if (box.value.trim() === "") {
    box.focus();
    return;
  }
  /** @type {HTMLFormElement} */ (byId("search-form")).requestSubmit();
}

/** The search menu's "Search this site": prepares a search limited to the current host. */
export function searchThisSite() {
  const box = searchBox();
  const prefix = `site:${hostName(state.currentTab.url)} `;
  if (!box.value.startsWith(prefix)) box.value = prefix + box.value;
  box.focus();
}

/**
 * When the keyboard has just come from a page view, the engine puts back the caret that the
 * field had before, a moment after the field was focused: until the user acts, the field's
 * whole text stays selected.
 * @param {HTMLInputElement} field
 */
function holdWholeSelection(field) {
  const reselect = () => {
    const whole = field.selectionStart === 0 && field.selectionEnd === field.value.length;
    if (document.activeElement === field && !whole) field.select();
  };
  const userActions = ["keydown", "mousedown", "input"];
  const release = () => {
    document.removeEventListener("selectionchange", reselect);
    for (const name of userActions) document.removeEventListener(name, release, true);
    field.removeEventListener("blur", release);
  };
  document.addEventListener("selectionchange", reselect);
  for (const name of userActions) document.addEventListener(name, release, true);
  field.addEventListener("blur", release);
}

/** Focuses the address field with its whole text selected. */
export function focusAddress() {
  const field = addressField();
  field.focus();
  field.select();
  holdWholeSelection(field);
}

/**
 * A page view took the keyboard (the native side tells, since the chrome document sees only
 * that it lost the focus): the field gives up its text and follows the current tab again.
 */
export function endAddressEditing() {
  const field = addressField();
  state.addressEditing = false;
  state.addressTyped = false;
  if (document.activeElement === field) field.blur();
  refreshControls();
}

export function wireAddressField() {
  const field = addressField();
  wireAddressSuggestions();
  field.addEventListener("focus", () => {
    state.addressEditing = true;
  });
  field.addEventListener("blur", () => {
    // Another window taking the keyboard leaves the field focused within the document;
    // the typing stays until the user comes back.
    if (document.activeElement === field && !document.hasFocus()) return;
    state.addressEditing = false;
    state.addressTyped = false;
  });
  field.addEventListener("input", () => {
    state.addressTyped = true;
  });
  field.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    // The field's Escape, not the browser's: a loading page goes on loading.
    event.preventDefault();
    field.value = state.currentTab.url;
    state.addressTyped = false;
    field.select();
  });
  // Pressing Go must not take the focus, or the next refresh could overwrite the typed text.
  // Nor the arrow beside it: focus inside the form shows Go, which would push the arrow away
  // from under the pointer between the press and the release, and the click would be lost.
  for (const id of ["go", "address-history"]) byId(id).addEventListener("mousedown", (event) => event.preventDefault());
}
