// The server rail and its space browser against the real stand-in, as the
// node identity: the browser lists the named spaces busiest first with what
// the identity follows, joins and leaves one, and names a refused invite;
// the rail's menu leaves or hides a server. The node's own lists decide.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { sameSpaceId, useSignerIdentity } from 'korvalent-frontend';
import { cookieCall } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { describe, expect, it, vi } from 'vitest';

import type { Server } from '../lib/servers';
import { chatWrapper } from '../testing/nodeMode';
import { standIn } from '../testing/standIn';
import { ServerList } from './ServerList';
import { render } from '../testing/render';

const ids: Record<string, string> = {};
const node = standIn({
  fixture: {
    spaces: [{ name: 'Lobby' }, { name: 'Busy' }, { name: 'Quiet' }],
    posts: [
      { ref: 'b1', space: 'Busy', author: 'node', title: 'one', body: '', created_at: 1700000000 },
      { ref: 'b2', space: 'Busy', author: 'node', title: 'two', body: '', created_at: 1700000001 },
      { ref: 'l1', space: 'Lobby', author: 'node', title: 'general', body: '', created_at: 1700000002 },
    ],
    follows: [
      { user: 'node', space: 'Lobby' },
      { user: 'node', space: 'Quiet' },
    ],
  },
  ready: async ({ rpc }) => {
    for (const s of (await rpc.call('list_spaces', { limit: 100 })).spaces) if (s.name) ids[s.name] = s.space_id;
  },
});

const followed = async () => (await node.rpc.call('list_followed_spaces', { user: node.publicKey })).spaces.map((s) => s.space_id);
const follows = async (name: string) => (await followed()).some((id) => sameSpaceId(id, ids[name]!));
const hidden = async () =>
  (await cookieCall<{ spaces: { space_id: string }[] }>(node.qn, 'list_hidden_spaces', { user: node.publicKey })).spaces.map((s) => s.space_id);

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** Shown once the page acts as the node identity: the rail's actions wait for it. */
function IdentityKnown(): ReactNode {
  return useSignerIdentity().identity ? <span data-testid="identity" /> : null;
}

function rail(names: string[], active: string | null, changed: () => void) {
  const servers: Server[] = names.map((name) => ({ id: ids[name]!, name, unreadCount: 0, hasNotification: false, isPrivate: false }));
  const Wrapper = chatWrapper(() => node.rpc);
  render(
    <Wrapper>
      <MemoryRouter initialEntries={[active ? `/channels/${ids[active]}` : '/channels/@me']}>
        <ServerList servers={servers} activeServerId={active ? ids[active]! : null} onServersChanged={changed} />
        <Where />
        <IdentityKnown />
      </MemoryRouter>
    </Wrapper>,
  );
}

const rowOf = (name: string) => screen.getByText(name, { selector: '.chat-browser-row *' }).closest('.chat-browser-row') as HTMLElement;

describe('the space browser', () => {
  it('lists the named spaces busiest first with what the identity follows, and joins and leaves one on the node', async () => {
    const changed = vi.fn();
    rail([], null, changed);
    fireEvent.click(screen.getByRole('button', { name: 'Join a space' }));
    const dialog = await screen.findByRole('dialog');
    await waitFor(() => expect(within(dialog).queryByText('Loading spaces…')).toBeNull(), { timeout: 20_000 });
    const rows = () => [...dialog.querySelectorAll('.chat-browser-row')].map((r) => [r.querySelector('.kv-grow')!.firstChild!.textContent, r.querySelector('button.kv-button')!.textContent]);
    await waitFor(() => expect(rows()).toEqual([['Busy', 'Join'], ['Lobby', 'Leave'], ['Quiet', 'Leave']]), { timeout: 20_000 });

    // Each click's outcome is the node's list, and the row follows it.
    for (const [press, after, held] of [['Join', 'Leave', true], ['Leave', 'Join', false]] as const) {
      fireEvent.click(within(rowOf('Busy')).getByRole('button', { name: press }));
      await waitFor(() => expect(within(rowOf('Busy')).getByRole('button', { name: after })).toBeTruthy(), { timeout: 20_000 });
      expect(await follows('Busy')).toBe(held);
    }
    expect(changed).toHaveBeenCalledTimes(2);

    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Invite code' }), { target: { value: 'korvinv1:not-a-code' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Join private channel' }));
    // The node's own refusal is the notice.
    expect(await screen.findByText(/^RPC Error -\d+: Invalid params: /, {}, { timeout: 20_000 })).toBeTruthy();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByTestId('where').textContent).toBe('/channels/@me');
    expect(changed).toHaveBeenCalledTimes(2);
  }, 60_000);
});

describe('the rail\u2019s menu', () => {
  it('hides a server everywhere, and leaving the open one goes home', async () => {
    const changed = vi.fn();
    rail(['Lobby', 'Quiet'], 'Lobby', changed);
    await screen.findByTestId('identity', {}, { timeout: 20_000 });
    fireEvent.contextMenu(screen.getByRole('link', { name: 'Quiet' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '🚫 Hide “Quiet”' }));
    await waitFor(() => expect(changed).toHaveBeenCalledTimes(1), { timeout: 20_000 });
    expect((await hidden()).some((id) => sameSpaceId(id, ids.Quiet!))).toBe(true);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTestId('where').textContent).toBe(`/channels/${ids.Lobby}`);

    fireEvent.contextMenu(screen.getByRole('link', { name: 'Lobby' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '👋 Leave “Lobby”' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/channels/@me'), { timeout: 20_000 });
    expect(changed).toHaveBeenCalledTimes(2);
    expect(await follows('Lobby')).toBe(false);
  }, 60_000);
});
