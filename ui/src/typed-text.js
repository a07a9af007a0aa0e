// Text the user typed into a page, which a reload or a close of its tab would lose. The native
// side says which tabs' pages hold some ("browser:typed": only the user's own typing counts,
// never a page's script); before a reload or a close of such a tab the information bar asks
// first, over that tab, and the act waits for the user's word. Nothing asks for a tab that
// holds none.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { closeTab, runNavigation, selectTab } from "./tabs.js";
import { refreshControls } from "./render.js";
import { closeBrowserWindow } from "./session.js";
import { listen } from "./shell.js";
import { byId } from "./dom.js";
import { attachTypedTextIcon, holdsTypedText, shownTypedTextQuestion } from "./typed-text-bar.js";

/** @typedef {import("./state.js").Tab} Tab */

/**
 * Does `act` at once unless one of `tabs` holds typed text; then the bar asks first, over the
 * first such tab (selected for it), with `button` to go on. Asked again, the newer act replaces
 * the question: a repeated key or click never answers it.
 * @param {Tab[]} tabs
 * @param {string} button
 * @param {() => void} act
 */
function unlessTypedText(tabs, button, act) {
  const typed = tabs.find(holdsTypedText);
  if (typed === undefined) return act();
  state.typedTextQuestion = { tabId: typed.id, button, act };
  if (typed === state.currentTab && !state.overviewShown) refreshControls();
  else enqueue(() => selectTab(typed));
}

/** Reload (F5, Ctrl+R, the button, the menus' items) of the current tab. */
export function askBeforeReload() {
  unlessTypedText([state.currentTab], "Reload", () => enqueue(() => runNavigation("reload")));
}

/**
 * Closing a tab (its close button, a middle click on it, Ctrl+W, the menus' items).
 * @param {Tab} tab
 */
export function askBeforeClosing(tab) {
  unlessTypedText([tab], "Close", () => enqueue(() => closeTab(tab)));
}

/**
 * "Close other tabs": one question for them all.
 * @param {Tab} kept
 */
export function askBeforeClosingOthers(kept) {
  const others = () => state.tabList.filter((candidate) => candidate !== kept);
  unlessTypedText(others(), "Close", () =>
    enqueue(async () => {
      await selectTab(kept);
      for (const other of others()) await closeTab(other);
    }),
  );
}

/** The window's own close button, File › Exit and Ctrl+Q: one question for every tab. */
export function askBeforeClosingWindow() {
  unlessTypedText(state.tabList, "Close window", () => enqueue(closeBrowserWindow));
}

/** @param {boolean} goOn */
function answer(goOn) {
  const question = shownTypedTextQuestion();
  if (question === null) return;
  state.typedTextQuestion = null;
  refreshControls();
  if (goOn) question.act();
}

/** @param {any} payload */
function handleTypedEvent(payload) {
  const tab = state.tabList.find((candidate) => candidate.id === payload?.id);
  if (!tab || typeof payload.typed !== "boolean") return;
  tab.typedText = payload.typed;
  refreshControls();
}

export function wireTypedTextControls() {
  attachTypedTextIcon();
  byId("typed-text-go").addEventListener("click", () => answer(true));
  byId("typed-text-cancel").addEventListener("click", () => answer(false));
}

export async function subscribeTypedText() {
  await listen("browser:typed", handleTypedEvent);
}
