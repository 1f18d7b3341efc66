// A channel created in a private server carries its name sealed with the
// server's key, and the list opens it again; where the page cannot seal,
// nothing is posted.
import { fireEvent, screen, waitFor } from '@testing-library/react';
import { useSignerIdentity, usePrivateContent } from 'korvalent-frontend';
import { cookieCall, initWasmForNode } from 'korvalent-frontend/testing';
import { describe, expect, it, vi } from 'vitest';

import { useChannels } from '../hooks/useChannels';
import { CANNOT_SEAL } from '../hooks/useCreateChannel';
import { chatWrapper } from '../testing/nodeMode';
import { standIn } from '../testing/standIn';
import { CreateChannelModal } from './CreateChannelModal';
import { render, renderHook } from '../testing/render';

let club: string;
const node = standIn({
  fixture: { private_spaces: [{ name: 'Club', creator: 'node', key: 'c1'.repeat(32) }] },
  ready: async ({ qn, publicKey }) => {
    await initWasmForNode();
    const spaces = await cookieCall<{ spaces: { space_id_bech32: string }[] }>(qn, 'get_my_private_spaces', { user: publicKey });
    club = spaces.spaces[0]!.space_id_bech32;
  },
});

function Dialog({ sealed, onCreated }: { sealed: boolean; onCreated(id: string): void }) {
  const { encryptForSpace } = usePrivateContent();
  // The node's identity arrives a moment after mounting, as in the page.
  if (!useSignerIdentity().identity) return <p>Loading identity</p>;
  return (
    <CreateChannelModal
      isOpen
      onClose={() => {}}
      serverId={club}
      isPrivate
      seal={sealed ? (name) => encryptForSpace(club, name) : null}
      onCreated={onCreated}
    />
  );
}

async function submit(name: string): Promise<void> {
  fireEvent.change(await screen.findByRole('textbox', { name: 'Channel name' }), { target: { value: name } });
  fireEvent.click(screen.getByRole('button', { name: 'Create' }));
}

describe('a channel in a private server', () => {
  it('is posted with its name sealed, and listed under its name again', async () => {
    const created = vi.fn();
    const Wrapper = chatWrapper(() => node.rpc);
    render(
      <Wrapper>
        <Dialog sealed onCreated={created} />
      </Wrapper>,
    );
    await submit('Secret plans');
    await waitFor(() => expect(created).toHaveBeenCalled(), { timeout: 60_000 });
    const items = (await node.rpc.call('list_space_content', { space_id: club, limit: 10 })).items;
    expect(items).toHaveLength(1);
    expect(items[0]!.title).toMatch(/^\[PRIVATE:v1:/);
    expect(JSON.stringify(items[0])).not.toContain('Secret');

    const { result } = renderHook(
      () => {
        const { decryptForSpace } = usePrivateContent();
        return useChannels(club, { decrypt: (s) => decryptForSpace(club, s) });
      },
      { wrapper: chatWrapper(() => node.rpc) },
    );
    await waitFor(() => expect(result.current.channels.map((c) => c.name)).toEqual(['Secret plans']), { timeout: 20_000 });
  }, 120_000);

  it('is refused, with nothing posted, where the page cannot seal the name', async () => {
    const calls = vi.spyOn(node.rpc, 'call');
    const Wrapper = chatWrapper(() => node.rpc);
    render(
      <Wrapper>
        <Dialog sealed={false} onCreated={() => {}} />
      </Wrapper>,
    );
    await submit('In the clear');
    expect(await screen.findByText(CANNOT_SEAL)).toBeTruthy();
    expect(calls.mock.calls.some(([m]) => m === 'submit_post')).toBe(false);
    calls.mockRestore();
  });
});
