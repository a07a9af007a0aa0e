// Page text inside the chrome's own lines. An isolate (a <bdi>) keeps a title's direction to
// itself only while nothing in the title ends the isolate early: a pop-directional-isolate
// without its own opener closes the chrome's isolate, and a paragraph separator ends every
// isolate at once. Those two are taken out; everything else stays as the page wrote it.

const ISOLATE_OPENERS = new Set(["\u2066", "\u2067", "\u2068"]);
const POP_ISOLATE = "\u2069";
// Unicode's paragraph separators (bidi class B).
const PARAGRAPH_SEPARATORS = /[\n\r\u001c-\u001e\u0085\u2029]/g;

/**
 * The text, safe to put in an isolate between the chrome's own words.
 * @param {string} text
 */
export function isolatable(text) {
  let open = 0;
  let kept = "";
  for (const character of text.replace(PARAGRAPH_SEPARATORS, " ")) {
    if (ISOLATE_OPENERS.has(character)) open += 1;
    if (character === POP_ISOLATE) {
      if (open === 0) continue;
      open -= 1;
    }
    kept += character;
  }
  return kept;
}
