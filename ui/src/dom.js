// Small lookups shared by the modules that read or wire the document.

/**
 * @param {string} id
 * @returns {HTMLElement}
 */
export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The chrome document has no #${id}.`);
  return element;
}

/** @returns {HTMLInputElement} */
export function addressField() {
  return /** @type {HTMLInputElement} */ (byId("address"));
}

/** Whether the user agent names the Mac, which changes the default scale and the key handling. */
export function onMac() {
  return navigator.userAgent.includes("Mac");
}
