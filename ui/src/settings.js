// View settings kept in local storage: interface size, page zoom for new tabs, hidden bars.
// The selectors' options in the document are the only list of allowed values.
import { state } from "./state.js";
import { navigatePage } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";
import { refreshControls } from "./render.js";
import { byId, onMac } from "./dom.js";
import { storeFirst } from "./storage.js";

/** Bar keys and the element each one hides, in menu order. */
export const BARS = [
  ["menu", ".menu-bar"],
  ["favorites", ".favorites-bar"],
  ["command", ".command-bar"],
  ["status", ".status-bar"],
];

/** @param {string} id */
function optionValues(id) {
  const select = /** @type {HTMLSelectElement} */ (byId(id));
  return [...select.options].map((option) => option.value);
}

/** @param {string} value */
function interfaceScale(value) {
  if (value === "auto") return onMac() ? 1.25 : 1;
  return Number(value) / 100;
}

/** @param {string} value */
export function applyInterfaceSize(value) {
  const used = optionValues("interface-size").includes(value) ? value : "auto";
  /** @type {HTMLSelectElement} */ (byId("interface-size")).value = used;
  const scale = interfaceScale(used);
  const root = document.documentElement;
  root.style.setProperty("--ui-scale", String(scale));
  root.toggleAttribute("data-crisp", Number.isInteger(scale * window.devicePixelRatio));
}

export function applyStoredInterfaceSize() {
  let value = "auto";
  try {
    value = localStorage.getItem("interfaceSize") ?? "auto";
  } catch {
    value = "auto";
  }
  applyInterfaceSize(value);
}

function onInterfaceSizeChange() {
  const value = /** @type {HTMLSelectElement} */ (byId("interface-size")).value;
  applyInterfaceSize(value);
  if (!storeFirst("interfaceSize", value)) showStatus("Interface size is available for this session only.");
}

export function toggleAppearancePanel() {
  const panel = byId("appearance-settings");
  panel.hidden = !panel.hidden;
  if (!panel.hidden) byId("interface-size").focus();
}

function closeAppearancePanel() {
  byId("appearance-settings").hidden = true;
  const tools = /** @type {HTMLElement | null} */ (document.querySelector(".menu-bar [data-menu=tools]"));
  tools?.focus();
}

/** @param {KeyboardEvent} event */
function onEscapeKey(event) {
  if (event.key !== "Escape" || byId("appearance-settings").hidden) return;
  event.preventDefault();
  closeAppearancePanel();
}

/** The page zoom new tabs start with. */
export function storedPageZoom() {
  let stored = 0;
  try {
    stored = Number(localStorage.getItem("pageZoom"));
  } catch {
    stored = 0;
  }
  const allowed = optionValues("zoom").map(Number);
  return allowed.includes(stored) ? stored : 1;
}

/** The zoom selector's steps, smallest first. */
export function pageZoomSteps() {
  return optionValues("zoom")
    .map(Number)
    .sort((a, b) => a - b);
}

/**
 * Sets the current tab's zoom as choosing it in the selector does, and remembers it.
 * @param {number} zoom
 */
export async function applyPageZoom(zoom) {
  const tab = state.currentTab;
  if (!tab.ready) return;
  await navigatePage(tab.id, "zoom", { zoom });
  tab.zoom = zoom;
  refreshControls();
  if (!storeFirst("pageZoom", String(zoom))) showStatus("The zoom choice is available for this session only.");
}

function onZoomChange() {
  const zoom = Number(/** @type {HTMLSelectElement} */ (byId("zoom")).value);
  enqueue(() => applyPageZoom(zoom));
}

export function readHiddenBars() {
  try {
    const stored = localStorage.getItem("hiddenBars") ?? "";
    for (const piece of stored.split(",")) state.hiddenBarSet.add(piece);
  } catch {
    state.hiddenBarSet.clear();
  }
}

export function applyBars() {
  for (const [key, selector] of BARS) {
    const bar = /** @type {HTMLElement | null} */ (document.querySelector(selector));
    if (bar) bar.hidden = state.hiddenBarSet.has(key);
  }
}

/** @param {string} key */
export function toggleBar(key) {
  if (state.hiddenBarSet.has(key)) state.hiddenBarSet.delete(key);
  else state.hiddenBarSet.add(key);
  applyBars();
  if (!storeFirst("hiddenBars", [...state.hiddenBarSet].join(","))) {
    showStatus("Toolbar choices are available for this session only.");
  }
}

/** @param {string} key */
export function barShown(key) {
  return !state.hiddenBarSet.has(key);
}

export function wireSettingsControls() {
  byId("interface-size").addEventListener("change", onInterfaceSizeChange);
  byId("close-appearance").addEventListener("click", closeAppearancePanel);
  document.addEventListener("keydown", onEscapeKey);
  byId("zoom").addEventListener("change", onZoomChange);
}
