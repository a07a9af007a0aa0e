// The program's launches reach the chrome as the texts they were given, and are resolved here
// as typed text is; the window manager's close request ends the session before the window goes.
import { state } from "./state.js";
import { takeLaunches, takeNormalEnd, listen } from "./shell.js";
import { enqueue, messageOf, showStatus } from "./queue.js";
import { resolveInput } from "./address.js";
import { openNewTab, loadAddress } from "./tabs.js";
import { resumeSession, closeBrowserWindow } from "./session.js";

/** @typedef {{addresses: string[], initial: boolean}} Launch */

/** Until the start has taken the launches, a notice of a new one has nothing to add. */
let started = false;

/** @returns {Promise<Launch[]>} */
async function waitingLaunches() {
  const list = await takeLaunches();
  return Array.isArray(list) ? list.filter((launch) => typeof launch === "object" && launch !== null) : [];
}

/** @param {unknown} addresses */
function launchTexts(addresses) {
  if (!Array.isArray(addresses)) return [];
  return addresses.filter((text) => typeof text === "string" && text.trim() !== "");
}

/** @param {import("./state.js").Tab} tab */
function isFresh(tab) {
  return tab.url === "" && !tab.ready;
}

/**
 * Each address in a tab of its own, the last one selected; the current tab is used while it
 * is fresh. A launch without addresses asks for a new tab, except the program's own start.
 * @param {Launch} launch
 */
async function openLaunch(launch) {
  const texts = launchTexts(launch.addresses);
  if (texts.length === 0) {
    if (launch.initial !== true) await openNewTab(true);
    return;
  }
  /** @type {string[]} */
  const refusals = [];
  for (const text of texts) {
    let address;
    try {
      address = resolveInput(text);
    } catch (reason) {
      refusals.push(messageOf(reason));
      continue;
    }
    const tab = isFresh(state.currentTab) ? state.currentTab : await openNewTab(false);
    await loadAddress(tab, address);
  }
  if (refusals.length > 0) showStatus([...new Set(refusals)].join(" "));
}

/** Whether the program recorded that its run before this one ended normally. */
async function endedNormallyBefore() {
  try {
    return (await takeNormalEnd()) === true;
  } catch (reason) {
    showStatus(reason);
    return false;
  }
}

/** Runs in the queue, once, right after the chrome subscribed to launches. */
async function startWithLaunches() {
  const recovered = location.hash === "#recovered";
  // A later reload of this document is a deliberate one and starts over.
  if (recovered) history.replaceState(null, "", location.pathname);
  /** @type {Launch[]} */
  let launches = [];
  try {
    launches = await waitingLaunches();
  } catch (reason) {
    showStatus(reason);
  }
  started = true;
  const newProcess = launches.some((launch) => launch.initial === true);
  await resumeSession({ recovered, newProcess, endedNormally: newProcess && (await endedNormallyBefore()) });
  for (const launch of launches) await openLaunch(launch);
}

async function openLaterLaunches() {
  for (const launch of await waitingLaunches()) await openLaunch(launch);
}

function onLaunch() {
  if (started) enqueue(openLaterLaunches);
}

/** Not queued: the window closes even while an operation waits for its answer. */
function onCloseRequest() {
  closeBrowserWindow().catch(showStatus);
}

export async function startDesktop() {
  await listen("browser:launch", onLaunch);
  await listen("browser:close", onCloseRequest);
  enqueue(startWithLaunches);
}
