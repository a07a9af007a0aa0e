// What the keys every desktop browser shares do: moving between tabs, back and forward, the
// page zoom by the zoom selector's steps, and stopping a load. Each runs on the command queue
// and reads the state it needs when it runs.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { selectTab, runNavigation } from "./tabs.js";
import { applyPageZoom, pageZoomSteps } from "./settings.js";

/**
 * The tab `step` places away from the current one, wrapping at both ends.
 * @param {number} step
 */
export function moveTab(step) {
  enqueue(async () => {
    const list = state.tabList;
    const at = list.indexOf(state.currentTab);
    await selectTab(list[(at + step + list.length) % list.length]);
  });
}

/**
 * The tab at a place in the strip (1 is the first), when there is one; "last" the last tab.
 * @param {number | "last"} place
 */
export function showTabAt(place) {
  enqueue(async () => {
    const list = state.tabList;
    const tab = place === "last" ? list[list.length - 1] : list[place - 1];
    if (tab && tab !== state.currentTab) await selectTab(tab);
  });
}

/** @param {"back" | "forward"} direction */
export function travel(direction) {
  enqueue(async () => {
    const tab = state.currentTab;
    const available = direction === "back" ? tab.canGoBack : tab.canGoForward;
    if (available) await runNavigation(direction);
  });
}

/**
 * Escape while the page loads; from a page the native side relays it, knowing that the page
 * loads before the chrome does.
 */
export function stopLoading() {
  enqueue(() => runNavigation("stop"));
}

/**
 * The zoom a step in or out leads to from the current tab's, or undefined at either end.
 * @param {1 | -1} direction
 */
export function nextZoom(direction) {
  const steps = pageZoomSteps();
  const zoom = state.currentTab.zoom;
  return direction > 0 ? steps.find((step) => step > zoom) : steps.reverse().find((step) => step < zoom);
}

/** @param {1 | -1 | 0} direction 0 returns to 100% */
export function zoomPage(direction) {
  enqueue(async () => {
    const zoom = direction === 0 ? 1 : nextZoom(direction);
    if (zoom !== undefined && zoom !== state.currentTab.zoom) await applyPageZoom(zoom);
  });
}
