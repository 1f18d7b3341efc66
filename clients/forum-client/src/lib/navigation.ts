// Routes the shell page delivers ("KORVALENT_NAVIGATE" with a path) are taken
// from the parent window only: the shell page is the one sender that may
// steer the client, with the runtime's rule for parent origins.
import { isAllowedParentOrigin } from 'korvalent-frontend';
import { useEffect } from 'react';
import { useNavigate } from 'react-router-dom';

export const NAVIGATE_MESSAGE = 'KORVALENT_NAVIGATE';

export interface RouteMessageContext {
  /** The window the message came from. */
  source: MessageEventSource | null;
  origin: string;
  /** The page's own parent, or null at the top. */
  parent: Window | null;
}

/** The path a message asks for, or null when it is not a route from the shell page. */
export function routeFromMessage(data: unknown, context: RouteMessageContext): string | null {
  if (!context.parent || context.source !== context.parent) return null;
  if (!isAllowedParentOrigin(context.origin)) return null;
  if (typeof data !== 'object' || data === null) return null;
  const { type, path } = data as { type?: unknown; path?: unknown };
  if (type !== NAVIGATE_MESSAGE || typeof path !== 'string' || !path.startsWith('/')) return null;
  // "//host" would leave the client's folder once the router joins it.
  if (path.startsWith('//')) return null;
  return path;
}

/** Follows every route the shell page delivers (a new history entry each time). */
export function NavListener(): null {
  const navigate = useNavigate();
  useEffect(() => {
    const parent = window.parent === window ? null : window.parent;
    const onMessage = (event: MessageEvent) => {
      const path = routeFromMessage(event.data, {
        source: event.source,
        origin: event.origin,
        parent,
      });
      if (path !== null) navigate(path);
    };
    window.addEventListener('message', onMessage);
    return () => window.removeEventListener('message', onMessage);
  }, [navigate]);
  return null;
}
