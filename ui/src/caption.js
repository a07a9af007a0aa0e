// The caption's own minimize, maximize and close buttons.
import { state } from "./state.js";
import { minimizeWindow, toggleMaximizeWindow, isWindowMaximized } from "./shell.js";
import { askBeforeClosingWindow } from "./typed-text.js";
import { enqueue, showStatus } from "./queue.js";
import { byId } from "./dom.js";

const CAPTION_BUTTONS = ["window-minimize", "window-maximize", "window-close"];

/** @param {boolean} maximized */
function showMaximized(maximized) {
  const button = byId("window-maximize");
  const marker = String(maximized);
  button.dataset.maximized = marker;
  document.documentElement.dataset.maximized = marker;
  const label = maximized ? "Restore" : "Maximize";
  button.title = label;
  button.setAttribute("aria-label", label);
}

/** Asks the window whether it is maximized; an answer overtaken by a later query is dropped. */
export async function updateMaximized() {
  state.maximizedQueries += 1;
  const query = state.maximizedQueries;
  const maximized = await isWindowMaximized();
  if (query === state.maximizedQueries) showMaximized(Boolean(maximized));
}

async function toggleMaximized() {
  await toggleMaximizeWindow();
  await updateMaximized();
}

/**
 * The button moves with the window it maximizes or restores, while the pointer stays put: a
 * tooltip shown for it at the press would stay behind, naming the old state, since nothing
 * under a still pointer asks for it again. It has no tooltip from the press on; the new state
 * brings its title back, and so does leaving it without a click.
 */
function holdTooltipAcrossToggle() {
  const button = byId("window-maximize");
  button.addEventListener("mousedown", () => button.removeAttribute("title"));
  button.addEventListener("mouseleave", () => {
    if (!button.hasAttribute("title")) button.title = button.getAttribute("aria-label") ?? "";
  });
}

/** Outside the desktop shell there is no window to control, so the buttons stay disabled. */
export function wireCaptionButtons() {
  if (!state.insideShell) {
    for (const id of CAPTION_BUTTONS) /** @type {HTMLButtonElement} */ (byId(id)).disabled = true;
    return;
  }
  byId("window-minimize").addEventListener("click", () => enqueue(minimizeWindow));
  byId("window-maximize").addEventListener("click", () => enqueue(toggleMaximized));
  holdTooltipAcrossToggle();
  byId("window-close").addEventListener("click", askBeforeClosingWindow);
  window.addEventListener("resize", () => updateMaximized().catch(showStatus));
  updateMaximized().catch(showStatus);
}
