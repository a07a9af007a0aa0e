// Draws the information bar for the question the current tab's page waits on. Its
// buttons take a click only a moment after a question shows, so a page that asks just as
// the user clicks (the second click of a double click) cannot land that click on "Allow".
import { state, hasError } from "./state.js";
import { iconImage } from "./icons.js";
import { byId } from "./dom.js";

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

/** How long a new question's buttons wait before they take a click. */
export const ARMING_MS = 500;

/** @param {PermissionQuestion} question */
export function questionText(question) {
  return `${question.host} ${ASKS[/** @type {keyof typeof ASKS} */ (question.kind)]}`;
}

/** The question shown, as "<tab>:<request>", and the one whose buttons take clicks. */
let shownKey = "";
let armedKey = "";

/** The question the bar shows now, if any: only while the current tab's page is in view. */
function shownQuestion() {
  const tab = state.currentTab;
  if (!tab.ready || hasError(tab) || state.overviewShown) return undefined;
  return tab.permission;
}

/** @param {string} key */
function armLater(key) {
  setTimeout(() => {
    if (shownKey !== key) return;
    armedKey = key;
    refreshPermissionBar();
  }, ARMING_MS);
}

/** Whether a click on the bar's buttons counts now. */
export function permissionBarArmed() {
  return shownKey !== "" && armedKey === shownKey;
}

export function refreshPermissionBar() {
  const question = shownQuestion();
  const key = question ? `${state.currentTab.id}:${question.request}` : "";
  // Shown before its text changes, so that the alert is read out.
  byId("permission-bar").hidden = !question;
  if (key !== shownKey) {
    shownKey = key;
    armedKey = "";
    byId("permission-text").textContent = question ? questionText(question) : "";
    if (question) armLater(key);
  }
  for (const id of ["permission-allow", "permission-deny"])
    /** @type {HTMLButtonElement} */ (byId(id)).disabled = !permissionBarArmed();
}

export function attachPermissionIcon() {
  byId("permission-icon").appendChild(iconImage("security-warning"));
}
