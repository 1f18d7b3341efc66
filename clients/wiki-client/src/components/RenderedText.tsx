// Page text as the renderer draws it, checked by the sanitizer. Web links
// open outside the frame (in the desktop's browser when embedded); links
// within the wiki stay in its router.
import { isWebUrl, openLinkClick } from 'korvalent-frontend';
import { useMemo, type MouseEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { pageTextOf } from '../lib/content';
import { renderMarkdown, sanitizeRenderedHtml } from '../lib/markdown';

/** The HTML of a page text; a raw revision body loses its header first. */
export function renderPageText(text: string): string {
  return sanitizeRenderedHtml(renderMarkdown(pageTextOf(text)));
}

export function RenderedText({ text }: { text: string }): ReactNode {
  const html = useMemo(() => renderPageText(text), [text]);
  const navigate = useNavigate();
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as Element).closest?.('a[href]');
    if (!anchor) return;
    const href = anchor.getAttribute('href') ?? '';
    if (href.startsWith('#')) return;
    if (isWebUrl(href)) {
      openLinkClick(event, href);
      return;
    }
    event.preventDefault();
    if (href.startsWith('/')) navigate(href);
  };
  return <div className="wiki-content" onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
}
