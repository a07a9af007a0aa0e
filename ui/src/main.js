// The chrome's start: decorate, load stored state, wire every control, then make the
// first tab and subscribe to the desktop shell's events. Start reading here.
import { state } from "./state.js";
import { listen } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";
import { attachStartupIcons } from "./icons.js";
import { bindRenderActions, refreshAll, renderSuggestions } from "./render.js";
import {
  createTab,
  selectTab,
  closeTab,
  loadAddress,
  watchViewport,
  wireTabControls,
  handlePageEvent,
  handleOpenEvent,
  startPolling,
} from "./tabs.js";
import { readFavorites, removeFavorite, wireFavoriteControls } from "./favorites.js";
import { readHistory } from "./history.js";
import { applyStoredInterfaceSize, readHiddenBars, applyBars, wireSettingsControls } from "./settings.js";
import { wireForms, wireAddressField, endAddressEditing } from "./address.js";
import { wireMenus, handleContextEvent } from "./menus.js";
import { runShortcut, wireShortcutKeys, wireShortcutButtons } from "./shortcuts.js";
import { wireCaptionButtons } from "./caption.js";

function loadStoredLists() {
  state.addressHistory = readHistory();
  state.favoriteList = readFavorites();
}

function applyStoredView() {
  applyStoredInterfaceSize();
  renderSuggestions();
  readHiddenBars();
  applyBars();
}

function wireControls() {
  wireMenus();
  wireShortcutKeys();
  wireForms();
  wireAddressField();
  wireTabControls();
  wireShortcutButtons();
  wireFavoriteControls();
  wireSettingsControls();
  wireCaptionButtons();
  bindRenderActions({
    selectTab: (tab) => enqueue(() => selectTab(tab)),
    closeTab: (tab) => enqueue(() => closeTab(tab)),
    openFavorite: (entry) => enqueue(() => loadAddress(state.currentTab, entry.url)),
    removeFavorite,
  });
}

/** Each subscription is waited for before the next; the poll starts only when all succeeded. */
async function subscribe() {
  await listen("browser:page", handlePageEvent);
  await listen("browser:open", handleOpenEvent);
  await listen("browser:context", handleContextEvent);
  await listen("browser:focus", endAddressEditing);
  await listen("browser:shortcut", runShortcut);
  startPolling();
}

function startFirstTab() {
  state.currentTab = createTab();
  refreshAll();
  if (state.insideShell) subscribe().catch(showStatus);
}

attachStartupIcons();
loadStoredLists();
applyStoredView();
wireControls();
watchViewport();
startFirstTab();
