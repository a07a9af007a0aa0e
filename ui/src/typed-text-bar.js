// Draws the information bar's question before a reload or a close loses text the user typed
// into the current tab's page. It asks only over that tab, and only while its page holds the
// text: the question goes when the user looks at another tab, and when the page's text goes
// by itself (the page moved on, or its form was sent). Unlike a page's question it needs no
// rest of the pointer: it follows the user's own act, never the page's.
import { state, hasError } from "./state.js";
import { iconImage } from "./icons.js";
import { byId } from "./dom.js";

/** @typedef {import("./state.js").Tab} Tab */

export const TYPED_TEXT_WARNING = "This page has text you typed that will be lost.";

/** @param {Tab | undefined} tab */
export function holdsTypedText(tab) {
  return tab !== undefined && tab.typedText === true && tab.ready && !hasError(tab);
}

/** Drops a question that no longer stands. */
function settleQuestion() {
  const question = state.typedTextQuestion;
  if (question === null) return;
  const tab = state.tabList.find((candidate) => candidate.id === question.tabId);
  const over = tab === state.currentTab && !state.overviewShown;
  if (over) question.shown = true;
  if (!holdsTypedText(tab) || (question.shown && !over)) state.typedTextQuestion = null;
}

/** The question the bar shows now, if any. */
export function shownTypedTextQuestion() {
  const question = state.typedTextQuestion;
  return question !== null && question.tabId === state.currentTab.id && !state.overviewShown ? question : null;
}

export function refreshTypedTextBar() {
  settleQuestion();
  const question = shownTypedTextQuestion();
  const bar = byId("typed-text-bar");
  // Shown before its text is written, so that the alert is read out.
  bar.hidden = question === null;
  const go = byId("typed-text-go");
  if (question !== null && go.textContent !== question.button) go.textContent = question.button;
  const message = byId("typed-text-message");
  const text = question === null ? "" : TYPED_TEXT_WARNING;
  if (message.textContent !== text) message.textContent = text;
}

export function attachTypedTextIcon() {
  byId("typed-text-icon").appendChild(iconImage("security-warning"));
}
