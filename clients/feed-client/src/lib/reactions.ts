// The eight reactions: the node's codes, and the picker's order, which is
// the suite's emoji table order.
import { REACTION_EMOJIS, reactionLabel, type ReactionKey } from 'korvalent-frontend';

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

export { REACTION_EMOJIS };

/** Heart, thumbs up, fire, laugh, thinking, mind blown, swimming, thumbs down. */
export const PICKER_ORDER = Object.keys(REACTION_EMOJIS) as ReactionKey[];

export const pickerLabel = reactionLabel;

export const ALREADY_REACTED = 'You already reacted with this emoji — it stays live for 5 days.';
