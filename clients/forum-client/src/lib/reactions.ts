// The forum's reactions: what an engagement carries and what the node
// counts. The emoji and their codes are the suite's own; the order in which
// both of the forum's pickers offer them is the forum's.
import {
  REACTION_CODES as SUITE_REACTION_CODES,
  REACTION_EMOJIS as SUITE_REACTION_EMOJIS,
  usePoolContribution,
  type PoolContributionValue,
  type ReactionCounts,
} from 'korvalent-frontend';

import { forumPowWorker } from './composer';
import { logger } from './logger';

export type ReactionType = keyof typeof SUITE_REACTION_EMOJIS;

export const REACTION_CODES: Readonly<Record<ReactionType, number>> = SUITE_REACTION_CODES;

export const REACTION_EMOJIS: Readonly<Record<ReactionType, string>> = SUITE_REACTION_EMOJIS;

export const REACTION_LABELS: Readonly<Record<ReactionType, string>> = {
  heart: 'Heart',
  thumbs_up: 'Thumbs up',
  thumbs_down: 'Thumbs down',
  laugh: 'Laugh',
  thinking: 'Thinking',
  mind_blown: 'Mind blown',
  fire: 'Fire',
  swimming: 'Swimming',
};

/** The reactions the thread's and the replies' pickers offer, in code order. */
export const REPLY_PICKER_REACTIONS: readonly ReactionType[] = (Object.keys(REACTION_CODES) as ReactionType[]).sort(
  (a, b) => REACTION_CODES[a] - REACTION_CODES[b],
);

/** A code the forum does not know (a newer client's, say). */
export const UNKNOWN_REACTION_EMOJI = '❓';

const TYPE_OF_CODE = new Map<number, ReactionType>(REPLY_PICKER_REACTIONS.map((type) => [REACTION_CODES[type], type]));
const TYPE_OF_EMOJI = new Map<string, ReactionType>(REPLY_PICKER_REACTIONS.map((type) => [REACTION_EMOJIS[type], type]));

export function typeOfCode(code: number): ReactionType | null {
  return TYPE_OF_CODE.get(code) ?? null;
}

export function emojiOfCode(code: number): string {
  const type = TYPE_OF_CODE.get(code);
  return type ? REACTION_EMOJIS[type] : UNKNOWN_REACTION_EMOJI;
}

export function reactionOfEmoji(emoji: string): { type: ReactionType; code: number } | null {
  const type = TYPE_OF_EMOJI.get(emoji);
  return type ? { type, code: REACTION_CODES[type] } : null;
}

/** The node's counts by emoji, looked up by code; unknown codes add up under "❓". */
export function countsByEmoji(counts: ReactionCounts | null): Record<string, number> {
  const out: Record<string, number> = {};
  for (const tally of counts?.reactions ?? []) {
    if (!(tally.count > 0)) continue;
    const emoji = emojiOfCode(tally.reactionType);
    out[emoji] = (out[emoji] ?? 0) + tally.count;
  }
  return out;
}

export const IDENTITY_FIRST_TEXT = 'Please create an identity first';
export const SPONSOR_FIRST_TEXT =
  'You need a sponsor before you can react. Redeem an invite or request sponsorship first — no proof-of-work is spent until then.';

// Reactions mine in the page's worker pool, so the page and its progress
// line stay live while the proof of work runs.

/** The engagement hook every reaction of the forum goes through. */
export function useReactionContribution(): PoolContributionValue {
  return usePoolContribution({ logger, worker: forumPowWorker });
}
