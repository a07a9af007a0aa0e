// The one module that talks to the desktop shell's bridge. Everything else asks
// `insideShell` first and calls these wrappers; outside the shell they are never reached.

/**
 * @typedef {{label: string, enabled: boolean, checked?: boolean, keys?: string} | {separator: true}} NativeMenuItem
 * @typedef {{x: number, y: number} | "cursor"} MenuPosition
 */

/** True when the shell's injected script set its marker before this script started. */
export const insideShell = typeof window.__varnelle === "object";

function bridge() {
  return window.__varnelle;
}

/**
 * Runs one native command. Rejects with the command's failure text (a string).
 * @param {string} command
 * @param {object} args
 * @returns {Promise<any>}
 */
export function invoke(command, args) {
  return bridge().invoke(command, args);
}

/**
 * @param {string} event
 * @param {(payload: any) => void} handler
 * @returns {Promise<number>}
 */
export function listen(event, handler) {
  return bridge().listen(event, handler);
}

/**
 * @param {NativeMenuItem[]} items
 * @returns {Promise<number>} the menu id
 */
export function createMenu(items) {
  return bridge().menu.create(items);
}

/**
 * Resolves once the menu has finished showing, with the chosen item's index or null.
 * @param {number} menuId
 * @param {MenuPosition} position
 * @returns {Promise<number | null>}
 */
export function popupMenu(menuId, position) {
  return bridge().menu.popup(menuId, position);
}

/** @param {number} menuId */
export function releaseMenu(menuId) {
  return bridge().menu.release(menuId);
}

export function minimizeWindow() {
  return bridge().window.minimize();
}

export function toggleMaximizeWindow() {
  return bridge().window.toggleMaximize();
}

/** @returns {Promise<boolean>} */
export function isWindowMaximized() {
  return bridge().window.isMaximized();
}

export function closeWindow() {
  return bridge().window.close();
}

/** Gives up a page's full screen if one covers the window, else toggles the window's own. */
export function toggleFullscreenWindow() {
  return bridge().window.toggleFullscreen();
}

/** @returns {Promise<boolean>} */
export function isWindowFullscreen() {
  return bridge().window.isFullscreen();
}
