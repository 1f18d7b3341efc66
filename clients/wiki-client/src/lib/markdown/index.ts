export { renderMarkdown } from './render.ts';
export { sanitizeRenderedHtml } from './sanitize.ts';
