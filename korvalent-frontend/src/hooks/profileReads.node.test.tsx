// @vitest-environment jsdom
// Profile and display-name reads of whole pages against the real stand-in
// node, counting the node calls: one read per member however many views show
// them, display names at most a batch at a time, and none again while the
// answers are fresh.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { DISPLAY_NAME_BATCH } from '../profile/profile';
import { KorvalentRpc } from '../rpc/rpc';
import { CLIENT_PROFILES } from '../testing/clientProfiles';
import { TestClientProfile, TestRpcProvider } from '../testing/providers';
import { startQn, type RunningNode } from '../testing/qn';
import { clearAllProfileCaches, useDisplayName, useDisplayNames, useUserProfile } from './useUserProfile';

const member = (i: number) => (i + 1).toString(16).padStart(2, '0').repeat(32);
/** Twenty members; the even ones have a name, the odd ones no profile at all. */
const MEMBERS = Array.from({ length: 20 }, (_, i) => member(i));
const nameOf = (i: number) => `Member ${i}`;

let qn: RunningNode;
let rpc: KorvalentRpc;
let asked: string[];
let inFlight: number;
let mostInFlight: number;

beforeAll(async () => {
  qn = await startQn({
    fixture: { profiles: MEMBERS.flatMap((user, i) => (i % 2 === 0 ? [{ user, display_name: nameOf(i), updated_at: 1_700_000_000 }] : [])) },
  });
}, 60_000);
afterAll(() => qn?.stop());

beforeEach(() => {
  clearAllProfileCaches();
  asked = [];
  inFlight = 0;
  mostInFlight = 0;
  // The real transport, counted.
  rpc = new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader });
  const call = rpc.call.bind(rpc);
  rpc.call = (async (method: string, params?: Record<string, unknown>) => {
    asked.push(`${method} ${String(params?.user_id)}`);
    mostInFlight = Math.max(mostInFlight, ++inFlight);
    try {
      return await call(method as never, params as never);
    } finally {
      inFlight -= 1;
    }
  }) as typeof rpc.call;
});
afterEach(cleanup);

const profileCalls = () => asked.filter((a) => a.startsWith('get_user_profile ')).length;

function Connected({ children }: { children?: ReactNode }) {
  return (
    <TestClientProfile profile={CLIENT_PROFILES.feed}>
      <TestRpcProvider value={{ rpc, connected: true, authReady: true }}>{children}</TestRpcProvider>
    </TestClientProfile>
  );
}

function NameRow({ id }: { id: string }) {
  const { displayName } = useDisplayName(id);
  return <li data-testid="row">{displayName}</li>;
}

/** A forum page: the list's batched names, and (unless told) every row asking for its own author again. */
function NamesPage({ ids, rows = true }: { ids: string[]; rows?: boolean }) {
  const names = useDisplayNames(ids);
  // The last batch holds member 18, who has a name.
  const done = ids.every((id) => !names.get(id)?.loading) && names.get(ids[18])?.isResolved;
  return (
    <>
      <p>{done ? 'names done' : 'names loading'}</p>
      {rows && (
        <ul>
          {ids.map((id) => (
            <NameRow key={id} id={id} />
          ))}
        </ul>
      )}
    </>
  );
}

function ProfileRow({ id }: { id: string }) {
  const { profile, loading } = useUserProfile(id);
  return <li data-testid="card">{loading || !profile ? '…' : (profile.info?.displayName ?? 'no name')}</li>;
}

describe('a page of twenty members against the stand-in node', () => {
  it('display names: one read per member, at most a batch at a time, none again while fresh', async () => {
    const page = render(<Connected><NamesPage ids={MEMBERS} /></Connected>);
    await screen.findByText('names done', {}, { timeout: 20_000 });
    await waitFor(() => expect(screen.getAllByTestId('row').map((row) => row.textContent)).toContain(nameOf(18)));
    // The rows ask first, all at once; the list's batches share their reads.
    expect(profileCalls()).toBe(20);
    expect(new Set(asked).size).toBe(20);
    const rows = screen.getAllByTestId('row').map((row) => row.textContent);
    expect(rows.filter((_, i) => i % 2 === 0)).toEqual(MEMBERS.flatMap((_, i) => (i % 2 === 0 ? [nameOf(i)] : [])));
    // A member without a profile shows the shortened key.
    expect(rows[1]).toBe(`${MEMBERS[1].slice(0, 6)}...${MEMBERS[1].slice(-4)}`);
    page.unmount();

    render(<Connected><NamesPage ids={MEMBERS} /></Connected>);
    await screen.findByText('names done');
    expect(screen.getAllByTestId('row')[0].textContent).toBe(nameOf(0));
    expect(profileCalls()).toBe(20);
  }, 60_000);

  it('the list alone reads its names a batch at a time', async () => {
    render(<Connected><NamesPage ids={MEMBERS} rows={false} /></Connected>);
    await screen.findByText('names done', {}, { timeout: 20_000 });
    expect([profileCalls(), mostInFlight]).toEqual([20, DISPLAY_NAME_BATCH]);
  }, 60_000);

  it('profiles: twenty cards by five members read each member once', async () => {
    const authors = Array.from({ length: 20 }, (_, i) => MEMBERS[(i % 5) * 2]);
    render(
      <Connected>
        <ul>
          {authors.map((id, i) => (
            <ProfileRow key={i} id={id} />
          ))}
        </ul>
      </Connected>,
    );
    await waitFor(() => expect(screen.getAllByTestId('card').every((card) => card.textContent !== '…')).toBe(true), { timeout: 20_000 });
    expect(screen.getAllByTestId('card').map((card) => card.textContent).slice(0, 5)).toEqual([0, 2, 4, 6, 8].map(nameOf));
    expect(profileCalls()).toBe(5);
  }, 60_000);
});
