// The feed's first seconds in its shell, against the real stand-in: until
// the identity and the first page of posts are known the page says it is
// loading, and no passing state offers a new identity to one who has one or
// calls a feed with posts empty.
import { screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';

import { recordStates, renderWholeFeed, startShellNode, type ShellNode } from './testing/wholeClient';

const FIXTURE = {
  identity_name: 'Node',
  spaces: [{ name: 'Gardening' }],
  profiles: [{ user: 'node', display_name: 'Ada' }],
  posts: [
    { ref: 'tomatoes', space: 'Gardening', author: 'node', title: 'Tomatoes in pots', body: 'Water them every morning.', created_at: 1700000300 },
    { ref: 'beans', space: 'Gardening', author: 'node', title: 'Runner beans', body: 'Up the canes by June.', created_at: 1700000250 },
  ],
  // Followed on the node only: a fresh page learns of it through the first synchronisation.
  follows: [{ user: 'node', space: 'Gardening' }],
};

// What no state may show before the data it speaks of is in.
const FALSE_STATES = ['Create Identity', '🔑 Identity', 'Nothing new yet', 'Your feed is empty'];

let node: ShellNode;

beforeAll(async () => {
  node = await startShellNode(FIXTURE);
}, 120_000);
afterAll(() => node?.stop());
afterEach(() => localStorage.clear());

describe('the first states of the home feed', () => {
  it('shows loading until the identity and the first page are known, never a false state', async () => {
    const shown = recordStates();
    renderWholeFeed('/');
    await screen.findByText('Runner beans', undefined, { timeout: 30_000 });
    // The header's and the bottom bar's.
    await screen.findAllByRole('link', { name: 'Profile' });
    shown.stop();
    const states = shown.states.filter((s) => s.text !== '');
    expect(states.flatMap((s) => FALSE_STATES.filter((falseState) => s.text.includes(falseState)))).toEqual([]);
    const firstCard = states.findIndex((s) => s.text.includes('Tomatoes in pots'));
    expect(firstCard).toBeGreaterThan(0);
    expect(states.slice(0, firstCard).filter((s) => !s.busy)).toEqual([]);
  }, 60_000);
});
