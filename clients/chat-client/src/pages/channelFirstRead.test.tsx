// A channel opened for the first time against the real stand-in: until its
// messages have been read, the composer stays closed, so nothing is written
// into a channel whose history has not shown yet.
import { screen, waitFor } from '@testing-library/react';
import { initWasmForNode } from 'korvalent-frontend/testing';
import { MemoryRouter } from 'react-router-dom';
import { beforeAll, describe, expect, it, vi } from 'vitest';

import { ChatRoutes } from '../App';
import { chatWrapper, embedInShell } from '../testing/nodeMode';
import { render } from '../testing/render';
import { GENERAL_POST, standIn } from '../testing/standIn';

let lobby: string;
let general: string;

const node = standIn({
  socket: true,
  embed: false,
  fixture: {
    identity_name: 'Ada',
    spaces: [{ name: 'Lobby' }],
    posts: [GENERAL_POST],
    follows: [{ user: 'node', space: 'Lobby' }],
  },
  ready: async ({ rpc }) => {
    await initWasmForNode();
    lobby = (await rpc.call('list_spaces', { limit: 100 })).spaces.find((s) => s.name === 'Lobby')!.space_id;
    general = (await rpc.call('list_space_content', { space_id: lobby, limit: 10 })).items[0]!.content_id;
  },
});

describe('a channel read for the first time', () => {
  beforeAll(() => embedInShell(node.qn.endpoint, node.qn.authHeader, node.address));

  it('keeps the composer disabled until its message list has been read', async () => {
    const send = node.rpc.call.bind(node.rpc);
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const calls = vi.spyOn(node.rpc, 'call').mockImplementation((async (method: string, params: unknown) => {
      if (method === 'get_replies') await held;
      return send(method as never, params as never);
    }) as typeof node.rpc.call);
    const Wrapper = chatWrapper(() => node.rpc);
    render(
      <Wrapper>
        <MemoryRouter initialEntries={[`/channels/${lobby}/${general}`]}>
          <ChatRoutes />
        </MemoryRouter>
      </Wrapper>,
    );
    const composer = await screen.findByRole<HTMLTextAreaElement>('textbox', { name: 'Message #general' }, { timeout: 30_000 });
    await waitFor(() => expect(calls).toHaveBeenCalledWith('get_replies', expect.anything()), { timeout: 30_000 });
    expect(composer.disabled).toBe(true);
    release();
    await waitFor(() => expect(composer.disabled).toBe(false), { timeout: 30_000 });
  }, 60_000);
});
