// Pages asking to use the location, camera, microphone or notifications. The native side
// sends one question per tab at a time ("browser:permission") and answers the rest from
// what the user chose before; the bar asks only for the current tab, and a question ends
// with the user's answer, with the tab, or with the next page the tab loads.
import { state } from "./state.js";
import { answerPermission, listen } from "./shell.js";
import { enqueue } from "./queue.js";
import { refreshControls } from "./render.js";
import { PERMISSION_KINDS, attachPermissionIcon, permissionBarArmed } from "./permission-bar.js";
import { byId } from "./dom.js";

/**
 * @typedef {object} PermissionEvent
 * @property {number} id the tab
 * @property {number} request
 * @property {string} kind
 * @property {string} host
 */

/** @param {any} payload */
function isPermissionEvent(payload) {
  return (
    Number.isInteger(payload?.id) &&
    Number.isInteger(payload.request) &&
    PERMISSION_KINDS.includes(payload.kind) &&
    typeof payload.host === "string" &&
    payload.host !== ""
  );
}

/** @param {number} id */
function openTab(id) {
  return state.tabList.find((tab) => tab.id === id);
}

/** @param {PermissionEvent} payload */
export function handlePermissionEvent(payload) {
  if (!isPermissionEvent(payload)) return;
  const tab = openTab(payload.id);
  if (!tab) return;
  tab.permission = { request: payload.request, kind: payload.kind, host: payload.host };
  refreshControls();
}

/**
 * A page that commits ends the questions of the one before it; the native side has
 * already denied them.
 * @param {import("./tabs.js").PageEvent} payload
 */
function endQuestionOnCommit(payload) {
  if (typeof payload?.url !== "string" || payload.url === "" || payload.loading !== true) return;
  const tab = openTab(payload.id);
  if (!tab || tab.permission === undefined) return;
  delete tab.permission;
  refreshControls();
}

/** @param {boolean} allow */
function answerQuestion(allow) {
  const tab = state.currentTab;
  const question = tab.permission;
  if (question === undefined || !permissionBarArmed()) return;
  delete tab.permission;
  refreshControls();
  enqueue(() => answerPermission(tab.id, question.request, allow));
}

export function wirePermissionControls() {
  attachPermissionIcon();
  byId("permission-allow").addEventListener("click", () => answerQuestion(true));
  byId("permission-deny").addEventListener("click", () => answerQuestion(false));
}

export async function subscribePermissions() {
  await listen("browser:permission", handlePermissionEvent);
  await listen("browser:page", endQuestionOnCommit);
}
