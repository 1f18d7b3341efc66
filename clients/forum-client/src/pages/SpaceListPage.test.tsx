import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import {
  ActionType,
  KorvalentRpc,
  computePow,
  createChallenge,
  getConfig,
  getDifficulty,
  getNodeQueryClient,
  invalidateSpaceLists,
  postContent,
  readHexBytes,
  resetBlocklistStores,
  sendPost,
  signThroughNode,
  solutionToRpcParams,
  utf8Bytes,
  type NodeIdentityContextValue,
} from 'korvalent-frontend';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { connect as ready, double, resetReads, scripted, startQn, TestNodeIdentityProvider, TestRpcProvider, TestSponsorshipProvider, type RunningNode } from 'korvalent-frontend/testing';
import { SpaceTree } from '../components/SpaceTree';
import { NOT_SPONSORED_TEXT } from './SpaceListCreateForm';
import { SpaceListPage } from './SpaceListPage';
import { render } from '../testing/render';
import { forumProfile } from '../profile';

let nodeIdentity: NodeIdentityContextValue;
let sponsored: boolean | undefined = true;

const NO_IDENTITY: NodeIdentityContextValue = {
  identity: null,
  isLoading: false,
  error: null,
  sign: async () => null,
  refetch: () => {},
};

function Where(): ReactNode {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

/** The page with the sidebar's tree beside it, as the layout shows them. */
function renderPage(): ReturnType<typeof render> {
  return render(
    <TestRpcProvider value={double.context}>
      <TestNodeIdentityProvider value={nodeIdentity}>
        <TestSponsorshipProvider value={{ isSponsored: sponsored }}>
        <MemoryRouter initialEntries={['/spaces']}>
          <Routes>
            <Route
              path="/spaces"
              element={
                <>
                  <aside data-testid="sidebar">
                    <SpaceTree />
                  </aside>
                  <main data-testid="main">
                    <SpaceListPage />
                  </main>
                </>
              }
            />
            <Route path="*" element={<Where />} />
          </Routes>
        </MemoryRouter>
        </TestSponsorshipProvider>
      </TestNodeIdentityProvider>
    </TestRpcProvider>,
  );
}

const main = () => within(screen.getByTestId('main'));
const sidebar = () => within(screen.getByTestId('sidebar'));
const social = (space_id: string, name: string, post_count = 0, children?: unknown[]) => ({
  space_id,
  name,
  post_count,
  last_activity: null,
  class: 'social',
  children,
});
const HEX = (digit: string) => digit.repeat(64);

beforeEach(() => {
  resetReads();
  nodeIdentity = NO_IDENTITY;
  sponsored = true;
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  resetBlocklistStores();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('the list states', () => {
  it('shows loading, then the node error with its action, a retry and, for auth errors, the identity link', async () => {
    let fail = new Error('RPC Error -32001: Authentication required');
    let waiting: (() => void)[] = [];
    const release = () => {
      waiting.forEach((reject) => reject());
      waiting = [];
    };
    const { rpc, calls } = scripted({
      list_spaces: () => new Promise((_, reject) => waiting.push(() => reject(fail))),
    });
    ready(rpc);
    renderPage();
    expect(main().getByText('Loading spaces...')).toBeTruthy();
    // The sidebar and the page share one read.
    await waitFor(() => expect(calls.filter(([m]) => m === 'list_spaces').length).toBe(1));
    act(() => release());
    await waitFor(() => expect(main().getByText('Unable to Load Spaces')).toBeTruthy());
    expect(main().getByText('Authentication required')).toBeTruthy();
    expect(main().getByText('Please create or import an identity to continue')).toBeTruthy();
    expect(main().getByRole('link', { name: 'Set Up Identity' }).getAttribute('href')).toBe('/identity');
    // The sidebar gives the same message with its own retry.
    await waitFor(() => expect(sidebar().getByText('Authentication required')).toBeTruthy());

    fail = new Error('HTTP 502: Bad Gateway');
    const before = calls.length;
    fireEvent.click(main().getByRole('button', { name: 'Try Again' }));
    await waitFor(() => expect(calls.length).toBe(before + 1));
    act(() => release());
    await waitFor(() => expect(main().getByText('Unable to reach node')).toBeTruthy());
    expect(main().queryByRole('link', { name: 'Set Up Identity' })).toBeNull();

    fireEvent.click(sidebar().getByRole('button', { name: 'Retry' }));
    expect(sidebar().getByRole('button', { name: 'Retrying...' })).toBeTruthy();
    act(() => release());
    await waitFor(() => expect(sidebar().getByRole('button', { name: 'Retry' })).toBeTruthy());
  });

  it.each([
    ['with', true, ' Create a space to get started!'],
    ['without', false, ' Create an identity to get started!'],
  ])('shows "No Spaces Yet" %s an identity', async (_, withIdentity, tail) => {
    ready(scripted({ list_spaces: () => ({ spaces: [], total: 0 }) }).rpc);
    if (withIdentity) nodeIdentity = { ...NO_IDENTITY, identity: { publicKey: HEX('a'), address: 'vx1a' } };
    renderPage();
    await waitFor(() => expect(main().getByText('No Spaces Yet')).toBeTruthy());
    expect(main().getByText(`This node hasn't discovered any spaces yet.${tail}`)).toBeTruthy();
    expect(sidebar().getByText('No spaces yet')).toBeTruthy();
    const start = main().queryByRole('heading', { name: 'Getting Started' });
    expect(start !== null).toBe(!withIdentity);
    if (start) {
      expect(main().getByText('Post new threads using proof-of-work')).toBeTruthy();
      expect(main().getByRole('link', { name: 'Create Your Identity' }).getAttribute('href')).toBe('/identity');
      expect(main().queryByRole('button', { name: '+ Create Space' })).toBeNull();
    }
  });
});

describe('lineage and the blocklist', () => {
  const lineageNode = () => {
    const child = (space_id: string, name: string, community_id: string | null, children: unknown[] = []) => ({
      space_id,
      name,
      community_id,
      formed_at: community_id ? Math.floor(Date.now() / 1000) - 7200 : null,
      founding_member_count: community_id ? 4 : null,
      children,
    });
    return scripted({
      list_spaces: () => ({
        spaces: [social('sp1alpha', 'Alpha', 3), social('sp1beta', 'Beta', 5), social('sp1gamma', 'Gamma', 1)],
        total: 3,
      }),
      get_space_tree: () => ({
        roots: [
          // A child naming its own ancestor (bad data) must not be drawn again.
          child('sp1alpha', 'Alpha', null, [
            child('sp1ca', 'Alpha/community-a', HEX('a'), [child('sp1alpha', 'Alpha', null)]),
          ]),
          child('sp1beta', 'Beta', null, [child('sp1cb', 'Beta/community-b', HEX('b'))]),
          child('sp1gamma', 'Gamma', null),
        ],
      }),
    });
  };

  it('opens on the tree once, draws a cycle once, and hides a blocked space everywhere but the sidebar', async () => {
    localStorage.setItem(
      'korvalent-blocklist',
      JSON.stringify({ spaces: [{ id: 'sp1beta', type: 'space', blockedAt: 1 }], users: [], posts: [], replies: [] }),
    );
    ready(lineageNode().rpc);
    renderPage();
    const tree = await waitFor(() => main().getByRole('navigation', { name: 'Space lineage' }));
    expect(main().getByRole('tab', { name: 'Lineage tree' }).getAttribute('aria-selected')).toBe('true');
    const t = within(tree);
    expect(t.getAllByText('Alpha')).toHaveLength(1);
    expect(t.getByText('Alpha/community-a')).toBeTruthy();
    expect(t.getByRole('link', { name: 'Alpha/community-a' }).getAttribute('href')).toBe(
      `/spaces/sp1alpha/community/${HEX('a')}`,
    );
    expect(t.getByText('1 offshoot')).toBeTruthy();
    expect(t.getByText('formed 2h ago · 4 founding').getAttribute('title')).toBe('Community that grew out of this space');
    // A plain space gives its posts, with its offshoots when it has them.
    expect(t.getByText('3 posts')).toBeTruthy();
    expect(t.getByText('1 post')).toBeTruthy();
    expect(t.queryByText('Beta')).toBeNull();
    expect(t.queryByText('Beta/community-b')).toBeNull();

    // The rail drops the community whose parent is blocked.
    const rail = within(main().getByRole('region', { name: 'New communities' }));
    expect(rail.getByText('Alpha/community-a')).toBeTruthy();
    expect(rail.getByText('from Alpha')).toBeTruthy();
    expect(rail.getByRole('link', { name: /Alpha\/community-a/ }).getAttribute('href')).toBe(
      `/spaces/sp1alpha/community/${HEX('a')}`,
    );
    expect(rail.getByText('formed 2h ago')).toBeTruthy();
    expect(rail.getByText('4 founding members')).toBeTruthy();
    expect(rail.queryByText('Beta/community-b')).toBeNull();

    fireEvent.click(t.getByRole('button', { name: 'Collapse' }));
    expect(t.queryByText('Alpha/community-a')).toBeNull();
    fireEvent.click(t.getByRole('button', { name: 'Expand' }));
    expect(t.getByText('Alpha/community-a')).toBeTruthy();

    // The user's switch to the grid stands.
    fireEvent.click(main().getByRole('tab', { name: 'All spaces' }));
    const grid = within(main().getByRole('list', { name: 'All spaces' }));
    expect(grid.getAllByRole('link').map((link) => link.getAttribute('href'))).toEqual(['/spaces/sp1alpha', '/spaces/sp1gamma']);
    expect(grid.getByText('1 post')).toBeTruthy();
    expect(main().getByRole('tab', { name: 'All spaces' }).getAttribute('aria-selected')).toBe('true');

    // The sidebar keeps every space, blocked or not, in the node's order.
    const side = within(sidebar().getByRole('list', { name: 'Public spaces' }));
    expect(side.getAllByRole('link').map((link) => link.textContent)).toEqual(['Alpha3', 'Beta5', 'Gamma1']);
    expect(side.getByLabelText('5 active posts')).toBeTruthy();
  });

  it('shows a community notice and forgets it on dismissal', async () => {
    const { rpc, calls } = scripted({
      list_spaces: () => ({ spaces: [social('sp1alpha', 'Alpha', 3)], total: 1 }),
      list_notifications: () => ({
        notifications: [
          {
            id: 'n1',
            notification_type: 'community_formed',
            context: { parent_space_id: 'sp1alpha', community_id: HEX('a'), auto_name: 'Rust <b>ffi</b>', founding_member_count: 6 },
          },
        ],
      }),
      mark_notification_read: () => ({}),
    });
    ready(rpc);
    renderPage();
    const headline = await waitFor(() => main().getByText("Your group's conversations earned their own lane"));
    expect(headline.closest('[role=status]')?.getAttribute('aria-live')).toBe('polite');
    const notice = within(headline.closest('[role=status]') as HTMLElement);
    expect(notice.getByRole('link', { name: 'Rust <b>ffi</b>' }).getAttribute('href')).toBe(`/spaces/sp1alpha/community/${HEX('a')}`);
    expect(notice.getByText(/is ready — 6 founding members\. Everyone's still welcome in both/)).toBeTruthy();
    fireEvent.click(notice.getByRole('button', { name: 'Dismiss' }));
    expect(main().queryByText("Your group's conversations earned their own lane")).toBeNull();
    expect(calls).toContainEqual(['mark_notification_read', { notification_id: 'n1' }]);
  });

  it("names a notice's community as the space list does once it was given a name, and one founder in the singular", async () => {
    const notice = (id: string, community: string) => ({
      id,
      notification_type: 'community_formed',
      context: {
        parent_space_id: 'sp1alpha',
        community_id: HEX(community),
        auto_name: `community-${community}`,
        founding_member_count: 1,
      },
    });
    const { rpc } = scripted({
      list_spaces: () => ({ spaces: [social('sp1alpha', 'Alpha', 3)], total: 1 }),
      get_space_tree: () => ({
        roots: [
          {
            space_id: 'sp1alpha',
            name: 'Alpha',
            community_id: null,
            formed_at: null,
            founding_member_count: null,
            children: [
              { space_id: 'sp1ca', name: 'Rustaceans', community_id: HEX('a'), formed_at: 1, founding_member_count: 1 },
            ],
          },
        ],
      }),
      // The second community is not in the tree (yet): its automatic name stands.
      list_notifications: () => ({ notifications: [notice('n1', 'a'), notice('n2', 'b')] }),
    });
    ready(rpc);
    renderPage();
    const headlines = await waitFor(() => main().getAllByText("Your group's conversations earned their own lane"));
    const status = headlines[0]?.closest('[role=status]') as HTMLElement;
    await waitFor(() => expect(within(status).getByRole('link', { name: 'Rustaceans' })).toBeTruthy());
    expect(within(status).queryByText('community-a')).toBeNull();
    // One founder is one founding member, on the notice and on the rail.
    expect(within(status).getAllByText(/is ready — 1 founding member\. Everyone/)).toHaveLength(2);
    expect(within(main().getByRole('region', { name: 'New communities' })).getByText('1 founding member')).toBeTruthy();
    expect(within(status).getByRole('link', { name: 'community-b' }).getAttribute('href')).toBe(
      `/spaces/sp1alpha/community/${HEX('b')}`,
    );
  });
});

describe('against the stand-in node', () => {
  // Regtest: the node's own identity is a genesis key, so it is sponsored.
  let qn: RunningNode;
  // Testnet: the same identity has no sponsor.
  let unsponsoredQn: RunningNode;
  beforeAll(async () => {
    [qn, unsponsoredQn] = await Promise.all([
      startQn({
        fixture: {
          spaces: [{ name: 'General' }, { name: 'Rust' }, { name: 'Cooking' }],
          posts: [{ space: 'General', author: 'node', title: 'Hi', body: 'Hello' }],
        },
      }),
      startQn({ network: 'testnet' }),
    ]);
  }, 90_000);
  afterAll(async () => {
    await Promise.all([qn?.stop(), unsponsoredQn?.stop()]);
  });

  async function connect(node: RunningNode): Promise<KorvalentRpc> {
    const rpc = new KorvalentRpc({ endpoint: node.endpoint, authHeader: node.authHeader });
    const info = await rpc.call('get_identity_info', {});
    ready(rpc);
    nodeIdentity = {
      ...NO_IDENTITY,
      identity: { publicKey: info.public_key!, address: info.address! },
      sign: (message) => signThroughNode(rpc, true, message),
    };
    return rpc;
  }

  const listed = async (rpc: KorvalentRpc) =>
    (await rpc.call('list_spaces', {})).spaces.map((s) => s.name).sort();

  it.each([
    [true, true],
    [false, false],
    [undefined, false],
  ])('sponsorship %s shows "+ Create Space": %s', async (state, shown) => {
    await connect(qn);
    sponsored = state;
    renderPage();
    await waitFor(() => expect(main().getByRole('link', { name: /General/ })).toBeTruthy(), { timeout: 20_000 });
    expect(main().queryByRole('button', { name: '+ Create Space' }) !== null).toBe(shown);
  }, 30_000);

  it('refuses an unsponsored creation with the sponsorship text and keeps the name', async () => {
    // The node refuses the identity before it looks at the work.
    vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 2);
    await connect(unsponsoredQn);
    renderPage();
    fireEvent.click(await waitFor(() => main().getByRole('button', { name: '+ Create Space' }), { timeout: 20_000 }));
    fireEvent.change(main().getByLabelText('Space Name'), { target: { value: 'Knitting' } });
    fireEvent.click(main().getByRole('button', { name: 'Create Space' }));
    await waitFor(() => expect(main().getByRole('alert').textContent).toBe(NOT_SPONSORED_TEXT), { timeout: 30_000 });
    expect((main().getByLabelText('Space Name') as HTMLInputElement).value).toBe('Knitting');
  }, 60_000);

  it('cancels during mining and comes back to a clean form', async () => {
    await connect(qn);
    renderPage();
    fireEvent.click(await waitFor(() => main().getByRole('button', { name: '+ Create Space' }), { timeout: 20_000 }));
    fireEvent.change(main().getByLabelText('Space Name'), { target: { value: 'Slow' } });
    fireEvent.click(main().getByRole('button', { name: 'Create Space' }));
    fireEvent.click(await waitFor(() => main().getByRole('button', { name: 'Cancel Mining' })));
    await waitFor(() => expect(main().getByText('Mining was cancelled.')).toBeTruthy());
    fireEvent.click(main().getByRole('button', { name: 'Try Again' }));
    expect((main().getByLabelText('Space Name') as HTMLInputElement).value).toBe('Slow');
    expect(main().queryByRole('alert')).toBeNull();
    expect((main().getByRole('button', { name: 'Create Space' }) as HTMLButtonElement).disabled).toBe(false);
  }, 60_000);

  it('creates nothing when the page goes away while it mines', async () => {
    vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 2);
    const rpc = await connect(qn);
    const sent = vi.spyOn(rpc, 'call');
    const page = renderPage();
    fireEvent.click(await waitFor(() => main().getByRole('button', { name: '+ Create Space' }), { timeout: 20_000 }));
    fireEvent.change(main().getByLabelText('Space Name'), { target: { value: 'Abandoned' } });
    fireEvent.click(main().getByRole('button', { name: 'Create Space' }));
    const warn = vi.spyOn(console, 'warn');
    page.unmount();
    await waitFor(() => expect(warn.mock.calls.flat().join(' ')).toContain('Mining ended: Mining cancelled'));
    expect(await listed(rpc)).not.toContain('Abandoned');
    expect(sent.mock.calls.filter(([method]) => method === 'create_space')).toEqual([]);
  }, 60_000);

  it('creates a space signed by the node identity and opens it', async () => {
    vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 2);
    const rpc = await connect(qn);
    renderPage();
    fireEvent.click(await waitFor(() => main().getByRole('button', { name: '+ Create Space' }), { timeout: 20_000 }));
    fireEvent.change(main().getByLabelText('Space Name'), { target: { value: 'Knitting Circle' } });
    fireEvent.click(main().getByRole('button', { name: 'Create Space' }));
    const where = await waitFor(() => screen.getByTestId('where'), { timeout: 30_000 });
    const spaces = await rpc.call('list_spaces', {});
    const created = spaces.spaces.find((s) => s.name === 'Knitting Circle');
    expect(where.textContent).toBe(`/spaces/${created?.space_id}`);
  }, 60_000);

  it("keeps the sidebar's order while a post moves another space to the top of the node's list", async () => {
    vi.stubGlobal('__KORVALENT_TEST_POW_DIFFICULTY__', 2);
    const rpc = await connect(qn);
    renderPage();
    const entries = () => sidebar().getAllByRole('link').map((link) => link.querySelector('.spaces-side-name')?.textContent);
    await waitFor(() => expect(entries()).toContain('Cooking'), { timeout: 20_000 });
    const shown = entries();
    const last = shown[shown.length - 1]!;
    const { spaces } = await rpc.call('list_spaces', {});
    const target = spaces.find((space) => space.name === last)!;
    const key = nodeIdentity.identity!.publicKey;
    const title = 'Moves its space up';
    const body = 'A post';
    const challenge = await createChallenge(ActionType.Post, utf8Bytes(postContent(title, body)), readHexBytes(key, 32)!, getDifficulty(ActionType.Post));
    const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
    const signer = { sign: (message: Uint8Array) => signThroughNode(rpc, true, message) };
    await sendPost(rpc, { spaceId: target.space_id, title, body, authorPublicKey: key, signer, proof }, forumProfile.signedActions!);
    // The node's list now has it ahead of spaces it followed (a space made in
    // the same second may share its time and stay ahead of it).
    const at = (list: readonly { name?: string | null }[]) => list.findIndex((space) => space.name === last);
    expect(at((await rpc.call('list_spaces', {})).spaces)).toBeLessThan(at(spaces));

    const count = (name: string) =>
      sidebar()
        .getAllByRole('link')
        .find((link) => link.querySelector('.spaces-side-name')?.textContent === name)
        ?.querySelector('.spaces-side-count')?.textContent;
    const before = count(last);
    // As after one's own post: the lists are read again.
    await act(() => invalidateSpaceLists(getNodeQueryClient()));
    await waitFor(() => expect(count(last)).not.toBe(before), { timeout: 20_000 });
    expect(entries()).toEqual(shown);
  }, 60_000);

  it('hides a space on the node as the node identity; a right-click then Escape sends nothing', async () => {
    const rpc = await connect(qn);
    // What the node lists besides Cooking, whatever earlier tests created.
    const others = (await listed(rpc)).filter((name) => name !== 'Cooking');
    const sent = vi.spyOn(rpc, 'call');
    renderPage();
    const cooking = await waitFor(() => sidebar().getByRole('link', { name: /Cooking/ }), { timeout: 20_000 });
    fireEvent.contextMenu(cooking, { clientX: 40, clientY: 120 });
    const menu = screen.getByRole('menu');
    expect(within(menu).getByRole('menuitem').textContent).toBe('🚫 Hide “Cooking”');
    expect(within(menu).getByText('Hidden everywhere · undo in feed Settings')).toBeTruthy();
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(cooking);
    // Another right-click elsewhere or a click closes it too.
    fireEvent.contextMenu(cooking, { clientX: 40, clientY: 120 });
    fireEvent.contextMenu(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.contextMenu(cooking, { clientX: 40, clientY: 120 });
    fireEvent.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(sent.mock.calls.filter(([method]) => method === 'hide_space')).toEqual([]);

    fireEvent.contextMenu(cooking, { clientX: 40, clientY: 120 });
    fireEvent.click(screen.getByRole('menuitem'));
    await waitFor(() => expect(sidebar().queryByRole('link', { name: /Cooking/ })).toBeNull(), { timeout: 20_000 });
    // The page's grid reads the list again too.
    await waitFor(() => expect(main().queryByRole('link', { name: /Cooking/ })).toBeNull());
    expect(main().getByRole('link', { name: /General/ })).toBeTruthy();
    expect(sent.mock.calls.filter(([method]) => method === 'hide_space')).toEqual([
      ['hide_space', { user: nodeIdentity.identity?.publicKey, space_id: expect.stringMatching(/^sp1/) }],
    ]);
    expect(others).toEqual(expect.arrayContaining(['General', 'Rust']));
    expect(await listed(rpc)).toEqual(others);
  }, 60_000);
});
