// The History panel: the visited pages by day, newest first, a search that filters them as the
// user types, a click that loads one, and Delete on each page and each day.
//
// The list is rebuilt whole when the history or the search changes. The keyboard goes to the
// list itself before its rows go and then to the same control of the same row (or the row that
// took its place), so that no focused control is ever removed. The search field stays in the
// document for good: the engine's web process has been seen to crash when a focused text field
// is removed from a document whose accessible tree was read.
import { state } from "./state.js";
import { enqueue } from "./queue.js";
import { byId } from "./dom.js";
import { iconImage } from "./icons.js";
import { refreshAll } from "./render.js";
import { loadAddress, presentCurrentPage } from "./tabs.js";
import { now, followHistory, forgetEntries } from "./history.js";

/** @typedef {import("./state.js").HistoryEntry} HistoryEntry */
/** @typedef {{label: string, entries: HistoryEntry[]}} HistoryDay */
/** @typedef {{entry?: HistoryEntry, day?: HistoryDay}} RowItem */

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

/**
 * The local midnight `days` calendar days before the day of `time`, whatever changes of the
 * clock lie between.
 * @param {number} time
 * @param {number} days
 */
function midnightBefore(time, days) {
  const day = new Date(time);
  day.setHours(0, 0, 0, 0);
  day.setDate(day.getDate() - days);
  return day.getTime();
}

/**
 * The group a visit falls in, seen at `at`: "Today", "Yesterday", the name of an earlier day
 * of this week (which starts on Monday), "Last Week", or "Older".
 * @param {number} visit
 * @param {number} at
 */
export function dayLabel(visit, at) {
  if (visit >= midnightBefore(at, 0)) return "Today";
  if (visit >= midnightBefore(at, 1)) return "Yesterday";
  const weekStart = midnightBefore(at, (new Date(at).getDay() + 6) % 7);
  if (visit >= weekStart) return WEEKDAYS[new Date(visit).getDay()];
  if (visit >= midnightBefore(weekStart, 7)) return "Last Week";
  return "Older";
}

/**
 * The entries in their groups, in the history's order (newest first).
 * @param {HistoryEntry[]} entries newest first
 * @param {number} at
 * @returns {HistoryDay[]}
 */
export function groupByDay(entries, at) {
  /** @type {HistoryDay[]} */
  const days = [];
  for (const entry of entries) {
    const label = dayLabel(entry.last, at);
    const last = days[days.length - 1];
    if (last?.label === label) last.entries.push(entry);
    else days.push({ label, entries: [entry] });
  }
  return days;
}

/** @param {string} text */
function searchWords(text) {
  return text.toLowerCase().split(/\s+/u).filter((word) => word !== "");
}

/**
 * The entries whose title or address holds every word of the text, ignoring letter case.
 * @param {HistoryEntry[]} entries
 * @param {string} text
 */
export function matchingEntries(entries, text) {
  const words = searchWords(text);
  if (words.length === 0) return entries;
  return entries.filter((entry) => {
    const seen = `${entry.title}\n${entry.url}`.toLowerCase();
    return words.every((word) => seen.includes(word));
  });
}

/** @param {HistoryEntry} entry */
const entryName = (entry) => entry.title || entry.url;

function searchField() {
  return /** @type {HTMLInputElement} */ (byId("history-search"));
}

/** @param {number} count */
function countText(count) {
  const searching = searchWords(searchField().value).length > 0;
  if (count === 0) return searching ? "No pages match." : "No pages in the history.";
  const pages = count === 1 ? "1 page" : `${count} pages`;
  return searching ? `${pages} found` : pages;
}

/** @type {WeakMap<Element, RowItem>} what each row stands for */
const rowItems = new WeakMap();

/**
 * @param {string} className
 * @param {string} label
 * @param {string} control which control of its row the button is, for the keyboard's return
 * @param {() => void} onClick
 */
function rowButton(className, label, control, onClick) {
  const element = document.createElement("button");
  element.type = "button";
  element.className = className;
  element.dataset.control = control;
  element.title = label;
  element.addEventListener("click", onClick);
  return element;
}

/** @param {HistoryEntry} entry */
function entryRow(entry) {
  const row = document.createElement("div");
  row.className = "favorite-item history-item";
  row.setAttribute("role", "listitem");
  rowItems.set(row, { entry });
  const name = entryName(entry);
  const link = rowButton("favorite-link history-link", entry.url, "open", () => openEntry(entry));
  link.dataset.url = entry.url;
  const title = document.createElement("span");
  title.className = "history-title";
  title.textContent = name;
  const address = document.createElement("span");
  address.className = "history-address";
  address.textContent = entry.url;
  link.append(title, address);
  const label = `Delete ${name} from History`;
  const remove = rowButton("tool tab-close", label, "delete", () => deleteEntry(entry));
  remove.setAttribute("aria-label", label);
  remove.appendChild(iconImage("close"));
  row.append(link, remove);
  return row;
}

/** @param {HistoryDay} day */
function dayGroup(day) {
  const group = document.createElement("div");
  group.className = "history-day";
  const heading = document.createElement("div");
  heading.className = "favorite-item favorite-folder-row history-day-row";
  rowItems.set(heading, { day });
  const name = document.createElement("h3");
  name.className = "favorite-folder-name history-day-name";
  name.textContent = day.label;
  const label = `Delete ${day.label} from History`;
  const remove = rowButton("tool labeled history-day-delete", label, "delete", () => deleteDay(day));
  remove.setAttribute("aria-label", label);
  remove.textContent = "Delete";
  heading.append(name, remove);
  const items = document.createElement("div");
  items.className = "favorite-folder-items history-day-items";
  items.setAttribute("role", "list");
  items.setAttribute("aria-label", day.label);
  items.append(...day.entries.map(entryRow));
  group.append(heading, items);
  return group;
}

/** @param {HistoryEntry} entry */
function openEntry(entry) {
  enqueue(() => loadAddress(state.currentTab, entry.url));
}

/** @param {HistoryEntry} entry */
function deleteEntry(entry) {
  forgetEntries((candidate) => candidate === entry);
}

/** @param {HistoryDay} day */
function deleteDay(day) {
  const going = new Set(day.entries);
  forgetEntries((entry) => going.has(entry));
}

const ROWS = ".history-item, .history-day-row";

/** The rows of the list in order: days' headings and pages. */
function rows() {
  return /** @type {HTMLElement[]} */ ([...byId("history-list").querySelectorAll(ROWS)]);
}

/**
 * Where the keyboard is in the list: the row's place, what it stands for, which control.
 * @param {HTMLElement} list
 */
function focusedPlace(list) {
  const focused = document.activeElement;
  if (!(focused instanceof HTMLElement) || !list.contains(focused) || focused === list) return null;
  const row = /** @type {HTMLElement | null} */ (focused.closest(ROWS));
  if (!row) return null;
  return { index: rows().indexOf(row), item: rowItems.get(row), control: focused.dataset.control ?? "open" };
}

/**
 * @param {RowItem | undefined} a
 * @param {RowItem | undefined} b
 */
function sameItem(a, b) {
  if (a?.entry !== undefined) return a.entry.url === b?.entry?.url;
  return a?.day !== undefined && a.day.label === b?.day?.label;
}

/**
 * The keyboard goes back to the same row's control, or to the row now in its place; with no
 * rows left, to the search field.
 * @param {{index: number, item?: RowItem, control: string}} place
 */
function refocus(place) {
  const all = rows();
  const row = all.find((candidate) => sameItem(rowItems.get(candidate), place.item)) ?? all[Math.min(place.index, all.length - 1)];
  const control = row?.querySelector(`[data-control="${place.control}"]`) ?? row?.querySelector("[data-control]");
  if (control instanceof HTMLElement) control.focus({ preventScroll: true });
  else searchField().focus({ preventScroll: true });
}

/** Rebuilds the panel's list while it is open, and tells how many pages it shows. */
export function renderHistoryPanel() {
  if (!state.historyOpen) return;
  const list = byId("history-list");
  const place = focusedPlace(list);
  if (place) list.focus({ preventScroll: true });
  const shown = matchingEntries(state.addressHistory, searchField().value);
  list.replaceChildren(...groupByDay(shown, now()).map(dayGroup));
  const count = countText(shown.length);
  const summary = byId("history-count");
  if (summary.textContent !== count) summary.textContent = count;
  if (place) refocus(place);
}

/**
 * Runs in the queue: opens the panel with the keyboard in its search field, or closes it. The
 * panel takes the favorites panel's place, and room from the page area.
 */
export async function toggleHistoryPanel() {
  state.historyOpen = !state.historyOpen;
  if (state.historyOpen) state.favoritesOpen = false;
  else if (byId("history-panel").contains(document.activeElement)) byId("address").focus({ preventScroll: true });
  refreshAll();
  renderHistoryPanel();
  if (state.historyOpen) searchField().focus();
  await presentCurrentPage();
}

/** Escape in a search field that holds text empties it; the next one is the page's or the chrome's. */
function onSearchKey(/** @type {KeyboardEvent} */ event) {
  if (event.key !== "Escape" || searchField().value === "") return;
  event.preventDefault();
  event.stopPropagation();
  searchField().value = "";
  renderHistoryPanel();
}

export function wireHistoryPanel() {
  followHistory(renderHistoryPanel);
  searchField().addEventListener("input", renderHistoryPanel);
  searchField().addEventListener("keydown", onSearchKey);
  byId("close-history").addEventListener("click", () => enqueue(toggleHistoryPanel));
}
