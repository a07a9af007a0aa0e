// Draws the information bar for the question the current tab's page waits on. Showing the
// bar pushes the page down, so a page can put a button where "Allow" is about to appear and
// ask as the user clicks it: the bar therefore shows only once the pointer has rested (no
// button down, no press or release in the chrome or the page) for a moment, and its buttons
// take a click only once the pointer has rested again with the bar shown (a press on the
// disabled buttons counts: the native side sees it, where the document may not).
import { state, hasError } from "./state.js";
import { iconImage } from "./icons.js";
import { byId } from "./dom.js";
import { pointerState } from "./shell.js";
import { shownTypedTextQuestion } from "./typed-text-bar.js";

/** @typedef {import("./state.js").PermissionQuestion} PermissionQuestion */

/** What each kind of request asks for, after the asking page's host. */
const ASKS = Object.freeze({
  location: "wants to use your location.",
  camera: "wants to use your camera.",
  microphone: "wants to use your microphone.",
  "camera-microphone": "wants to use your camera and microphone.",
  notifications: "wants to show notifications.",
  // The browser's own question: a page started more than one download from one click or key.
  downloads: "wants to download several files.",
});

export const PERMISSION_KINDS = Object.freeze(Object.keys(ASKS));

/** How long the pointer rests before a question shows, and again before its buttons take a click. */
export const ARMING_MS = 500;

/** While a button is held, how often the rest is asked about again. */
const HELD_POLL_MS = 100;

/** @param {PermissionQuestion} question */
export function questionText(question) {
  return `${question.host} ${ASKS[/** @type {keyof typeof ASKS} */ (question.kind)]}`;
}

/**
 * The question the current tab waits on, as "<tab>:<request>"; the one the bar shows; the
 * one whose buttons take clicks. Each follows the one before it once the pointer has rested.
 */
let wantedKey = "";
let shownKey = "";
let armedKey = "";
/** Counts the changes of the question wanted; a wait for an earlier one gives up. */
let turn = 0;
/** The question whose text the bar holds. */
let textKey = "";

/**
 * The question the bar shows now, if any: only while the current tab's page is in view, and
 * not while the bar asks before typed text is lost.
 */
function shownQuestion() {
  const tab = state.currentTab;
  if (!tab.ready || hasError(tab) || state.overviewShown || shownTypedTextQuestion() !== null) return undefined;
  return tab.permission;
}

/**
 * How long the pointer has rested, in milliseconds: 0 while a button is down. The native
 * side sees every press and release, in the chrome's view and the page's.
 * @param {number} tabId
 */
async function pointerRest(tabId) {
  try {
    const pointer = await pointerState(tabId);
    if (pointer.held) return 0;
    return pointer.idle === null ? Infinity : pointer.idle;
  } catch {
    return Infinity;  // the tab has no page view any more, so none to move
  }
}

/**
 * Calls `then` once the pointer has rested for ARMING_MS, counted from `since` at the
 * earliest, unless the question wanted changes first.
 * @param {number} asked the turn that waits
 * @param {number} tabId
 * @param {number} since
 * @param {() => void} then
 */
async function afterRest(asked, tabId, since, then) {
  if (turn !== asked) return;
  const rest = Math.min(await pointerRest(tabId), performance.now() - since);
  if (turn !== asked) return;
  if (rest >= ARMING_MS) return then();
  setTimeout(() => afterRest(asked, tabId, since, then), rest === 0 ? HELD_POLL_MS : ARMING_MS - rest);
}

/** Whether a click on the bar's buttons counts now. */
export function permissionBarArmed() {
  return shownKey !== "" && armedKey === shownKey && shownKey === wantedKey;
}

/** @param {string} key @param {number} tabId */
function showWhenRested(key, tabId) {
  const asked = turn;
  afterRest(asked, tabId, -Infinity, () => {
    shownKey = key;
    refreshPermissionBar();
    afterRest(asked, tabId, performance.now(), () => {
      armedKey = key;
      refreshPermissionBar();
    });
  });
}

export function refreshPermissionBar() {
  const question = shownQuestion();
  const key = question ? `${state.currentTab.id}:${question.request}` : "";
  if (key !== wantedKey) {
    wantedKey = key;
    turn += 1;
    // Another question, or none: the old one goes at once, a new one waits for the pointer.
    shownKey = "";
    armedKey = "";
    if (question) showWhenRested(key, state.currentTab.id);
  }
  const shown = shownKey !== "" && shownKey === wantedKey;
  // Shown before its text changes, so that the alert is read out.
  byId("permission-bar").hidden = !shown;
  if (textKey !== (shown ? shownKey : "")) {
    textKey = shown ? shownKey : "";
    byId("permission-text").textContent = shown && question ? questionText(question) : "";
  }
  for (const id of ["permission-allow", "permission-deny"])
    /** @type {HTMLButtonElement} */ (byId(id)).disabled = !permissionBarArmed();
}

export function attachPermissionIcon() {
  byId("permission-icon").appendChild(iconImage("security-warning"));
}
