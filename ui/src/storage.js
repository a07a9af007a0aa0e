// Writes to the chrome's local storage. The stored records rank: favorites, then the settings,
// then the session, then the history. When the storage cannot hold a record, those ranked below
// it give up room, the lowest first: the history its oldest addresses, then the last session,
// then the session. A write that fails even so leaves every record as it was. The history itself
// only ever takes the room that is left.

const HISTORY_KEY = "history";
const LAST_SESSION_KEY = "lastSession";
const SESSION_KEY = "session";

/** @type {Record<string, number>} how the records rank, 0 highest */
const RANKS = { favorites: 0, [SESSION_KEY]: 2, [LAST_SESSION_KEY]: 2, [HISTORY_KEY]: 3 };
/** The settings, and any other key. */
const SETTINGS_RANK = 1;

/** @param {string} key */
function rankOf(key) {
  return RANKS[key] ?? SETTINGS_RANK;
}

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

/** @param {string} key */
function readText(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** @returns {unknown[]} */
function storedHistory() {
  try {
    const parsed = JSON.parse(readText(HISTORY_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** Halves the stored history, keeping its newest half, or removes it; answers whether that freed any room. */
function shrinkStoredHistory() {
  if (readText(HISTORY_KEY) === null) return false;
  const list = storedHistory();
  if (list.length > 1 && tryStore(HISTORY_KEY, JSON.stringify(list.slice(0, Math.floor(list.length / 2))))) return true;
  return removeRecord(HISTORY_KEY);
}

/** @param {string} key answers whether there was something to remove */
function removeRecord(key) {
  try {
    if (localStorage.getItem(key) === null) return false;
    localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

/**
 * @typedef {object} RoomMaker
 * @property {string} key the record that gives up room
 * @property {() => boolean} free frees a part of it; answers whether it freed anything
 * @property {boolean} repeats it may free again, a part at a time
 */

/** @type {RoomMaker[]} the lowest-ranked record first */
const ROOM_MAKERS = [
  { key: HISTORY_KEY, free: shrinkStoredHistory, repeats: true },
  { key: LAST_SESSION_KEY, free: () => removeRecord(LAST_SESSION_KEY), repeats: false },
  { key: SESSION_KEY, free: () => removeRecord(SESSION_KEY), repeats: false },
];

/**
 * Puts back the records as they were before a write that failed. They fitted then, and the
 * failed write changed nothing of its own.
 * @param {Map<string, string | null>} before
 */
function putBack(before) {
  for (const [key, text] of before) {
    if (text !== null) tryStore(key, text);
  }
}

/** Each halving of the history is one round; a few dozen empty any list. */
const ROUNDS_LIMIT = 40;

/**
 * Stores a record, making room in the records ranked below it when needed; a write that fails
 * leaves every record as it was. Answers whether it is stored.
 * @param {string} key
 * @param {string} text
 */
export function storeFirst(key, text) {
  if (tryStore(key, text)) return true;
  /** @type {Map<string, string | null>} */
  const before = new Map();
  let rounds = 0;
  for (const maker of ROOM_MAKERS.filter((candidate) => rankOf(candidate.key) > rankOf(key))) {
    before.set(maker.key, readText(maker.key));
    do {
      if (!maker.free()) break;
      if (tryStore(key, text)) return true;
    } while (maker.repeats && ++rounds < ROUNDS_LIMIT);
  }
  putBack(before);
  return false;
}

/**
 * Stores as much of the history (newest first) as the room left allows.
 * @param {string[]} list
 */
export function storeHistoryList(list) {
  let kept = list;
  for (let round = 0; round < ROUNDS_LIMIT; round++) {
    if (tryStore(HISTORY_KEY, JSON.stringify(kept)) || kept.length === 0) return;
    kept = kept.slice(0, Math.floor(kept.length / 2));
  }
}

/** @param {string} key removes a record; a storage that refuses it changes nothing */
export function forgetRecord(key) {
  removeRecord(key);
}
