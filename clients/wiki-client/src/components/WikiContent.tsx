// Rendered page HTML in the page. Links within the wiki stay in its router;
// web links (and "//host" ones, which are web links too) open outside the
// frame through the shell when embedded; node media images load through
// the node once the HTML is in place.
import { isWebUrl, openLinkClick } from 'korvalent-frontend';
import { useEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';

import { resolveMediaImages, type MediaFetcher } from '../lib/wikiLinks';

/** What a link to a missing page carries to the resolver: the namespace it was followed from. */
export interface MissingLinkState {
  fromNamespace: string;
}

export function WikiContent({ html, fetchMedia, namespaceId }: { html: string; fetchMedia?: MediaFetcher | null; namespaceId?: string }): ReactNode {
  const navigate = useNavigate();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current && fetchMedia) void resolveMediaImages(ref.current, fetchMedia).catch(() => {});
  }, [html, fetchMedia]);
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as Element).closest?.('a[href]');
    if (!anchor) return;
    const href = anchor.getAttribute('href') ?? '';
    if (href.startsWith('//')) {
      openLinkClick(event, `https:${href}`);
      return;
    }
    if (isWebUrl(href)) {
      openLinkClick(event, href);
      return;
    }
    if (!href.startsWith('/')) return;
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    const state: MissingLinkState | undefined = namespaceId && anchor.classList.contains('wiki-link-missing') ? { fromNamespace: namespaceId } : undefined;
    navigate(href, state ? { state } : undefined);
  };
  return <div ref={ref} className="wiki-content" onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
}
