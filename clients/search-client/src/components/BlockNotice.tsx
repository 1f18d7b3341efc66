// The notice of a block made from a result: the card it came from is gone
// from the list, so the notice is where the block can be taken back.
import { useBlocklist, useNodeModeIdentity, useToast, type BlockType } from 'korvalent-frontend';
import { useCallback } from 'react';

const NOUNS: Partial<Record<BlockType, string>> = { user: 'User', post: 'Thread', reply: 'Reply', space: 'Space' };
const NOTICE_MS = 8_000;

export function useBlockNotice(): (change: { id: string; type: BlockType; blocked: boolean }) => void {
  const { nodeAddress } = useNodeModeIdentity();
  const blocklist = useBlocklist({ nodeAddress });
  const { addToast } = useToast();
  const { unblock } = blocklist;
  return useCallback(
    ({ id, type, blocked }) => {
      if (!blocked) return;
      addToast('info', `${NOUNS[type] ?? 'Item'} blocked: hidden from your results.`, NOTICE_MS, {
        label: 'Undo',
        run: () => unblock(id, type),
      });
    },
    [addToast, unblock],
  );
}
