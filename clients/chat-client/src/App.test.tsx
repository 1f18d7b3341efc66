// The route table in node mode against the real stand-in, and alone in a
// browser without an identity.
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { KorvalentRpc } from 'korvalent-frontend';
import { cookieCall, initWasmForNode } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { beforeAll, describe, expect, it } from 'vitest';

import { ChatRoutes } from './App';
import { NAME_NEEDS_NODE_TEXT } from './pages/SettingsPage';
import { chatWrapper, embedInShell, standAlone } from './testing/nodeMode';
import { GENERAL_POST, standIn } from './testing/standIn';
import { render } from './testing/render';

let lobby: string;
let general: string;

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}
const where = () => screen.getByTestId('where').textContent;

function show(path: string, client: KorvalentRpc | null = node.rpc): void {
  const Wrapper = chatWrapper(() => client);
  render(
    <Wrapper>
      <MemoryRouter initialEntries={[path]}>
        <ChatRoutes />
        <Where />
      </MemoryRouter>
    </Wrapper>,
  );
}

const node = standIn({
  socket: true,
  embed: false,
  fixture: {
    identity_name: 'Ada',
    spaces: [{ name: 'Lobby' }, { name: 'Quiet' }],
    posts: [GENERAL_POST],
    follows: [{ user: 'node', space: 'Lobby' }],
  },
  ready: async ({ rpc }) => {
    await initWasmForNode();
    lobby = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === 'Lobby')!.space_id;
    general = (await rpc.call('list_space_content', { space_id: lobby, limit: 10 })).items[0]!.content_id;
  },
});

describe('in node mode', () => {
  beforeAll(() => embedInShell(node.qn.endpoint, node.qn.authHeader, node.address));

  it('opens the first server and its first channel from the landing path', async () => {
    show('/');
    await waitFor(() => expect(where()).toBe(`/channels/${lobby}/${general}`), { timeout: 30_000 });
    expect(await screen.findByRole('heading', { name: 'general', level: 1 })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Lobby' }).getAttribute('aria-current')).toBe('page');
  });

  it('keeps the direct-message home when it is asked for by its path', async () => {
    show('/channels/@me');
    await waitFor(() => expect(screen.getByRole('link', { name: 'Lobby' })).toBeTruthy(), { timeout: 30_000 });
    expect(where()).toBe('/channels/@me');
    expect(screen.getAllByRole('heading', { name: 'Direct Messages' })).toHaveLength(2);
  });

  it('replaces a path no route names by the landing path', async () => {
    show('/no/such/page');
    await waitFor(() => expect(where()).toBe(`/channels/${lobby}/${general}`), { timeout: 30_000 });
  });

  it('edits the node identity\u2019s display name in the settings: what the node keeps, and a name it refuses', async () => {
    show('/settings');
    const field = await screen.findByRole('textbox', { name: 'Display name' });
    await waitFor(() => expect((field as HTMLInputElement).value).toBe('Ada'), { timeout: 20_000 });
    const save = screen.getByRole('button', { name: 'Save' });

    // The node keeps a name trimmed, and refuses one over its limit (the field's own limit aside).
    const cases: Array<[string, string, string]> = [
      ['  Grace  ', 'Display name saved', 'Grace'],
      ['x'.repeat(65), 'Failed to save', 'Grace'],
      ['Ada', 'Display name saved', 'Ada'],
    ];
    for (const [typed, note, kept] of cases) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.click(save);
      expect(await screen.findByText(note, {}, { timeout: 20_000 })).toBeTruthy();
      expect([typed, (await cookieCall<{ identity_name: string | null }>(node.qn, 'get_identity_name', {})).identity_name]).toEqual([typed, kept]);
      await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false));
    }
  });
});

describe('alone in a browser', () => {
  beforeAll(() => standAlone());

  it('sends every protected path without an identity to the identity page', async () => {
    show('/channels/@me', null);
    await waitFor(() => expect(where()).toBe('/identity'), { timeout: 20_000 });
  });

  it('says why the display name cannot be set here instead of offering a field that would fail', async () => {
    localStorage.setItem('korvalent-identity', JSON.stringify({ publicKey: 'a'.repeat(64), address: 'vx1test', seed: 'b'.repeat(64), createdAt: 1 }));
    show('/settings');
    expect(await screen.findByText(NAME_NEEDS_NODE_TEXT, {}, { timeout: 20_000 })).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Display name' })).toBeNull();
    // The blocklist's section is named once, with the page's hint under it.
    expect(screen.getAllByRole('heading', { name: 'Blocked Content' })).toHaveLength(1);
    expect(screen.getByText("Manage users, messages, and channels you've blocked")).toBeTruthy();
  });
});
