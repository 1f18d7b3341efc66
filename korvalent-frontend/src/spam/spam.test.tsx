// @vitest-environment jsdom
import { ed25519 } from '@noble/curves/ed25519.js';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { until } from '../testing/dom';

const rpc = { call: vi.fn() };
vi.mock('../providers/RpcProvider', () => ({ useRpc: () => ({ rpc, connected: true }) }));

const { ReasonReportModal, ReportModal, SpamBadge } = await import('../components/SpamReport');
const spam = await import('./spam');
const { CLIENT_PROFILES, profileWrapper } = await import('../testing/clientProfiles');

const seed = new Uint8Array(32).fill(7);
const identity = {
  publicKey: Array.from(ed25519.getPublicKey(seed), (b) => b.toString(16).padStart(2, '0')).join(''),
  signer: { sign: async (m: Uint8Array) => ed25519.sign(m, seed) },
};
const CONTENT = 'sha256:' + 'ab'.repeat(32);
const FLAGGED = { is_flagged: true, attestation_count: 3, counter_count: 0, reasons: ['advertising'], spam_threshold: 3, counter_threshold: 2 };

beforeEach(() => {
  rpc.call.mockReset();
});
afterEach(cleanup);

describe('status, badge and decay texts', () => {
  it.each([
    [null, null],
    [{ ...FLAGGED, attestation_count: 0, is_flagged: false }, null],
    [{ ...FLAGGED, is_flagged: false, attestation_count: 2 }, '2 report(s)'],
    [FLAGGED, 'Flagged'],
  ])('%j shows %s', (result, text) => {
    expect(spam.spamBadgeText(result ? spam.mapSpamStatus(result) : null)).toBe(text);
  });

  it('reads a null reasons list as empty and asks with the bare hash either way', async () => {
    expect(spam.mapSpamStatus({ ...FLAGGED, reasons: null }).reasons).toEqual([]);
    expect(spam.spamStatusId(CONTENT)).toBe('ab'.repeat(32));
    expect(spam.spamStatusId('AB'.repeat(32))).toBe('ab'.repeat(32));
  });

  const now = Date.UTC(2026, 0, 30);
  it.each([
    [0, 100, 'Healthy', 'alive'],
    [7, 50, 'Active', 'fading'],
    [14, 25, 'Stale', 'fading'],
    [21, 13, 'Decaying', 'stale'],
    [-2, 100, 'Healthy', 'alive'],
  ])('after %d days: %d%% %s / %s', (days, percent, forum, search) => {
    const survival = spam.survivalPercent(now / 1000 - days * 86_400, now);
    expect(spam.roundSurvival(survival)).toBe(percent);
    expect(spam.forumDecayLabel(survival)).toBe(forum);
    expect(spam.searchDecayLabel(survival)).toBe(search);
  });

  it('labels reactions with the first underscore as a space', () => {
    expect(spam.reactionLabel('thumbs_up')).toBe('React with thumbs up');
    expect(Object.keys(spam.REACTION_EMOJIS)).toEqual(['heart', 'thumbs_up', 'fire', 'laugh', 'thinking', 'mind_blown', 'swimming', 'thumbs_down']);
  });
});

function answer(handlers: Record<string, () => unknown>) {
  rpc.call.mockImplementation(async (method: string) => {
    const h = handlers[method];
    if (!h) throw new Error(`unexpected ${method}`);
    return h();
  });
}

describe('the report dialog', () => {
  it('a report the node refuses stays on the form with the node text', async () => {
    answer({
      get_spam_status: () => ({ ...FLAGGED, is_flagged: false, attestation_count: 1 }),
      submit_spam_attestation: () => {
        throw new Error('RPC Error -32010: Identity is not sponsored');
      },
    });
    render(<ReportModal contentId={CONTENT} onClose={() => {}} identity={identity} />, { wrapper: profileWrapper('feed') });
    await screen.findByText('This content has 1 report(s).');
    expect(screen.queryByText('Defend')).toBeNull();
    fireEvent.click(screen.getByLabelText(/Advertising/));
    fireEvent.click(screen.getByText('Report'));
    await screen.findByRole('alert', undefined, { timeout: 30_000 });
    expect(screen.getByRole('alert').textContent).toBe('RPC Error -32010: Identity is not sponsored');
    expect(screen.queryByText('Report Submitted')).toBeNull();
  });

  it('an accepted report shows the threshold line from the status read again', async () => {
    let reports = 1;
    answer({
      get_spam_status: () => ({ ...FLAGGED, is_flagged: false, attestation_count: reports }),
      submit_spam_attestation: () => {
        reports = 2;
        return { success: true, stored: true, threshold_reached: false };
      },
    });
    render(<ReportModal contentId={CONTENT} onClose={() => {}} identity={identity} />, { wrapper: profileWrapper('forum') });
    fireEvent.click(await screen.findByLabelText(/Repetitive/));
    fireEvent.click(screen.getByText('Report'));
    await screen.findByText('Report Submitted', undefined, { timeout: 30_000 });
    await screen.findByText('Reports: 2/3 threshold');
  });

  it('the wiki refuses an unsponsored identity before mining; without an identity nothing is enabled', async () => {
    answer({ get_spam_status: () => FLAGGED });
    render(<ReportModal contentId={CONTENT} onClose={() => {}} identity={identity} isSponsored={false} />, { wrapper: profileWrapper('wiki') });
    fireEvent.click(await screen.findByText('Defend'));
    await screen.findByText(spam.WIKI_ATTEST_GATE);
    fireEvent.click(screen.getByLabelText(/Harassment/));
    fireEvent.click(screen.getByText('Report'));
    await screen.findByText(spam.WIKI_REPORT_GATE);
    expect(rpc.call.mock.calls.map((c) => c[0])).toEqual(['get_spam_status']);
    cleanup();
    render(<ReportModal contentId={CONTENT} onClose={() => {}} identity={null} />, { wrapper: profileWrapper('forum') });
    await screen.findByText('Create an identity to report content.');
    fireEvent.click(screen.getByLabelText(/Harassment/));
    expect((screen.getByText('Report') as HTMLButtonElement).disabled).toBe(true);
  });

  it('the wiki defence that cannot be proven shows its failure', async () => {
    answer({ get_spam_status: () => FLAGGED });
    render(
      <ReportModal contentId={CONTENT} onClose={() => {}} identity={{ ...identity, signer: { sign: async () => null } }} isSponsored={true} />,
      { wrapper: profileWrapper('wiki') },
    );
    fireEvent.click(await screen.findByText('Defend'));
    await until(() => screen.queryByRole('alert') !== null, 'the failure', 30_000);
    expect(screen.getByRole('alert').textContent).toBe('Identity required');
    expect(rpc.call.mock.calls.map((c) => c[0])).not.toContain('submit_counter_attestation');
  });

  it('the badge reads its own status', async () => {
    answer({ get_spam_status: () => FLAGGED });
    render(<SpamBadge contentId={CONTENT} />, { wrapper: profileWrapper('forum') });
    await screen.findByText(/Flagged/);
  });
});

describe('the chat report', () => {
  it('a refused report blocks a harasser but is never shown as submitted', async () => {
    answer({
      submit_spam_attestation: () => {
        throw new Error('RPC Error -32602: Invalid params: content not found');
      },
    });
    const blockUser = vi.fn();
    const notify = vi.fn();
    const context = { rpc, identity, options: CLIENT_PROFILES.chat.signedActions!, blockUser, notify, logError: () => {} };
    render(
      <ReasonReportModal
        contentId={CONTENT}
        onClose={() => {}}
        onSubmit={(id, reason) => spam.submitReportAndBlock(context, { contentId: id, authorId: 'ee'.repeat(32), reason })}
      />,
      { wrapper: profileWrapper('chat') },
    );
    fireEvent.click(screen.getByLabelText(/Harassment/));
    await act(async () => fireEvent.click(screen.getByText('Report')));
    await screen.findByText('Failed to submit report', undefined, { timeout: 30_000 });
    expect(screen.queryByText('Report Submitted')).toBeNull();
    expect(blockUser).toHaveBeenCalledWith('ee'.repeat(32), 'Reported for harassment');
    expect(notify.mock.calls).toEqual([['info', 'User blocked for harassment.']]);
  });

  it('an accepted report says so', async () => {
    answer({ submit_spam_attestation: () => ({ success: true }) });
    const notify = vi.fn();
    const context = { rpc, identity, options: CLIENT_PROFILES.chat.signedActions!, blockUser: vi.fn(), notify };
    expect(await spam.submitReportAndBlock(context, { contentId: CONTENT, authorId: 'x', reason: 'advertising' })).toBe(true);
    expect(notify).toHaveBeenCalledWith('success', spam.REPORT_AND_BLOCK_TEXTS.submitted);
  });
});
