// Spam reports as members see them: the reasons, the node's spam status,
// the badge text, the decay of content over time, the reaction emoji, and
// the chat's report handler. The records and proofs are in signedActions.
import { contentIdToHash } from '../ids/identifiers';
import { bytesToHex } from '../shared/encoding';
import { actionErrorText, sendSpamReport, type ActionRpc, type ActionSigner, type SignedActionOptions } from '../signing/signedActions';
import type { SpamReason } from '../signing/signedActions';
import type { RpcSpamStatusResult } from '../types/node';

export interface SpamReasonInfo {
  key: SpamReason;
  code: number;
  title: string;
  description: string;
}

export const SPAM_REASONS: readonly SpamReasonInfo[] = [
  { key: 'advertising', code: 1, title: 'Advertising', description: 'Commercial promotion or spam links' },
  { key: 'repetitive', code: 2, title: 'Repetitive', description: 'Duplicate or copy-paste content' },
  { key: 'off_topic', code: 3, title: 'Off Topic', description: 'Unrelated to the space/discussion' },
  { key: 'harassment', code: 4, title: 'Harassment', description: 'Personal attacks or bullying' },
  { key: 'illegal_content', code: 5, title: 'Illegal Content', description: 'Violates law (CSAM, etc.)' },
];

export interface SpamClientOptions {
  /** Where the client's content sits, as its reasons name it. */
  reasonPlace: 'space' | 'channel';
  /** An unsponsored identity is told so before it reports or attests. */
  reportNeedsSponsorship: boolean;
  /** A failed status read shows no status and the error (else an empty status). */
  failedStatusShowsError: boolean;
}

/** The spam reports of a client that keeps no options of its own. */
export const DEFAULT_SPAM_OPTIONS: Readonly<SpamClientOptions> = { reasonPlace: 'space', reportNeedsSponsorship: false, failedStatusShowsError: false };

const CHANNEL_REASONS: readonly SpamReasonInfo[] = SPAM_REASONS.map((r) =>
  r.key === 'off_topic' ? { ...r, description: 'Unrelated to the channel/discussion' } : r,
);

/** The reasons as a client lists them (one of channels speaks of channels). */
export function spamReasonsFor(options: Pick<SpamClientOptions, 'reasonPlace'>): readonly SpamReasonInfo[] {
  return options.reasonPlace === 'channel' ? CHANNEL_REASONS : SPAM_REASONS;
}

export function spamReasonTitle(key: string): string | null {
  return SPAM_REASONS.find((r) => r.key === key)?.title ?? null;
}

export interface SpamStatus {
  isFlagged: boolean;
  attestationCount: number;
  counterCount: number;
  reasons: string[];
  spamThreshold: number;
  counterThreshold: number;
}

/** What the forum and the feed show when the read fails. */
export const DEFAULT_SPAM_STATUS: Readonly<SpamStatus> = {
  isFlagged: false,
  attestationCount: 0,
  counterCount: 0,
  reasons: [],
  spamThreshold: 3,
  counterThreshold: 2,
};

const count = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

export function mapSpamStatus(result: Partial<RpcSpamStatusResult> | null | undefined): SpamStatus {
  return {
    isFlagged: result?.is_flagged === true,
    attestationCount: count(result?.attestation_count, 0),
    counterCount: count(result?.counter_count, 0),
    reasons: Array.isArray(result?.reasons) ? result!.reasons.filter((r): r is string => typeof r === 'string') : [],
    spamThreshold: count(result?.spam_threshold, DEFAULT_SPAM_STATUS.spamThreshold),
    counterThreshold: count(result?.counter_threshold, DEFAULT_SPAM_STATUS.counterThreshold),
  };
}

/** The bare hash hex the node is asked with, whether the id has "sha256:" or not. */
export function spamStatusId(contentId: string): string {
  const hash = contentIdToHash(contentId);
  return hash ? bytesToHex(hash) : contentId.replace(/^sha256:/, '');
}

export function getSpamStatus(rpc: ActionRpc, contentId: string): Promise<RpcSpamStatusResult> {
  return rpc.call('get_spam_status', { content_id: spamStatusId(contentId) });
}

/** The badge: nothing without reports, "Flagged", or the count and " report(s)". */
export function spamBadgeText(status: SpamStatus | null | undefined): string | null {
  if (!status || status.attestationCount === 0) return null;
  return status.isFlagged ? 'Flagged' : `${status.attestationCount} report(s)`;
}

/** The dialog's line about earlier reports, or null. */
export function spamCountLine(status: SpamStatus | null | undefined): string | null {
  if (!status || status.attestationCount <= 0) return null;
  const base = `This content has ${status.attestationCount} report(s).`;
  return status.isFlagged ? `${base} It is currently flagged for accelerated decay.` : base;
}

export const WIKI_REPORT_GATE = 'You need a sponsor before you can report — no proof-of-work is spent until then.';
export const WIKI_ATTEST_GATE = 'You need a sponsor before you can attest — no proof-of-work is spent until then.';

// --- Decay ------------------------------------------------------------------

const DAY_MS = 86_400_000;

/** Per cent of a piece still alive: halves every 7 days, 0..100. */
export function survivalPercent(createdAtSeconds: number, nowMs: number = Date.now()): number {
  const ageDays = (nowMs - createdAtSeconds * 1000) / DAY_MS;
  return Math.min(100, Math.max(0, 100 * 0.5 ** (ageDays / 7)));
}

export function forumDecayLabel(survival: number): 'Healthy' | 'Active' | 'Stale' | 'Decaying' {
  if (survival >= 75) return 'Healthy';
  if (survival >= 40) return 'Active';
  if (survival >= 15) return 'Stale';
  return 'Decaying';
}

export function searchDecayLabel(survival: number): 'alive' | 'fading' | 'stale' | 'decaying' {
  if (survival >= 75) return 'alive';
  if (survival >= 25) return 'fading';
  if (survival >= 10) return 'stale';
  return 'decaying';
}

/** Whole per cent, halves up. */
export const roundSurvival = (survival: number) => Math.floor(survival + 0.5);

// --- Reactions --------------------------------------------------------------

/** In the panel picker's order; the node's codes are REACTION_CODES. */
export const REACTION_EMOJIS = {
  heart: '❤️',
  thumbs_up: '👍',
  fire: '🔥',
  laugh: '😂',
  thinking: '🤔',
  mind_blown: '🤯',
  swimming: '🏊',
  thumbs_down: '👎',
} as const;

export type ReactionKey = keyof typeof REACTION_EMOJIS;

/** The node's code of each reaction (a reaction's `emoji` field). */
export const REACTION_CODES: Readonly<Record<ReactionKey, number>> = {
  heart: 1,
  thumbs_up: 2,
  thumbs_down: 3,
  laugh: 4,
  thinking: 5,
  mind_blown: 6,
  fire: 7,
  swimming: 8,
};

export function reactionLabel(key: string): string {
  return `React with ${key.replace('_', ' ')}`;
}

// --- A report that blocks a harasser ----------------------------------------

export interface ReportAndBlockContext {
  rpc: ActionRpc | null;
  identity: { publicKey: string; signer: ActionSigner } | null;
  options: SignedActionOptions;
  /** Blocks the message's author (the blocklist's block). */
  blockUser(authorId: string, reason: string): void;
  notify(kind: 'success' | 'error' | 'info', text: string): void;
  logError?: (...args: unknown[]) => void;
}

export const REPORT_AND_BLOCK_TEXTS = {
  blocked: 'User blocked for harassment.',
  submitted: 'Report submitted to the network. Peers will validate this spam attestation.',
  failed: 'Failed to submit report. Please try again.',
} as const;

/**
 * Sends the report and, for harassment, blocks the author whatever the node
 * said. Resolves true only when the node took the report, so a refused
 * report is never shown as submitted.
 */
export async function submitReportAndBlock(
  context: ReportAndBlockContext,
  report: { contentId: string; authorId: string; reason: SpamReason },
): Promise<boolean> {
  try {
    let accepted = false;
    if (context.rpc && context.identity) {
      try {
        const outcome = await sendSpamReport(
          context.rpc,
          { contentId: report.contentId, reason: report.reason, attesterPublicKey: context.identity.publicKey, signer: context.identity.signer },
          context.options,
        );
        accepted = outcome.success;
      } catch (error) {
        (context.logError ?? console.error)('[Report] spam attestation failed:', actionErrorText(error, 'unknown error'));
      }
    }
    if (report.reason === 'harassment') {
      context.blockUser(report.authorId, `Reported for ${report.reason}`);
      context.notify('info', REPORT_AND_BLOCK_TEXTS.blocked);
    }
    if (!accepted) return false;
    context.notify('success', REPORT_AND_BLOCK_TEXTS.submitted);
    return true;
  } catch {
    context.notify('error', REPORT_AND_BLOCK_TEXTS.failed);
    return false;
  }
}
