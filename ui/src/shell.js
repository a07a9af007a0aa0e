// The one module that talks to the desktop shell's bridge. Everything else asks
// `insideShell` first and calls these wrappers; outside the shell they are never reached.

/**
 * @typedef {{label: string, enabled: boolean, checked?: boolean, keys?: string}
 *   | {label: string, enabled: boolean, items: NativeMenuItem[]}
 *   | {separator: true}} NativeMenuItem a sub-menu's items hold no sub-menu
 * @typedef {{x: number, y: number} | "cursor"} MenuPosition
 */

/** True when the shell's injected script set its marker before this script started. */
export const insideShell = typeof window.__varnelle === "object";

function bridge() {
  return window.__varnelle;
}

/**
 * Runs one native command by its name in the native command table; only the wrappers below
 * call it, and a test holds their names to that table. Every wrapper rejects with the
 * command's failure text (a string).
 * @param {string} name
 * @param {object} args
 * @returns {Promise<any>}
 */
function command(name, args) {
  return bridge().invoke(name, args);
}

/**
 * Makes the tab's page view and starts its first load, or shows another tab's page source.
 * @param {number} id
 * @param {string | null} url null with `source`
 * @param {{user?: boolean, source?: number, history?: string}} [details] user: false for a load the
 *   user does not ask for now; source: the tab whose page's source the view shows, as text,
 *   instead of a load; history: a restored or reopened tab's back and forward history, as "browser:history" gave it
 */
export function openPage(id, url, details = {}) {
  return command("open_page", { id, url, ...details });
}

/**
 * @param {number} id
 * @param {"load" | "back" | "forward" | "reload" | "stop" | "print" | "zoom" | "save"} action
 * @param {{url?: string | null, zoom?: number, user?: boolean}} [details] the address to load, the
 *   zoom to set; user: false for a load the user does not ask for now
 */
export function navigatePage(id, action, details = {}) {
  return command("navigate_page", { id, action, ...details });
}

/**
 * @param {number} id
 * @returns {Promise<{canGoBack: boolean, canGoForward: boolean, loading: boolean | null, url: string | null}>}
 */
export function pageState(id) {
  return command("page_state", { id });
}

/**
 * Lays the tab's page view over the page area and hides every other; null hides them all.
 * @param {number | null} id
 * @param {{x: number, y: number, width: number, height: number}} viewport
 */
export function presentPage(id, viewport) {
  return command("present_page", { id, viewport });
}

/** @param {number} id */
export function closePage(id) {
  return command("close_page", { id });
}

/**
 * Answers the question the tab's information bar shows.
 * @param {number} id
 * @param {number} request
 * @param {boolean} allow
 */
export function answerPermission(id, request, allow) {
  return command("answer_permission", { id, request, allow });
}

/**
 * Whether a pointer button is down, and how long since the last press or release in the
 * tab's page view or the chrome's (null: none yet).
 * @param {number} id
 * @returns {Promise<{held: boolean, idle: number | null}>}
 */
export function pointerState(id) {
  return command("pointer_state", { id });
}

/**
 * @param {number} id the download's id
 * @param {"cancel" | "open" | "show"} action
 */
export function actOnDownload(id, action) {
  return command("download", { id, action });
}

/**
 * The launches not taken yet, oldest first; they are forgotten once taken.
 * @returns {Promise<unknown>}
 */
export function takeLaunches() {
  return command("take_launches", {});
}

/** The user ends this run: the program records it beside its data, for the next start. */
export function recordNormalEnd() {
  return command("record_normal_end", {});
}

/**
 * Whether the run before this one ended normally, by the program's own record; taken once.
 * @returns {Promise<unknown>}
 */
export function takeNormalEnd() {
  return command("take_normal_end", {});
}

/**
 * @param {number} id
 * @param {"search" | "next" | "previous" | "finish"} action
 * @param {string} [text] what "search" looks for
 * @returns {Promise<{matches: number, current: number, more: boolean}>}
 */
export function findInPage(id, action, text) {
  return command("find_in_page", { id, action, text });
}

/**
 * Asks the user for a bookmarks file in the desktop's file chooser: "import" reads the one
 * chosen ({name, text}), "export" writes the text where the user chose ({name}); null when
 * they cancelled.
 * @param {"import" | "export"} action
 * @param {string} [text] what "export" writes
 * @returns {Promise<{name: string, text?: string} | null>}
 */
export function favoritesFile(action, text) {
  return command("favorites_file", { action, text });
}

/**
 * Shows the address field's list of suggestions under `list.anchor` (the field's rectangle in
 * CSS pixels), changes what it shows, or hides it (null). Each line of a row is a list of
 * pieces, plain and bold in turn; `selected` is a row's index or null.
 * @param {{anchor: {x: number, y: number, width: number, height: number},
 *   rows: {title: string[], url: string[]}[], selected: number | null} | null} list
 */
export function showSuggestions(list) {
  return command("suggestions", { list });
}

/**
 * Deletes what the engine keeps of the websites visited and the finished downloads' list, as
 * chosen; resolves once all of it is gone.
 * @param {{cookies: boolean, cache: boolean, downloads: boolean}} chosen cookies: cookies and
 *   website data; cache: cached files; downloads: the finished downloads, not their files
 * @returns {Promise<null>}
 */
export function deleteBrowsingData(chosen) {
  return command("delete_browsing_data", chosen);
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
 * Resolves once the menu has finished showing, with the chosen item's index, "left" or
 * "right" when those keys closed a menu opened `sideways`, or null.
 * @param {number} menuId
 * @param {MenuPosition} position
 * @param {{selectFirst?: boolean, sideways?: boolean}} [options] `selectFirst`: opened from the
 *   keys, its first item selected; `sideways`: a bar's menu, which Left and Right close
 * @returns {Promise<number | "left" | "right" | null>}
 */
export function popupMenu(menuId, position, options = {}) {
  return bridge().menu.popup(menuId, position, options);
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
