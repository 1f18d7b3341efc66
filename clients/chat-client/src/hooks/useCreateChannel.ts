// Creates a channel: a post in the server's space whose title is the name
// and whose body is empty. In a private server the name is sealed with the
// server's key first; without a way to seal it nothing is sent.
import { usePostSubmit, useRpc, type ActionSigner, type PowRpcParams } from 'korvalent-frontend';
import { useCallback, useState } from 'react';

import { logger } from '../lib/logger';

export const CREATE_FAILED = 'Could not create the channel. You may need a sponsor before you can post.';
export const CANNOT_SEAL = 'This private server\u2019s key is not available here, so the channel name cannot be sent. Nothing was posted.';

export interface CreateChannelRequest {
  serverId: string;
  /** The text the proof of work was mined over is `title + "\n\n"`. */
  title: string;
  authorKey: string;
  signer: ActionSigner;
  proof: PowRpcParams;
}

export interface CreateChannelValue {
  createChannel(request: CreateChannelRequest): Promise<{ success: boolean; channelId?: string }>;
  creating: boolean;
  error: string | null;
}

export function useCreateChannel(): CreateChannelValue {
  const { rpc, connected, authReady } = useRpc();
  const { submitPost } = usePostSubmit({ logger });
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const createChannel = useCallback<CreateChannelValue['createChannel']>(
    async ({ serverId, title, authorKey, signer, proof }) => {
      if (!rpc || !connected || authReady !== true) {
        setError(CREATE_FAILED);
        return { success: false };
      }
      setCreating(true);
      setError(null);
      try {
        const result = await submitPost(serverId, title, '', authorKey, signer, proof);
        if (!result.success || !result.contentId) {
          setError(CREATE_FAILED);
          return { success: false };
        }
        return { success: true, channelId: result.contentId };
      } finally {
        setCreating(false);
      }
    },
    [rpc, connected, authReady, submitPost],
  );

  return { createChannel, creating, error };
}
