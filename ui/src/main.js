// The chrome's start: decorate, load stored state, wire every control, then make the
// first tab and subscribe to the desktop shell's events. Start reading here.
//
// The bundle is a classic script at the end of the document's body, run by the parser as it
// reaches it: the engine draws no frame of the chrome before the chrome is complete, as it
// could while a module script (always deferred) waited to be ready.
"use strict";
import { state } from "./state.js";
import { listen } from "./shell.js";
import { enqueue, showStatus } from "./queue.js";
import { attachStartupIcons } from "./icons.js";
import { bindRenderActions, refreshAll } from "./render.js";
import {
  createTab,
  selectTab,
  closeTab,
  loadAddress,
  watchViewport,
  wireTabControls,
  handlePageEvent,
  handleOpenEvent,
  handleOpenTabEvent,
  handlePopupEvent,
  handleCloseTabEvent,
  handleHoverEvent,
  startPolling,
} from "./tabs.js";
import { readFavorites, wireFavoriteControls } from "./favorites.js";
import { wireFavoriteEditor } from "./favorite-editor.js";
import { wireOrganizeControls } from "./organize.js";
import { readHistory, tidyStoredHistory } from "./history.js";
import { wireHistoryPanel } from "./history-panel.js";
import { applyStoredInterfaceSize, readHiddenBars, applyBars, wireSettingsControls } from "./settings.js";
import { wireForms, wireAddressField, endAddressEditing, focusAddress } from "./address.js";
import { handleSuggestionEvent } from "./suggestions.js";
import { wireMenus, handleContextEvent, openFolderMenu } from "./menus.js";
import { runShortcut, wireShortcutKeys, wireShortcutButtons } from "./shortcuts.js";
import { wireCaptionButtons } from "./caption.js";
import { wireFindBar } from "./find.js";
import { wireFullScreen } from "./fullscreen.js";
import { handleBlockedEvent } from "./notices.js";
import { wireDrops } from "./drops.js";
import { readStoredSessions, wireSessionControls, handleHistoryEvent } from "./session.js";
import { startDesktop } from "./desktop.js";
import { subscribePermissions, wirePermissionControls } from "./permissions.js";
import { handleDownloadEvent, wireDownloadControls } from "./downloads.js";
import { askBeforeClosing, subscribeTypedText, wireTypedTextControls } from "./typed-text.js";
import { wireDeleteDataControls } from "./delete-data.js";

function loadStoredLists() {
  state.addressHistory = readHistory();
  tidyStoredHistory();
  state.favoriteList = readFavorites();
  readStoredSessions();
}

function applyStoredView() {
  applyStoredInterfaceSize();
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
  wireFavoriteEditor();
  wireOrganizeControls();
  wireHistoryPanel();
  wireSettingsControls();
  wireCaptionButtons();
  wireFindBar();
  wireFullScreen();
  wireDrops();
  wireSessionControls();
  wirePermissionControls();
  wireTypedTextControls();
  wireDownloadControls();
  wireDeleteDataControls();
  bindRenderActions({
    selectTab: (tab) => enqueue(() => selectTab(tab)),
    closeTab: askBeforeClosing,
    openFavorite: (entry) => enqueue(() => loadAddress(state.currentTab, entry.url)),
    openFolder: openFolderMenu,
  });
}

/** Each subscription is waited for before the next; the poll starts only when all succeeded. */
async function subscribe() {
  await listen("browser:page", handlePageEvent);
  await listen("browser:open", handleOpenEvent);
  await listen("browser:open-tab", handleOpenTabEvent);
  await listen("browser:popup", handlePopupEvent);
  await listen("browser:close-tab", handleCloseTabEvent);
  await listen("browser:hover", handleHoverEvent);
  await listen("browser:history", handleHistoryEvent);
  await subscribeTypedText();
  await listen("browser:context", handleContextEvent);
  await listen("browser:focus", endAddressEditing);
  await listen("browser:suggestion", handleSuggestionEvent);
  await subscribePermissions();
  await listen("browser:download", handleDownloadEvent);
  await listen("browser:shortcut", runShortcut);
  await listen("browser:blocked", handleBlockedEvent);
  startPolling();
  await startDesktop();
}

function startFirstTab() {
  state.currentTab = createTab();
  refreshAll();
  // As in every new tab, what the user types at once goes into the address field.
  focusAddress();
  if (state.insideShell) subscribe().catch(showStatus);
}

attachStartupIcons();
loadStoredLists();
applyStoredView();
wireControls();
watchViewport();
startFirstTab();
