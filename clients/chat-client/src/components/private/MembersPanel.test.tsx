// @vitest-environment jsdom
// What the members panel says when a kick does not go through: the node
// answered without success (ask again), the node refused in its own words,
// or the user stopped the mining (nothing to report). The kick itself runs
// against the node in the browser tests; here its outcome is given.
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { render } from '../../testing/render';
import { KICK_RETRY, MembersPanel } from './MembersPanel';

const toast = { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() };
let kick: (request: unknown, actor: unknown, sink: { isCancelled(): boolean }) => Promise<unknown>;

vi.mock('korvalent-frontend', async (original) => ({
  ...(await original<typeof import('korvalent-frontend')>()),
  usePrivateSpaceIdentity: () => ({ actor: { publicKey: 'a'.repeat(64), seed: '1'.repeat(64) } }),
  useSpaceMembers: () => ({ members: [{ member: 'b'.repeat(64), role: 'member' }], loading: false, error: null, refetch: async () => {} }),
  useKickMember: () => ({ kicking: false, error: null, progress: { attempts: 1, elapsedMs: 0 }, kick: (...args: Parameters<typeof kick>) => kick(...args) }),
  useToast: () => toast,
}));

beforeEach(() => vi.clearAllMocks());
afterEach(cleanup);

const kickButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Kick' });

function open() {
  render(<MembersPanel spaceId={'c'.repeat(32)} myRole="admin" keyVersion={1} onClose={() => {}} />);
  fireEvent.click(kickButton());
}

describe('a kick that does not go through', () => {
  it.each([
    ['the node answered without success', { success: false, error: 'Failed to kick member', unconfirmed: true }, KICK_RETRY],
    ['the node refused', { success: false, error: 'Only admins can kick members', unconfirmed: false }, 'Only admins can kick members'],
  ])('says so when %s', async (_case, outcome, said) => {
    kick = async () => outcome;
    open();
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(said));
    expect(toast.success).not.toHaveBeenCalled();
    expect(kickButton().disabled).toBe(false);
  });

  it('reports nothing when the mining is stopped with Cancel', async () => {
    let stopped: () => void = () => {};
    kick = (_request, _actor, sink) =>
      new Promise((resolve) => {
        stopped = () => resolve(sink.isCancelled() ? { success: false, error: 'Mining cancelled', unconfirmed: false } : { success: true });
      });
    open();
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await act(async () => stopped());
    await waitFor(() => expect(kickButton().disabled).toBe(false));
    expect(toast.error).not.toHaveBeenCalled();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
