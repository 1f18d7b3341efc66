// One heart on a page, which resets its decay: mined, signed and sent here.
import { actionErrorText, sendEngagement, useRpc, useSignedActionOptions, type ActionSigner } from 'korvalent-frontend';
import { useCallback, useState } from 'react';

export interface PageEngagement {
  engage(contentId: string, engagerPublicKey: string, signer: ActionSigner, emoji?: number): Promise<boolean>;
  engaging: boolean;
  error: string | null;
}

export function usePageEngagement(): PageEngagement {
  const { rpc, connected } = useRpc();
  const signing = useSignedActionOptions();
  const [engaging, setEngaging] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const engage = useCallback(
    async (contentId: string, engagerPublicKey: string, signer: ActionSigner, emoji = 1): Promise<boolean> => {
      setError(null);
      if (!rpc || !connected) {
        setError('Not connected to a node.');
        return false;
      }
      setEngaging(true);
      try {
        return await sendEngagement(rpc, { contentId, engagerPublicKey, signer, reaction: emoji }, signing);
      } catch (failure) {
        setError(actionErrorText(failure, 'Failed to engage'));
        return false;
      } finally {
        setEngaging(false);
      }
    },
    [rpc, connected, signing],
  );
  return { engage, engaging, error };
}
