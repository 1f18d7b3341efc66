// The last check before rendered HTML goes into the page: whatever the
// renderer and the passes over its output (wiki links, media images) wrote,
// only their own elements, attributes and link schemes reach the document.

import createDOMPurify, { type DOMPurify } from 'dompurify';

import { escapeHtml, isAllowedTarget, isMediaReference } from './html.ts';

type ValueCheck = (value: string) => boolean;

const anyValue: ValueCheck = () => true;
const matches =
  (pattern: RegExp): ValueCheck =>
  (value) =>
    pattern.test(value);

// Checked with the platform's own URL parser as well as the renderer's rule,
// so that a target the two read differently is dropped.
const URL_BASE = 'https://base.invalid/';
const url =
  (image: boolean): ValueCheck =>
  (value) => {
    if (image && isMediaReference(value)) return true;
    if (!isAllowedTarget(value, image)) return false;
    try {
      return /^https?:$/.test(new URL(value, URL_BASE).protocol);
    } catch {
      return true; // unparsable: the browser goes nowhere with it
    }
  };

const headingAttributes = { id: matches(/^[a-z0-9_-]*$/) };

/** Per element, the attributes it may carry and what their values may be. */
const ALLOWED: Record<string, Record<string, ValueCheck>> = {
  p: {},
  h1: headingAttributes,
  h2: headingAttributes,
  h3: headingAttributes,
  h4: headingAttributes,
  h5: headingAttributes,
  h6: headingAttributes,
  pre: {},
  code: { class: matches(/^language-/) },
  blockquote: {},
  ul: {},
  ol: {},
  li: {},
  hr: {},
  table: {},
  thead: {},
  tbody: {},
  tr: {},
  th: { style: matches(/^text-align: (left|center|right)$/) },
  td: { style: matches(/^text-align: (left|center|right)$/) },
  strong: {},
  em: {},
  // The wiki-link pass adds the class and the missing page's tooltip.
  a: { href: url(false), class: matches(/^wiki-link( wiki-link-missing)?$/), title: anyValue },
  // The media pass moves a node media reference into data-korv.
  img: { src: url(true), alt: anyValue, 'data-korv': matches(/^[0-9a-fA-F]{64}$/) },
};

let purifier: DOMPurify | null | undefined;

function getPurifier(): DOMPurify | null {
  if (purifier !== undefined) return purifier;
  purifier = null;
  if (typeof window === 'undefined') return null;
  const instance = createDOMPurify(window);
  if (!instance.isSupported) return null;
  instance.addHook('uponSanitizeAttribute', (node, event) => {
    const check = ALLOWED[node.nodeName.toLowerCase()]?.[event.attrName];
    if (check && check(event.attrValue)) event.forceKeepAttr = true;
    else event.keepAttr = false;
  });
  purifier = instance;
  return instance;
}

/**
 * Rendered wiki HTML, checked element by element, ready to be inserted.
 * Without a DOM to check it in, the markup is returned as escaped text.
 */
export function sanitizeRenderedHtml(html: string): string {
  const instance = getPurifier();
  if (!instance) return escapeHtml(html);
  return instance.sanitize(html, {
    ALLOWED_TAGS: Object.keys(ALLOWED),
    ALLOWED_ATTR: [...new Set(Object.values(ALLOWED).flatMap(Object.keys))],
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
}
