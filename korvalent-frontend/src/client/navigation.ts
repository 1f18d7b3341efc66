// Routes between the shell page and its client: the routes the shell page
// delivers ("KORVALENT_NAVIGATE" with a path) are taken from the parent
// window only, since the shell page is the one sender that may steer the
// client; a hand-over to another client goes up to the shell page the same
// way, naming that client.
import { useContext, useEffect, useRef } from 'react';
import { matchPath, UNSAFE_NavigationContext, useLocation, useNavigate } from 'react-router-dom';

import type { ClientName } from './profile';
import { isAllowedParentOrigin, isEmbedded, parentTargetOrigin } from '../shared/embedding';

// Embedded, the client lives under "/client/" of its shell; alone (the dev
// server) it owns the whole origin. The router's paths never carry that
// folder: "/client/spaces/x" is the route "/spaces/x".
export const CLIENT_FOLDER = '/client';

export function routerBasename(pathname: string): string {
  return pathname === CLIENT_FOLDER || pathname.startsWith(`${CLIENT_FOLDER}/`) ? CLIENT_FOLDER : '/';
}

export const NAVIGATE_MESSAGE = 'KORVALENT_NAVIGATE';

export interface RouteMessageContext {
  /** The window the message came from. */
  source: MessageEventSource | null;
  origin: string;
  /** The page's own parent, or null at the top. */
  parent: Window | null;
}

/**
 * A route the shell page delivers. The shell page posts each delivery several
 * times (the client may not be listening yet), every copy with the same
 * `delivery` number.
 */
export interface RouteDelivery {
  path: string;
  delivery: number | null;
}

// Any special-scheme origin serves to resolve a route: only its path is kept.
const ROUTE_BASE = 'http://route.invalid';

/**
 * The route as the page's URL will hold it once the router puts it under the
 * client's folder, or null when it would leave that folder or could never be
 * a route. The URL parser takes "%2e%2e" and ".%2E" for "..", and a backslash
 * for "/", so a path that only looks harmless as text is resolved first and
 * its result checked; the resolved form is what the router is given. The
 * router then decodes each segment before it matches it, so the decoded
 * segments are judged too: a "%5c" is a backslash to the router, which it
 * cannot draw a link from.
 */
export function clientRoute(path: string): string | null {
  let url: URL;
  try {
    url = new URL(CLIENT_FOLDER + path, ROUTE_BASE);
  } catch {
    return null;
  }
  if (url.origin !== ROUTE_BASE || !url.pathname.startsWith(`${CLIENT_FOLDER}/`)) return null;
  const pathname = url.pathname.slice(CLIENT_FOLDER.length);
  if (!pathname.split('/').every(isPlainSegment)) return null;
  return pathname + url.search + url.hash;
}

// eslint-disable-next-line no-control-regex -- control characters are what it looks for
const UNROUTABLE = /[\\\u0000-\u001f\u007f]/;

/** A path segment that decodes to text the router takes as one segment of a route. */
function isPlainSegment(segment: string): boolean {
  let text: string;
  try {
    text = decodeURIComponent(segment);
  } catch {
    return false;
  }
  return text !== '.' && text !== '..' && !UNROUTABLE.test(text);
}

/** Whether `route` (a path from `clientRoute`) is one of the client's `routes` (route patterns). */
export function isClientRoute(route: string, routes: readonly string[]): boolean {
  const pathname = new URL(route, ROUTE_BASE).pathname;
  return routes.some((pattern) => matchPath(pattern, pathname) !== null);
}

/**
 * The route a message delivers, or null when it is not a route from the shell
 * page; with the client's `routes` also when it is none of them, so that a
 * route the client cannot show leaves it where it is.
 */
export function routeFromMessage(data: unknown, context: RouteMessageContext, routes?: readonly string[]): RouteDelivery | null {
  if (!context.parent || context.source !== context.parent) return null;
  if (!isAllowedParentOrigin(context.origin)) return null;
  if (typeof data !== 'object' || data === null) return null;
  const { type, path, delivery } = data as { type?: unknown; path?: unknown; delivery?: unknown };
  if (type !== NAVIGATE_MESSAGE || typeof path !== 'string' || !path.startsWith('/')) return null;
  // "//host" would leave the client's folder once the router joins it.
  if (path.startsWith('//')) return null;
  const route = clientRoute(path);
  if (route === null) return null;
  if (routes && !isClientRoute(route, routes)) return null;
  return { path: route, delivery: typeof delivery === 'number' && Number.isFinite(delivery) ? delivery : null };
}

export interface NavListenerProps {
  /** The client's route patterns: a delivered route must be one of them. */
  routes?: readonly string[];
}

/**
 * Follows the routes the shell page delivers: each delivery once, so that its
 * repeated copies neither pile up history entries nor pull the user back from
 * where they went meanwhile; a route to the page already shown replaces its
 * entry.
 */
export function NavListener({ routes }: NavListenerProps = {}): null {
  const navigate = useNavigate();
  const location = useLocation();
  const shown = useRef('');
  useEffect(() => {
    shown.current = location.pathname + location.search + location.hash;
  });
  const taken = useRef<number | null>(null);
  const known = useRef(routes);
  useEffect(() => {
    known.current = routes;
  });
  useEffect(() => {
    const parent = window.parent === window ? null : window.parent;
    const onMessage = (event: MessageEvent) => {
      const route = routeFromMessage(
        event.data,
        {
          source: event.source,
          origin: event.origin,
          parent,
        },
        known.current,
      );
      if (route === null) return;
      if (route.delivery !== null) {
        if (route.delivery === taken.current) return;
        taken.current = route.delivery;
      }
      void navigate(route.path, { replace: route.path === shown.current });
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [navigate]);
  // The shell page may have posted a route before the listener existed (an
  // app started for a hand-over is still loading then): ask for it, once.
  useEffect(() => {
    if (window.parent !== window) window.parent.postMessage({ type: NAVIGATE_MESSAGE }, parentTargetOrigin());
  }, []);
  return null;
}

export interface RedirectProps {
  /** An absolute route. */
  to: string;
  state?: unknown;
}

/**
 * Replaces the page shown with `to`, unless the address has moved on since
 * this page was drawn. The router moves the address at once but draws the
 * new page in a transition, which a data update can overtake: a redirect
 * decided on the old page (a landing that waited for its list, a guard that
 * waited for the identity) would then overwrite a route the shell page
 * delivered in between, and that delivery is taken only once.
 */
export function Redirect({ to, state }: RedirectProps): null {
  const navigate = useNavigate();
  // The router's history holds the address as it stands (the browser's or a
  // memory router's); every entry it makes has a key of its own, which the
  // page drawn carries too.
  const history = useContext(UNSAFE_NavigationContext).navigator as { location?: { key?: string } };
  const { key } = useLocation();
  useEffect(() => {
    const now = history.location?.key;
    if (now !== undefined && now !== key) return;
    void navigate(to, { replace: true, state });
  }, [navigate, history, to, state, key]);
  return null;
}

/** The message that asks the shell page to open `path` in another client. */
export interface NavigateRequest {
  type: typeof NAVIGATE_MESSAGE;
  client: ClientName;
  path: string;
}

/**
 * Hands the user over to another client (the chat for a direct message, a
 * forum thread from the search): the shell page opens that client on `path`.
 * False when there is no shell page to ask (the client runs alone).
 */
export function requestNavigate(client: ClientName, path: string): boolean {
  if (!isEmbedded()) return false;
  const request: NavigateRequest = { type: NAVIGATE_MESSAGE, client, path };
  window.parent.postMessage(request, parentTargetOrigin());
  return true;
}
