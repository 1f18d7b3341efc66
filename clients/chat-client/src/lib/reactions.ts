// The eight reactions the node knows, by the code it stores for each.
export const EMOJI_CODES: Readonly<Record<string, number>> = {
  '❤️': 1,
  '👍': 2,
  '👎': 3,
  '😂': 4,
  '🤔': 5,
  '🤯': 6,
  '🔥': 7,
  '🏊': 8,
};

/** The picker offers exactly these, in this order. */
export const DEFAULT_REACTIONS: readonly string[] = Object.keys(EMOJI_CODES);

export const emojiCode = (emoji: string): number | null => EMOJI_CODES[emoji] ?? null;
