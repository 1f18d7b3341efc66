// A card of the home feed: its text opens the post, its menu closes on Escape.
import { cleanup, fireEvent, screen } from '@testing-library/react';
import { IdentityProvider, ToastProvider } from 'korvalent-frontend';
import { embedInShell, setEmbedded, TestNodeIdentityProvider, TestRpcProvider, TestSponsorshipProvider } from 'korvalent-frontend/testing';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';

import type { FeedItem } from '../lib/feed';
import { FeedCard } from './FeedCard';
import { render } from '../testing/render';

afterEach(() => {
  cleanup();
  setEmbedded(false);
});

const ID = 'sha256:' + 'ab'.repeat(32);

function item(body: string, over: Partial<FeedItem> = {}): FeedItem {
  return {
    id: ID,
    type: 'post',
    spaceId: 'sp1' + 'q'.repeat(39) + 'pzry9x',
    authorId: 'cd'.repeat(32),
    title: 'A walk',
    body,
    createdAt: 1_700_000_000,
    engagementCount: 0,
    replyCount: 0,
    decayState: 'active',
    source: 'space',
    sourceId: 'sp1' + 'q'.repeat(39) + 'pzry9x',
    ...over,
  };
}

function Where(): ReactNode {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderCard(body: string, over: Partial<FeedItem> = {}, ownKey: string | null = null) {
  return render(
    <TestRpcProvider value={{ rpc: null, connected: false }}>
      <TestNodeIdentityProvider publicKey={ownKey}>
        <IdentityProvider>
          <TestSponsorshipProvider>
            <ToastProvider>
              <MemoryRouter initialEntries={['/']}>
                <Routes>
                  <Route path="/" element={<FeedCard item={item(body, over)} onSave={() => {}} onUnsave={() => {}} isSaved={false} />} />
                  <Route path="*" element={null} />
                </Routes>
                <Where />
              </MemoryRouter>
            </ToastProvider>
          </TestSponsorshipProvider>
        </IdentityProvider>
      </TestNodeIdentityProvider>
    </TestRpcProvider>,
  );
}

const where = () => screen.getByTestId('where').textContent;

describe('a feed card', () => {
  it('opens the post from its text, but not from the text’s own buttons and links', () => {
    renderCard('x'.repeat(600) + ' see https://example.org/a');
    fireEvent.click(screen.getByRole('button', { name: 'Show more' }));
    expect(where()).toBe('/');
    fireEvent.click(screen.getByRole('link', { name: 'https://example.org/a' }));
    expect(where()).toBe('/');
    fireEvent.click(screen.getByText(/^x{20}/));
    expect(where()).toBe(`/post/${ID}`);
  });

  it('closes its menu on Escape', () => {
    renderCard('short');
    fireEvent.click(screen.getByRole('button', { name: 'More options' }));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows a post whose text the node does not hold as a post still to come, not as a chat channel', () => {
    renderCard('', { bodyMissing: true });
    expect(screen.getByText('[Content not available]')).toBeTruthy();
    expect(screen.queryByText('Chat channel')).toBeNull();
    expect(screen.getByRole('link', { name: 'A walk' }).getAttribute('href')).toBe(`/post/${ID}`);
    expect(screen.getByRole('button', { name: 'Save post' })).toBeTruthy();
    expect(screen.getByRole('link', { name: '0 comments' })).toBeTruthy();
  });

  it.each<[string, string | null, string[]]>([
    ["another author's post", 'ef'.repeat(32), ['Block cdcdcdcd...cdcd', 'Hide this post', 'Report']],
    ['one’s own post', 'cd'.repeat(32), ['Hide this post']],
  ])('offers on %s only what applies to it', (_, ownKey, entries) => {
    // In the shell, as the node identity.
    embedInShell('http://127.0.0.1:1', '', 'vx1own');
    renderCard('short', {}, ownKey);
    fireEvent.click(screen.getByRole('button', { name: 'More options' }));
    expect(screen.getAllByRole('menuitem').map((e) => e.textContent)).toEqual(entries);
  });
});
