// @vitest-environment jsdom
import { MemoryRouter } from 'react-router-dom';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true, authReady: true }) }));

const { ProfileButton, ProfilePage, anchoredCardPosition, profileCardPosition } = await import('./Profile');
const { clearAllProfileCaches } = await import('../hooks/useUserProfile');
const { getAvatarColor } = await import('../profile/profile');
const { CLIENT_PROFILES, profileWrapper } = await import('../testing/clientProfiles');
const { initWasmForNode } = await import('../testing/wasm-node');

const OWN = '11'.repeat(32);
const OTHER = '22'.repeat(32);
const signer = { sign: async () => new Uint8Array(64) };

beforeEach(() => {
  clearAllProfileCaches();
  rpc.call.mockReset();
  URL.createObjectURL = () => 'blob:preview';
  URL.revokeObjectURL = () => {};
});
afterEach(cleanup);

function profiles(map: Record<string, unknown>) {
  rpc.call.mockImplementation(async (method: string, params: { user_id: string }) => {
    if (method === 'get_user_profile') return map[params.user_id] ?? null;
    if (method === 'get_achievements') return { user_id: params.user_id, achievements: [] };
    throw new Error(`unexpected ${method}`);
  });
}

describe('the profile page', () => {
  it("another member's damaged colour and unsafe website are not used", async () => {
    profiles({ [OTHER]: { display_name: 'Other', banner_color: 'url(x)', website: 'javascript:alert(1)', bio: 'hi', updated_at: 1 } });
    render(<MemoryRouter><ProfilePage routeKey={OTHER} ownKey={OWN} signer={signer} /></MemoryRouter>, { wrapper: profileWrapper('feed') });
    await screen.findByText('Other');
    // The avatar colour of the key stands in for the damaged one.
    const probe = document.createElement('div');
    probe.style.background = getAvatarColor(OTHER);
    expect(screen.getByTestId('profile-banner').style.background).toBe(probe.style.background);
    expect(screen.getByText('No links added.')).toBeTruthy();
    expect(document.querySelector('a[href^="javascript"]')).toBeNull();
    expect(screen.getByText('View Posts').getAttribute('href')).toBe(`/?author=${OTHER}`);
  });

  it.each(['feed', 'forum'] as const)('the %s shows a member by the vx1 address the host shows', async (client) => {
    const wasm = await initWasmForNode();
    const address = wasm.encode_address(Uint8Array.from({ length: 32 }, () => 0x22));
    profiles({ [OTHER]: { display_name: 'Other', updated_at: 1 } });
    render(<MemoryRouter><ProfilePage routeKey={OTHER} ownKey={OWN} signer={signer} /></MemoryRouter>, { wrapper: profileWrapper(client) });
    await screen.findByText('Other');
    const shown = screen.getByTitle(address);
    expect(shown.textContent).toBe(`${address.slice(0, 12)}...${address.slice(-8)}`);
    expect(screen.queryByTitle(OTHER)).toBeNull();
  });

  it('a forum route that is neither a key nor an address shows the own profile; the edit form checks the image', async () => {
    profiles({ [OWN]: { display_name: 'Me', updated_at: 1 } });
    render(<MemoryRouter><ProfilePage routeKey="not-a-key" ownKey={OWN} signer={signer} /></MemoryRouter>, { wrapper: profileWrapper('forum') });
    await screen.findByText('Me');
    fireEvent.click(screen.getByText('Edit Profile'));
    const input = document.querySelector('input[type="file"]') as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(['x'], 'a.txt', { type: 'text/plain' })] } });
    expect(screen.getByRole('alert').textContent).toBe('Please select an image file');
    const big = new File([new Uint8Array(1_572_864)], 'a.png', { type: 'image/png' });
    fireEvent.change(input, { target: { files: [big] } });
    expect(screen.getByRole('alert').textContent).toBe('Image must be under 1 MB (yours is 1.5 MB)');
  });

  it('the feed refuses a save while unsponsored before anything is mined or sent', async () => {
    profiles({ [OWN]: { display_name: 'Me', updated_at: 1 } });
    render(<MemoryRouter><ProfilePage ownKey={OWN} signer={signer} isSponsored={false} /></MemoryRouter>, { wrapper: profileWrapper('feed') });
    fireEvent.click(await screen.findByText('Edit Profile'));
    const before = rpc.call.mock.calls.length;
    fireEvent.click(screen.getByText('Save Profile'));
    expect((await screen.findByRole('alert')).textContent).toBe(CLIENT_PROFILES.feed.sponsorGate.saveProfile);
    expect(rpc.call.mock.calls.length).toBe(before);
  });

  it('without any key: the invitation to create an identity', () => {
    render(<MemoryRouter><ProfilePage ownKey={null} signer={null} /></MemoryRouter>, { wrapper: profileWrapper('forum') });
    expect(screen.getByText('Create an identity to set up your profile.')).toBeTruthy();
  });
});

describe('card positions', () => {
  it.each([
    [{ x: 100, y: 100 }, { left: 100, top: 108 }],
    [{ x: 900, y: 100 }, { left: 1024 - 280 - 16, top: 108 }],
    [{ x: 100, y: 700 }, { left: 100, top: 700 - 208 }],
  ])('feed card at %j', (anchor, expected) => {
    expect(profileCardPosition(anchor, { width: 1024, height: 768 })).toEqual(expected);
  });

  it('the chat card goes left near the right edge and stays inside vertically', () => {
    const card = { width: 300, height: 200 };
    const viewport = { width: 1024, height: 768 };
    expect(anchoredCardPosition({ left: 100, right: 140, top: 300, height: 40 }, card, viewport)).toEqual({ left: 148, top: 220 });
    expect(anchoredCardPosition({ left: 800, right: 840, top: 0, height: 20 }, card, viewport)).toEqual({ left: 492, top: 16 });
  });
});

describe('in-app links', () => {
  it('stay under the client folder the router serves from (the shell serves clients under /client/)', () => {
    render(
      <MemoryRouter basename="/client" initialEntries={['/client/spaces']}>
        <ProfileButton embedded={false} identity={null} loading={false} />
      </MemoryRouter>,
    );
    expect(screen.getByLabelText('Settings').getAttribute('href')).toBe('/client/settings');
    expect(screen.getByLabelText('Create Identity').getAttribute('href')).toBe('/client/identity');
  });
});
