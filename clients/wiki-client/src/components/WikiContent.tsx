// Rendered text in the page: a page, the editor's preview, a revision or a
// comment. Links within the wiki stay in its router; web links (and "//host"
// ones, which are web links too) open outside the frame through the shell
// when embedded; nothing else may take the frame away from the wiki, where
// it would land on an address with no file and lose what the user typed.
// Node media images load through the node once the HTML is in place.
import { isWebUrl, openLinkClick } from 'korvalent-frontend';
import { useEffect, useRef, type MouseEvent, type ReactNode } from 'react';
import { useNavigate, type NavigateFunction } from 'react-router-dom';

import { wikiSlug } from '../lib/namespaces';
import { resolveMediaImages, type MediaFetcher } from '../lib/wikiLinks';

/**
 * What a link to a missing page carries to the resolver: the namespace it
 * was followed from, and the page name as the link wrote it, which the new
 * page takes as its title (the slug has lost its capitals).
 */
export interface MissingLinkState {
  fromNamespace: string;
  title?: string;
}

/** The page name a missing link shows, when what it shows names the page its route does. */
function linkTitle(anchor: HTMLAnchorElement, href: string): string | undefined {
  const shown = (anchor.textContent ?? '').trim();
  const slug = href.startsWith('/wiki/') ? decodeURIComponent(href.slice('/wiki/'.length)) : null;
  return shown && slug !== null && wikiSlug(shown) === slug ? shown : undefined;
}

const modified = (event: MouseEvent) => event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey;

/** Follows a click inside rendered text as the page view does. */
export function followLink(event: MouseEvent<HTMLElement>, navigate: NavigateFunction, namespaceId?: string): void {
  const anchor = (event.target as Element).closest?.('a');
  if (!anchor || event.defaultPrevented) return;
  const href = anchor.getAttribute('href');
  // A link whose target was refused goes nowhere.
  if (href === null) return event.preventDefault();
  // The table of contents and other places on the same page.
  if (href.startsWith('#')) return;
  const web = href.startsWith('//') ? `https:${href}` : href;
  if (isWebUrl(web)) {
    if (window.parent !== window) return openLinkClick(event, web);
    // In a browser tab of its own, the wiki stays where it is.
    event.preventDefault();
    window.open(web, '_blank', 'noopener,noreferrer');
    return;
  }
  // A route of the wiki; modified clicks do not navigate within it.
  if (href.startsWith('/') && !modified(event)) {
    event.preventDefault();
    const missing = namespaceId && anchor.classList.contains('wiki-link-missing');
    const title = missing ? linkTitle(anchor, href) : undefined;
    const state: MissingLinkState | undefined = missing ? { fromNamespace: namespaceId, ...(title ? { title } : {}) } : undefined;
    navigate(href, state ? { state } : undefined);
    return;
  }
  // Relative addresses and other schemes would load outside the client.
  event.preventDefault();
}

export function WikiContent({
  html,
  fetchMedia,
  namespaceId,
  className,
}: {
  html: string;
  fetchMedia?: MediaFetcher | null;
  namespaceId?: string;
  className?: string;
}): ReactNode {
  const navigate = useNavigate();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current && fetchMedia) void resolveMediaImages(ref.current, fetchMedia).catch(() => {});
  }, [html, fetchMedia]);
  return (
    <div
      ref={ref}
      className={className ? `wiki-content ${className}` : 'wiki-content'}
      onClick={(event) => followLink(event, navigate, namespaceId)}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
