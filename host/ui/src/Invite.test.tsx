// Invite intake and redemption through the page, against the real stand-in
// node: the host's commands come from the fake bridge, the node calls are real.
import { encodeInviteToken } from 'korvalent-frontend/formats';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { App } from './App';
import { ADDRESS, installFakeHost, type Handler } from './testing/fakeHost';
import { createOffer, localSigner, nodeSigner, startNode, type TestNode } from './testing/qnNode';

const sponsor = localSigner();
const nodes: TestNode[] = [];

async function node(network: 'testnet' | 'regtest', args: string[] = []) {
  const n = await startNode(network, args);
  nodes.push(n);
  return n;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete window.__WEBFRAME__;
});
afterAll(async () => {
  await Promise.all(nodes.map((n) => n.stop()));
});

const link = (offerId: string, sponsorKey = sponsor.publicKey) =>
  `korvalent://invite/${encodeInviteToken({ offer_id: offerId, sponsor: sponsorKey, net: 'testnet' })}`;

/** The page with a host whose node is `n`; deep links are handed out one per call. */
function page(n: TestNode, links: string[], overrides: Record<string, Handler> = {}) {
  const host = installFakeHost({
    get_rpc_endpoint: () => n.endpoint,
    get_rpc_auth: () => n.auth,
    take_pending_deeplink: () => links.shift() ?? null,
    ...overrides,
  });
  render(<App />);
  return host;
}

const type = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

function nodeMethods() {
  const methods: string[] = [];
  const realFetch = globalThis.fetch;
  vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
    methods.push(JSON.parse(String(init?.body)).method);
    return realFetch(input, init);
  });
  return methods;
}

describe('the own name and address in the bar', () => {
  it('shows the name typed at onboarding at once, with a note until the identity is sponsored, and copies the address', async () => {
    const unsponsored = await node('testnet', ['--genesis', localSigner().publicKey]);
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    page(unsponsored, [], { check_identity: () => ({ exists: false, address: null }) });
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    type('Display Name', 'Ann Example');
    type(/^Password/, '12345678');
    type('Confirm Password', '12345678');
    fireEvent.click(screen.getByRole('button', { name: 'Create Identity & Join' }));
    const bar = await waitFor(
      () => {
        const found = document.querySelector('.status-bar');
        expect(found?.textContent).toContain('Ann Example');
        return found!;
      },
      { timeout: 10_000 },
    );
    expect(bar.textContent).toContain('Others see your name once your identity is sponsored.');

    fireEvent.click(screen.getByRole('button', { name: `Copy your address ${ADDRESS}` }));
    await screen.findByText('Copied');
    expect(writeText).toHaveBeenCalledWith(ADDRESS);
  });
});

describe('invite intake and redemption', () => {
  let approving: TestNode;
  beforeAll(async () => {
    approving = await node('testnet', ['--genesis', sponsor.publicKey]);
  });

  it('absorbs a deep link during onboarding and redeems it after creation, even with the field cleared', async () => {
    const offer = await createOffer(approving, sponsor);
    const deepLink = link(offer);
    const host = page(approving, [`  ${deepLink} `], {
      check_identity: () => ({ exists: false, address: null }),
      has_saved_window_size: () => false,
    });
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    const field = (await screen.findByLabelText('Invite code (optional)')) as HTMLInputElement;
    expect(field.value).toBe(deepLink);
    expect(host.logs()).toContain('Deep-link invite absorbed');
    type('Invite code (optional)', '');
    type('Display Name', 'Ann');
    type(/^Password/, '12345678');
    type('Confirm Password', '12345678');
    fireEvent.click(screen.getByRole('button', { name: 'Create Identity & Join' }));

    await screen.findByRole('heading', { name: "You're in" }, { timeout: 10_000 });
    const short = `${sponsor.publicKey.slice(0, 8)}…${sponsor.publicKey.slice(-6)}`;
    expect(screen.getByText(short).closest('p')?.textContent).toBe(`Sponsored by ${short}`);
    expect(
      screen.getByText(
        "We've sent your friend a message request, so there's already a conversation waiting for you. Say hi!",
      ),
    ).toBeTruthy();
    expect(document.querySelector('.app-tile')).toBeNull();
    expect(host.callsOf('fit_window_to')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Start exploring' }));
    await waitFor(() => expect(document.querySelectorAll('.app-tile')).toHaveLength(2));
    // The grid is fitted after a redemption as after an unlock.
    await waitFor(() => expect(host.callsOf('fit_window_to')).toHaveLength(1));
    // The name typed at onboarding is the node's name and, the identity being
    // sponsored now, the profile name that everyone else reads.
    await waitFor(
      async () => {
        expect(await approving.call('get_identity_name', {})).toEqual({ identity_name: 'Ann' });
        const profile = (await approving.call('get_user_profile', { user_id: approving.publicKey })) as {
          display_name: unknown;
        };
        expect(profile.display_name).toBe('Ann');
      },
      { timeout: 240_000, interval: 500 },
    );
    await waitFor(() => expect(host.logs()).toContain('Display name: "published"'));
  }, 300_000);

  it('keeps a run going when a newer link arrives; "Try again" redeems the newer one; Continue leaves', async () => {
    const fresh = await node('testnet', ['--genesis', sponsor.publicKey]);
    const methods = nodeMethods();
    const links = [link('00'.repeat(16))];
    const host = page(fresh, links);
    fireEvent.change(await screen.findByLabelText('Password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Unlock & Connect' }));

    await screen.findByRole('heading', { name: "That invite didn't work" }, { timeout: 10_000 });
    expect(screen.getByRole('alert').textContent).toBe(
      "This invite doesn't seem to exist anymore. Ask your friend to send you a new one.",
    );
    expect(screen.getByText('Your new identity is safe — this only affects the invite.')).toBeTruthy();
    const pending = await createOffer(fresh, sponsor, { autoApprove: false });
    const firstRun = methods.length;
    links.push(link(pending));
    await waitFor(() => expect(host.logs().filter((l) => l === 'Deep-link invite absorbed')).toHaveLength(2), {
      timeout: 5_000,
    });
    expect(methods).toHaveLength(firstRun);
    expect(screen.getByRole('heading', { name: "That invite didn't work" })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    await screen.findByRole('heading', { name: 'Almost there' }, { timeout: 10_000 });
    expect(methods.slice(firstRun)).toEqual([
      'get_identity_info',
      'get_sponsorship_offer',
      'get_sponsorship_info',
      'sign_message',
      'claim_sponsorship_offer',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull());
  });

  it('a link opened by a sponsored identity after unlocking says so, with no retry to offer', async () => {
    const regtest = await node('regtest');
    const offer = await createOffer(regtest, nodeSigner(regtest));
    const host = page(regtest, [link(offer, regtest.publicKey)]);
    await waitFor(() => expect(host.logs()).toContain('Deep-link invite absorbed'));
    fireEvent.change(await screen.findByLabelText('Password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Unlock & Connect' }));
    await screen.findByRole('heading', { name: "You're already sponsored" }, { timeout: 10_000 });
    expect(screen.getByText("You're already part of Korvalent on this network — no invite needed.")).toBeTruthy();
    expect(screen.queryByText(/Your new identity is safe/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Try again' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await waitFor(() => expect(document.querySelector('.status-bar')).not.toBeNull());
  });

  it('logs a malformed deep link and changes nothing', async () => {
    const host = page(approving, ['korvalent://open/x', 'korvalent://invite/#'], {
      check_identity: () => ({ exists: false, address: null }),
    });
    await screen.findByRole('heading', { name: 'Welcome to Korvalent' });
    await waitFor(() => expect(host.callsOf('take_pending_deeplink').length).toBeGreaterThanOrEqual(2), {
      timeout: 5_000,
    });
    expect(host.logs()).toContain(
      'Ignoring malformed deep-link invite: "Error: Invalid invite code: not valid base64url"',
    );
    expect(screen.queryByLabelText('Invite code (optional)')).toBeNull();
  });
});
