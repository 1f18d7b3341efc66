// The eight reactions: the node's codes, and the picker's order, which is
// the suite's emoji table order.
import { REACTION_CODES, REACTION_EMOJIS, reactionLabel, type ReactionKey } from 'korvalent-frontend';

export { REACTION_CODES, REACTION_EMOJIS };

/** Heart, thumbs up, fire, laugh, thinking, mind blown, swimming, thumbs down. */
export const PICKER_ORDER = Object.keys(REACTION_EMOJIS) as ReactionKey[];

export const pickerLabel = reactionLabel;

export const ALREADY_REACTED = 'You already reacted with this emoji — it stays live for 5 days.';
