// The follow button's states and menu, and hiding and unhiding a space
// against the real stand-in node.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { KorvalentRpc, ToastProvider } from 'korvalent-frontend';
import { cookieCall, setEmbedded, startQn, type RunningNode } from 'korvalent-frontend/testing';
import { useState, type ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { embedInShell, nodeModeWrapper } from '../testing/nodeMode';
import { FollowButton } from './FollowButton';
import { hiddenSpaceLabel, HiddenSpacesManager } from './HiddenSpacesManager';
import { SpaceContextMenu } from './SpaceContextMenu';
import { render } from '../testing/render';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function Toggle({ muted = false, loading = false, withMute = true }: { muted?: boolean; loading?: boolean; withMute?: boolean }): ReactNode {
  const [following, setFollowing] = useState(false);
  const [isMuted, setMuted] = useState(muted);
  return (
    <>
      <FollowButton
        isFollowing={following}
        isMuted={isMuted}
        loading={loading}
        onToggleFollow={() => setFollowing((f) => !f)}
        onToggleMute={withMute ? () => setMuted((m) => !m) : undefined}
      />
      <p>outside</p>
    </>
  );
}

describe('the follow button', () => {
  it('follows with one click, then opens a menu to mute or unfollow, closed by Escape or a press outside', () => {
    render(<Toggle />);
    const button = screen.getByRole('button', { name: '+ Follow' });
    expect([button.getAttribute('aria-expanded'), button.getAttribute('aria-haspopup')]).toEqual([null, null]);
    fireEvent.click(button);
    const following = screen.getByRole('button', { name: 'Following' });
    expect(following.textContent).toBe('Following ▼');
    expect([following.getAttribute('aria-expanded'), following.getAttribute('aria-haspopup')]).toEqual(['false', 'menu']);

    fireEvent.click(following);
    expect(following.textContent).toBe('Following ▲');
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['🔇 Mute', '✕ Unfollow']);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(following);
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(following);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Mute' }));
    expect(screen.queryByRole('menu')).toBeNull();
    expect(following.textContent).toBe('Muted ▼');
    fireEvent.click(following);
    expect(screen.getByRole('menuitem', { name: 'Unmute' })).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Unfollow' }));
    expect(screen.getByRole('button', { name: '+ Follow' })).toBeTruthy();
  });

  it.each([
    ['while loading: disabled with a spinner', { loading: true }, '', true],
    ['without a mute action: only unfollow', { withMute: false }, '+ Follow', false],
  ])('%s', (_, props, label, disabled) => {
    render(<Toggle {...props} />);
    const button = screen.getAllByRole('button')[0]!;
    expect([button.textContent, (button as HTMLButtonElement).disabled]).toEqual([label, disabled]);
    if (disabled) return;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(within(screen.getByRole('menu')).getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['✕ Unfollow']);
  });
});

describe('hiding spaces on the stand-in', () => {
  let qn: RunningNode;
  let rpc: KorvalentRpc;
  let me: string;
  let address: string;
  let garden: string;

  beforeAll(async () => {
    qn = await startQn({ fixture: { spaces: [{ name: 'Gardening' }, { name: 'Cooking' }] } });
    rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
    const info = await cookieCall<{ public_key: string; address: string }>(qn, 'get_identity_info', {});
    me = info.public_key;
    address = info.address;
    const spaces = (await rpc.call('list_spaces', { limit: 100 })).spaces;
    garden = spaces.find((s) => s.name === 'Gardening')!.space_id;
    embedInShell(qn.endpoint, qn.authHeader, address);
  }, 60_000);
  afterAll(async () => {
    setEmbedded(false);
    await qn?.stop();
  });

  const listed = async () => (await rpc.call('list_spaces', { limit: 100 })).spaces.map((s) => s.name);

  function mount(children: ReactNode) {
    const Wrapper = nodeModeWrapper(() => rpc, me, address);
    return render(
      <Wrapper>
        <ToastProvider>{children}</ToastProvider>
      </Wrapper>,
    );
  }

  it('hides from the menu with a notice, lists the hidden space by name, and unhides it', async () => {
    const closed = vi.fn();
    const hidden = vi.fn();
    mount(<SpaceContextMenu spaceId={garden} spaceName="Gardening" position={{ x: 10, y: 10 }} onClose={closed} onHidden={hidden} />);
    expect(screen.getByText('Unhide anytime in Settings')).toBeTruthy();
    fireEvent.click(screen.getByRole('menuitem', { name: '🚫 Hide “Gardening”' }));
    expect(closed).toHaveBeenCalled();
    expect(await screen.findByText('Hidden “Gardening”')).toBeTruthy();
    expect(hidden).toHaveBeenCalledWith(garden);
    expect(await listed()).not.toContain('Gardening');
    cleanup();

    mount(<HiddenSpacesManager />);
    const row = (await screen.findByText('Gardening')).closest('li')!;
    fireEvent.click(within(row).getByRole('button', { name: 'Unhide' }));
    expect(await screen.findByText('No hidden spaces.')).toBeTruthy();
    expect(screen.getByText('Right-click a space in Discover to hide it.')).toBeTruthy();
    expect(await listed()).toContain('Gardening');
  }, 30_000);

  it('closes the menu on Escape or a click elsewhere, and names a failed hide', async () => {
    const closed = vi.fn();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    mount(<SpaceContextMenu spaceId={'sp1' + 'q'.repeat(39) + 'pzry9x'} position={{ x: 0, y: 0 }} onClose={closed} />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(closed).toHaveBeenCalledTimes(1);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(document.body);
    expect(closed).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByRole('menuitem'));
    expect(screen.getByRole('menuitem').textContent).toBe('🚫 Hide “sp1qqqqqqqqq…”');
    expect(await screen.findByText(/^Couldn't hide “sp1qqqqqqqqq…”: /)).toBeTruthy();
    expect(errors.mock.calls[0]?.[0]).toBe('[HideSpace] hide_space failed:');
    errors.mockRestore();
  }, 30_000);

  it('names a hidden space without a name by the ends of its id', () => {
    const id = 'sp1' + 'a'.repeat(30) + 'tail42';
    expect(hiddenSpaceLabel({ spaceId: id, name: null })).toBe('sp1aaaaaaaaa…tail42');
    expect(hiddenSpaceLabel({ spaceId: id, name: 'Gardening' })).toBe('Gardening');
  });
});
