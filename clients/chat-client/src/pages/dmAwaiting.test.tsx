// A DM request not yet answered says that it waits for the other person,
// against the real stand-in in node mode.
import { screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';

import { DM_REGISTRY_KEY } from '../hooks/useDm';
import { chatWrapper } from '../testing/nodeMode';
import { standIn } from '../testing/standIn';
import { DM_AWAITING_TEXT, DmConversation } from './DmConversation';
import { render } from '../testing/render';

const OTHER = 'cd'.repeat(32);
const SPACE = 'ab'.repeat(16);
const node = standIn();

describe('a DM request sent and not yet accepted', () => {
  it('says that it waits for the other person', async () => {
    localStorage.setItem(DM_REGISTRY_KEY, JSON.stringify([{ otherPk: OTHER, spaceId: SPACE, status: 'pending_sent', createdAt: 1, unreadCount: 0 }]));
    render(
      <MemoryRouter initialEntries={[`/channels/@me/${SPACE}`]}>
        <Routes>
          <Route path="/channels/@me/:spaceId" element={<DmConversation />} />
        </Routes>
      </MemoryRouter>,
      { wrapper: chatWrapper(() => node.rpc) },
    );
    expect(await screen.findByText(DM_AWAITING_TEXT, {}, { timeout: 30_000 })).toBeTruthy();
    expect(screen.queryByText(/Say hello/)).toBeNull();
  }, 60_000);
});
