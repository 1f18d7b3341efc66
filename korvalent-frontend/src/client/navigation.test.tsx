// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { setEmbedded } from '../testing/dom';
import { ClientRouter } from './ClientRoot';
import { NavListener, Redirect, requestNavigate, routeFromMessage, routerBasename } from './navigation';

const parent = {} as Window;
const stranger = {} as Window;
const own = window.location.origin;

describe('routeFromMessage', () => {
  it.each([
    ['a route from the parent', { type: 'KORVALENT_NAVIGATE', path: '/spaces/abc' }, parent, own, parent, { path: '/spaces/abc', delivery: null }],
    ['a numbered delivery', { type: 'KORVALENT_NAVIGATE', path: '/s', delivery: 3 }, parent, own, parent, { path: '/s', delivery: 3 }],
    ['a delivery number that is no number', { type: 'KORVALENT_NAVIGATE', path: '/s', delivery: '3' }, parent, own, parent, { path: '/s', delivery: null }],
    ['from another window of the same origin', { type: 'KORVALENT_NAVIGATE', path: '/spaces' }, stranger, own, parent, null],
    ['from the parent object but a foreign origin', { type: 'KORVALENT_NAVIGATE', path: '/spaces' }, parent, 'https://evil.example', parent, null],
    ['a page without a parent', { type: 'KORVALENT_NAVIGATE', path: '/spaces' }, parent, own, null, null],
    ['no leading slash', { type: 'KORVALENT_NAVIGATE', path: 'spaces' }, parent, own, parent, null],
    ['another host', { type: 'KORVALENT_NAVIGATE', path: '//evil.example/x' }, parent, own, parent, null],
    ['another type', { type: 'KORVALENT_RPC_CONFIG', path: '/spaces' }, parent, own, parent, null],
    ['a path that is no text', { type: 'KORVALENT_NAVIGATE', path: 5 }, parent, own, parent, null],
    ['no object', 'KORVALENT_NAVIGATE', parent, own, parent, null],
  ])('%s', (_name, data, source, origin, parentWindow, expected) => {
    expect(routeFromMessage(data, { source, origin, parent: parentWindow })).toEqual(expected);
  });

  // Each of these, put under "/client" as it stands, is a URL outside the
  // client's folder (the frame goes blank and hears no routes any more).
  it.each([
    '/%2e%2e/%2e%2e/index.html',
    '/%2e%2e/index.html',
    '/.%2E/.%2e/x',
    '/%2E%2E',
    '/..',
    '/spaces/../../index.html',
    '/spaces/%2e%2e/%2E%2e/embed.js',
    '/..\\x',
    '/\\..\\..\\index.html',
    '/sp\taces/.\n./../x',
  ])('refuses %s, which leaves the client folder', (path) => {
    expect(routeFromMessage({ type: 'KORVALENT_NAVIGATE', path }, { source: parent, origin: own, parent })).toBeNull();
  });

  // The router decodes each segment before it matches it: decoded, these
  // hold what no route can (a backslash, a control character, a dot
  // segment) or do not decode at all. Taken, the first one showed "Something
  // went wrong" until the app was reloaded.
  it.each([
    '/%5c..%5c..%5cx',
    '/%5C..%5C..%5Cindex.html',
    '/spaces/%5cx',
    '/spaces/a%00b',
    '/spaces/%0a',
    '/spaces/%7f',
    '/spaces/%E0%A4%A',
    '/spaces/%',
  ])('refuses %s, which decodes to no route', (path) => {
    expect(routeFromMessage({ type: 'KORVALENT_NAVIGATE', path }, { source: parent, origin: own, parent })).toBeNull();
  });

  it.each([
    ['/spaces/sp1abc', '/spaces/sp1abc'],
    ['/spaces/sp1abc/thread/sha256%3Aff?x=1#reply-2', '/spaces/sp1abc/thread/sha256%3Aff?x=1#reply-2'],
    ['/wiki/A%2FB', '/wiki/A%2FB'],
    ['/search?q=%5c..', '/search?q=%5c..'],
    ['/spaces/', '/spaces/'],
    ['/nowhere', null],
    ['/spaces/sp1abc/extra', null],
    ['/spaces/sp1abc/thread', null],
    ['/%5c..%5c..%5cx', null],
  ])("with the client's routes, takes %s only as one of them", (path, expected) => {
    const routes = ['/', '/spaces', '/spaces/:spaceId', '/spaces/:spaceId/thread/:threadId', '/search', '/wiki/:slug'];
    expect(routeFromMessage({ type: 'KORVALENT_NAVIGATE', path }, { source: parent, origin: own, parent }, routes)).toEqual(
      expected === null ? null : { path: expected, delivery: null },
    );
  });

  it.each([
    ['/spaces/x/../y', '/spaces/y'],
    ['/spaces/%2e%2e/search?q=a/../b#r', '/search?q=a/../b#r'],
    ['/.', '/'],
    ['/spaces/a%2eb', '/spaces/a%2eb'],
  ])('resolves %s to %s, inside the folder', (path, expected) => {
    expect(routeFromMessage({ type: 'KORVALENT_NAVIGATE', path }, { source: parent, origin: own, parent })).toEqual({
      path: expected,
      delivery: null,
    });
  });
});

describe('routerBasename', () => {
  it.each([
    ['/client/index.html', '/client'],
    ['/client/spaces/abc', '/client'],
    ['/client', '/client'],
    ['/clients/forum-client/index.html', '/'],
    ['/spaces', '/'],
  ])('%s', (pathname, expected) => expect(routerBasename(pathname)).toBe(expected));
});

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

describe('NavListener', () => {
  afterEach(cleanup);
  it('follows each delivery of the parent and ignores the rest', () => {
    // jsdom's top window is its own parent: the listener takes nothing there.
    render(
      <MemoryRouter initialEntries={['/spaces']}>
        <NavListener />
        <Where />
      </MemoryRouter>,
    );
    act(() => {
      window.dispatchEvent(new MessageEvent('message', { data: { type: 'KORVALENT_NAVIGATE', path: '/search' }, origin: own, source: window }));
    });
    expect(screen.getByTestId('where').textContent).toBe('/spaces');
  });

  describe('under a shell page', () => {
    // Another real window stands in for the shell page above the client.
    let shellWindow: Window;
    const ownParent = Object.getOwnPropertyDescriptor(window, 'parent')!;
    beforeEach(() => {
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      shellWindow = frame.contentWindow!;
      Object.defineProperty(window, 'parent', { configurable: true, get: () => shellWindow });
    });
    afterEach(() => {
      Object.defineProperty(window, 'parent', ownParent);
      document.body.replaceChildren();
    });

    const deliver = (path: string, delivery?: number) =>
      act(() => {
        window.dispatchEvent(
          new MessageEvent('message', { data: { type: 'KORVALENT_NAVIGATE', path, delivery }, origin: own, source: shellWindow }),
        );
      });

    function History() {
      const navigate = useNavigate();
      return (
        <>
          <button onClick={() => void navigate(-1)}>Back</button>
          <button onClick={() => void navigate('/spaces/mine')}>Mine</button>
        </>
      );
    }

    it('follows a delivery once, however often it is posted, and Back leaves it at once', () => {
      render(
        <MemoryRouter initialEntries={['/spaces']}>
          <NavListener />
          <Where />
          <History />
        </MemoryRouter>,
      );
      for (let i = 0; i < 6; i += 1) deliver('/search?q=x', 1);
      expect(screen.getByTestId('where').textContent).toBe('/search');
      // The user goes on before the last copies arrive: they do not pull them back.
      fireEvent.click(screen.getByText('Mine'));
      deliver('/search?q=x', 1);
      expect(screen.getByTestId('where').textContent).toBe('/spaces/mine');
      fireEvent.click(screen.getByText('Back'));
      expect(screen.getByTestId('where').textContent).toBe('/search');
      fireEvent.click(screen.getByText('Back'));
      expect(screen.getByTestId('where').textContent).toBe('/spaces');
      // A new delivery of the same path is followed again.
      deliver('/search?q=x', 2);
      expect(screen.getByTestId('where').textContent).toBe('/search');
    });

    it('asks the shell page once for a route posted before it listened, and follows the answer', () => {
      const asked: unknown[] = [];
      const spy = vi.spyOn(shellWindow, 'postMessage').mockImplementation(((message: unknown) => {
        asked.push(message);
      }) as typeof window.postMessage);
      render(
        <MemoryRouter initialEntries={['/spaces']}>
          <NavListener />
          <Where />
        </MemoryRouter>,
      );
      expect(asked).toEqual([{ type: 'KORVALENT_NAVIGATE' }]);
      deliver('/channels/@me/x', 4);
      expect(screen.getByTestId('where').textContent).toBe('/channels/@me/x');
      // Following a route asks for nothing more.
      deliver('/channels/@me/y', 5);
      expect(asked).toHaveLength(1);
      spy.mockRestore();
    });

    it("leaves the app where it was for a route that is none of the client's", () => {
      render(
        <MemoryRouter initialEntries={['/spaces/mine']}>
          <NavListener routes={['/spaces', '/spaces/:spaceId', '/search']} />
          <Where />
        </MemoryRouter>,
      );
      deliver('/%5c..%5c..%5cx', 1);
      deliver('/settings/x', 2);
      expect(screen.getByTestId('where').textContent).toBe('/spaces/mine');
      deliver('/spaces/sp1abc', 3);
      expect(screen.getByTestId('where').textContent).toBe('/spaces/sp1abc');
    });

    it('replaces the entry when an unnumbered route is the page shown', () => {
      render(
        <MemoryRouter initialEntries={['/spaces']}>
          <NavListener />
          <Where />
          <History />
        </MemoryRouter>,
      );
      deliver('/search');
      deliver('/search');
      deliver('/search');
      fireEvent.click(screen.getByText('Back'));
      expect(screen.getByTestId('where').textContent).toBe('/spaces');
    });
  });
});

describe('Redirect', () => {
  afterEach(() => {
    cleanup();
    window.history.replaceState(null, '', '/');
  });

  // A page that decides to redirect on data arriving in the same moment as a
  // route: the route's page is drawn in a transition, the data's at once.
  function Landing() {
    return (
      <Routes>
        <Route path="/" element={<Waiting />} />
        <Route path="*" element={null} />
      </Routes>
    );
  }
  function Waiting() {
    const navigate = useNavigate();
    const [loaded, setLoaded] = useState(false);
    return (
      <>
        <button
          onClick={() => {
            void navigate('/channels/@me/dm1');
            setLoaded(true);
          }}
        >
          Both
        </button>
        <button onClick={() => setLoaded(true)}>Loaded</button>
        {loaded && <Redirect to="/channels/first" />}
      </>
    );
  }

  // The client's router under its shell's folder, alone at the origin's
  // root, and a memory router.
  it.each([
    ['the browser router under "/client/"', '/client/', (page: React.ReactNode) => <ClientRouter>{page}</ClientRouter>],
    ['the browser router at "/"', '/', (page: React.ReactNode) => <ClientRouter>{page}</ClientRouter>],
    ['a memory router', '/', (page: React.ReactNode) => <MemoryRouter initialEntries={['/']}>{page}</MemoryRouter>],
  ])('under %s, yields to a route taken after the page was drawn, and redirects otherwise', (_name, start, router) => {
    window.history.replaceState(null, '', start);
    const { unmount } = render(router(<><Where /><Landing /></>));
    fireEvent.click(screen.getByText('Both'));
    expect(screen.getByTestId('where').textContent).toBe('/channels/@me/dm1');
    unmount();
    window.history.replaceState(null, '', start);
    render(router(<><Where /><Landing /></>));
    fireEvent.click(screen.getByText('Loaded'));
    expect(screen.getByTestId('where').textContent).toBe('/channels/first');
  });
});

describe('requestNavigate', () => {
  afterEach(() => {
    setEmbedded(false);
    vi.restoreAllMocks();
  });

  it('asks the shell page to open the other client on the path, and only when framed', () => {
    const post = vi.spyOn(window.parent, 'postMessage').mockImplementation(() => {});
    expect(requestNavigate('chat', '/channels/@me/sp1x')).toBe(false);
    expect(post).not.toHaveBeenCalled();
    setEmbedded(true);
    expect(requestNavigate('chat', '/channels/@me/sp1x')).toBe(true);
    expect(post).toHaveBeenCalledWith({ type: 'KORVALENT_NAVIGATE', client: 'chat', path: '/channels/@me/sp1x' }, own);
  });
});
