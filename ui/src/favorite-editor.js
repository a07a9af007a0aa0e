// The strip that shows what Ctrl+D or the add button added: its name to edit, the folder it
// goes in, Done and Remove. It takes the keyboard while open and gives it back where it was.
//
// The engine's web process crashes when a focused text field is removed from a document whose
// accessible tree was read; the name field is therefore only ever hidden, and only after the
// keyboard has left it.
import { state } from "./state.js";
import { byId } from "./dom.js";
import { followRefresh } from "./render.js";
import { changeFavorites, removeFavorite } from "./favorites.js";
import { allLinks, folders, holderOf, removeNode } from "./favorite-list.js";

/** @typedef {import("./state.js").FavoriteEntry} FavoriteEntry */

/** @type {FavoriteEntry | null} the favorite the editor shows */
let editing = null;
/** @type {HTMLElement | null} where the keyboard was before the editor took it */
let returnFocus = null;

/** The folder choice's value for the list's top level. */
const TOP_LEVEL = "";

function editor() {
  return byId("favorite-editor");
}

function nameField() {
  return /** @type {HTMLInputElement} */ (byId("favorite-name"));
}

function folderChoice() {
  return /** @type {HTMLSelectElement} */ (byId("favorite-folder"));
}

/** @param {FavoriteEntry} entry */
function fillFolderChoice(entry) {
  const choice = folderChoice();
  const top = document.createElement("option");
  top.value = TOP_LEVEL;
  top.textContent = "Favorites";
  const options = folders(state.favoriteList).map((folder, index) => {
    const option = document.createElement("option");
    option.value = String(index);
    option.textContent = folder.title;
    return option;
  });
  choice.replaceChildren(top, ...options);
  const holder = holderOf(state.favoriteList, entry);
  const at = folders(state.favoriteList).findIndex((folder) => folder.items === holder);
  choice.value = at >= 0 ? String(at) : TOP_LEVEL;
}

/**
 * @param {FavoriteEntry} entry
 * @param {string} heading
 */
export function openFavoriteEditor(entry, heading) {
  const active = document.activeElement;
  if (editing === null) returnFocus = active instanceof HTMLElement && active !== document.body ? active : null;
  editing = entry;
  byId("favorite-editor-heading").textContent = heading;
  fillFolderChoice(entry);
  const field = nameField();
  field.value = entry.title;
  editor().hidden = false;
  field.focus();
  field.select();
}

/** The keyboard goes back first, so that nothing focused is hidden. */
function closeEditor() {
  editing = null;
  const box = editor();
  if (box.contains(document.activeElement)) {
    const back = returnFocus;
    if (back && back.isConnected && !box.contains(back)) back.focus();
    if (box.contains(document.activeElement)) /** @type {HTMLElement} */ (document.activeElement).blur();
  }
  returnFocus = null;
  box.hidden = true;
}

/** Done: the name typed (an empty one keeps the old) and the folder chosen. */
function finishEditing() {
  const entry = editing;
  if (!entry) return;
  const title = nameField().value.trim();
  const choice = folderChoice().value;
  closeEditor();
  changeFavorites((list) => {
    if (!allLinks(list).includes(entry)) return false;
    if (title !== "") entry.title = title;
    const folder = choice === TOP_LEVEL ? null : folders(list)[Number(choice)];
    const holder = folder ? folder.items : list;
    if (holderOf(list, entry) !== holder) {
      removeNode(list, entry);
      holder.push(entry);
    }
  });
}

function removeEdited() {
  const entry = editing;
  if (!entry) return;
  closeEditor();
  state.statusMessage = "Removed from Favorites";
  removeFavorite(entry);
}

/** @param {KeyboardEvent} event */
function onEditorKey(event) {
  if (event.key === "Escape") {
    event.preventDefault();
    closeEditor();
  } else if (event.key === "Enter" && event.target === nameField()) {
    event.preventDefault();
    finishEditing();
  }
}

/** A favorite removed elsewhere (the panel, a menu) takes the editor with it. */
function closeWhenGone() {
  if (editing && !allLinks(state.favoriteList).includes(editing)) closeEditor();
}

export function wireFavoriteEditor() {
  byId("favorite-done").addEventListener("click", finishEditing);
  byId("favorite-remove").addEventListener("click", removeEdited);
  editor().addEventListener("keydown", onEditorKey);
  followRefresh(closeWhenGone);
}
