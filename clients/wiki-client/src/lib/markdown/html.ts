// Escaping and link targets: the only places where author text enters markup.

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/** Author text as HTML text; the single quote stays as it is. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (ch) => ESCAPES[ch]);
}

/**
 * Author text as a double-quoted attribute value. Square brackets become
 * character references as well: the wiki-link pass that runs over the
 * rendered HTML looks for "[[" ... "]]" in the text, and a bracket inside an
 * attribute would let it start or end a link there and write its own tag
 * into the middle of ours. The browser reads the references back as the
 * same characters, so the value means what the author wrote.
 */
export function attributeValue(text: string): string {
  return escapeHtml(text).replace(/\[/g, '&#91;').replace(/]/g, '&#93;');
}

// What the browser's URL parser skips or drops inside a scheme ("java\tscript:"),
// and more: removing too much can only make a harmless target look like a scheme.
// eslint-disable-next-line no-control-regex
const IGNORED_IN_SCHEME = /[\s\u0000-\u001f\u007f-\u009f]/g;
const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):/;
const MEDIA_REFERENCE = /^(?:korv:|sha256:)?[0-9a-fA-F]{64}$/;

/** Whether a link (or, with `image`, an image) may carry this target. */
export function isAllowedTarget(target: string, image: boolean): boolean {
  if (image && MEDIA_REFERENCE.test(target)) return true;
  const scheme = SCHEME.exec(target.replace(IGNORED_IN_SCHEME, ''));
  if (!scheme) return true;
  const name = scheme[1].toLowerCase();
  return name === 'http' || name === 'https';
}

export function isMediaReference(target: string): boolean {
  return MEDIA_REFERENCE.test(target);
}
