// The command queue: every operation on tabs, the page host or the window runs here,
// one after another, so no two of them ever work on the same tab at once.
import { state } from "./state.js";
import { refreshControls } from "./render.js";

/** @type {Promise<unknown>} */
let chain = Promise.resolve();

/**
 * Appends an operation to the chain. A failure becomes the status text and the chain goes on.
 * @param {() => (Promise<unknown> | unknown)} operation
 */
export function enqueue(operation) {
  chain = chain
    .then(() => operation())
    .catch(showStatus)
    .catch(() => {});
}

/**
 * The text of a failure: a command rejects with a string, everything else throws errors.
 * @param {unknown} reason
 */
export function messageOf(reason) {
  return reason instanceof Error ? reason.message : String(reason);
}

/** @param {unknown} reason */
export function showStatus(reason) {
  state.statusMessage = messageOf(reason);
  refreshControls();
}
