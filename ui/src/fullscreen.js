// Full screen of the window (F11 and the View menu): the caption and the status bar give their
// room to the page area, and the corners are square. A page's own full screen is the native
// side's: its view covers the window until the page leaves, and F11 gives it up.
import { state } from "./state.js";
import { toggleFullscreenWindow, isWindowFullscreen } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";

/** Asks the window whether it is full screen; an answer overtaken by a later query is dropped. */
export async function updateFullScreen() {
  state.fullScreenQueries += 1;
  const query = state.fullScreenQueries;
  const fullScreen = await isWindowFullscreen();
  if (query === state.fullScreenQueries) document.documentElement.dataset.fullscreen = String(Boolean(fullScreen));
}

export function toggleFullScreen() {
  if (!state.insideShell) return;
  enqueue(async () => {
    await toggleFullscreenWindow();
    await updateFullScreen();
  });
}

/** The window's state settles after the resize it causes; the shell then fires one more. */
export function wireFullScreen() {
  if (!state.insideShell) return;
  window.addEventListener("resize", () => updateFullScreen().catch(showStatus));
  updateFullScreen().catch(showStatus);
}
