// Writes to the chrome's local storage. Favorites and settings come first: when the storage
// cannot hold one of them, the stored history gives up room, oldest addresses first. The
// history itself only ever takes the room that is left.

const HISTORY_KEY = "history";

/**
 * @param {string} key
 * @param {string} text
 */
function tryStore(key, text) {
  try {
    localStorage.setItem(key, text);
    return true;
  } catch {
    return false;
  }
}

/** @returns {unknown[]} */
function storedHistory() {
  try {
    const parsed = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** Halves the stored history, keeping its newest half; answers whether that freed any room. */
function shrinkStoredHistory() {
  try {
    if (localStorage.getItem(HISTORY_KEY) === null) return false;
    const list = storedHistory();
    if (list.length > 1 && tryStore(HISTORY_KEY, JSON.stringify(list.slice(0, Math.floor(list.length / 2))))) return true;
    localStorage.removeItem(HISTORY_KEY);
    return true;
  } catch {
    return false;
  }
}

/**
 * Stores a favorite list or a setting, making room in the stored history when needed.
 * Answers whether it is stored.
 * @param {string} key
 * @param {string} text
 */
export function storeFirst(key, text) {
  // Each round halves the stored history, so a few dozen rounds empty any list.
  for (let round = 0; round < 40; round++) {
    if (tryStore(key, text)) return true;
    if (!shrinkStoredHistory()) return false;
  }
  return false;
}

/**
 * Stores as much of the history (newest first) as the room left allows.
 * @param {string[]} list
 */
export function storeHistoryList(list) {
  let kept = list;
  for (let round = 0; round < 40; round++) {
    if (tryStore(HISTORY_KEY, JSON.stringify(kept)) || kept.length === 0) return;
    kept = kept.slice(0, Math.floor(kept.length / 2));
  }
}
