// The caption's own minimize, maximize and close buttons.
import { state } from "./state.js";
import { minimizeWindow, toggleMaximizeWindow, isWindowMaximized } from "./shell.js";
import { closeBrowserWindow } from "./session.js";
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

/** Outside the desktop shell there is no window to control, so the buttons stay disabled. */
export function wireCaptionButtons() {
  if (!state.insideShell) {
    for (const id of CAPTION_BUTTONS) /** @type {HTMLButtonElement} */ (byId(id)).disabled = true;
    return;
  }
  byId("window-minimize").addEventListener("click", () => enqueue(minimizeWindow));
  byId("window-maximize").addEventListener("click", () => enqueue(toggleMaximized));
  byId("window-close").addEventListener("click", () => enqueue(closeBrowserWindow));
  window.addEventListener("resize", () => updateMaximized().catch(showStatus));
  updateMaximized().catch(showStatus);
}
