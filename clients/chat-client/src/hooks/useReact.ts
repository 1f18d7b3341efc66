// Reacting to a message: an engagement carrying the emoji's code, mined,
// signed and sent once; refused before any work without a sponsor.
import { errorMessage, sponsorshipRefusal, useSignerIdentity, useIsSponsored, usePoolContribution, useRpc, useToast } from 'korvalent-frontend';
import { useCallback } from 'react';

import { logger } from '../lib/logger';
import { emojiCode } from '../lib/reactions';
import { chatProfile } from '../profile';

export const REACTION_FAILED = 'Failed to submit reaction';

export interface ReactValue {
  react(messageId: string, emoji: string): Promise<boolean>;
  reacting: boolean;
  /** The running submission's proof of work. */
  progress: { attempts: number; elapsedMs: number };
}

export function useReact(): ReactValue {
  const rpc = useRpc();
  const { identity, sign } = useSignerIdentity();
  const isSponsored = useIsSponsored(rpc, identity?.publicKey);
  const { contribute, contributing, progress } = usePoolContribution({ logger });
  const toast = useToast();

  const react = useCallback(
    async (messageId: string, emoji: string) => {
      if (!identity) {
        toast.error('Identity required to react');
        return false;
      }
      const code = emojiCode(emoji);
      if (code === null) {
        logger.warn('[Chat] Unknown emoji:', emoji);
        return false;
      }
      const refused = sponsorshipRefusal(chatProfile.sponsorGate, 'react', isSponsored);
      if (refused) {
        toast.error(refused);
        return false;
      }
      try {
        const result = await contribute(messageId, identity.publicKey, { sign }, code);
        if (result.success) {
          toast.success('Reaction added!');
          return true;
        }
      } catch (error) {
        logger.warn('[Chat] Reaction failed:', errorMessage(error, 'error'));
      }
      toast.error(REACTION_FAILED);
      return false;
    },
    [identity, toast, isSponsored, contribute, sign],
  );

  return { react, reacting: contributing, progress };
}
