// The notice of a block made from a result: the card it came from is gone
// from the list, so the notice is where the block can be taken back.
import { useBlocklist, useNodeModeIdentity, useToast, type BlockChange } from 'korvalent-frontend';
import { useCallback } from 'react';

const NOUNS: Partial<Record<BlockChange['type'], string>> = { user: 'User', post: 'Thread', reply: 'Reply', space: 'Space' };
const NOTICE_MS = 8_000;

export function useBlockNotice(): (change: BlockChange) => void {
  const { nodeAddress } = useNodeModeIdentity();
  const blocklist = useBlocklist({ nodeAddress });
  const { addToast } = useToast();
  const { unblock } = blocklist;
  return useCallback(
    ({ id, type, blocked, saved }) => {
      const noun = NOUNS[type] ?? 'Item';
      // Storage did not keep the change, so nothing on screen changed either.
      if (!saved) {
        addToast('error', `${noun} not ${blocked ? 'blocked' : 'unblocked'}: the change could not be saved.`);
        return;
      }
      if (!blocked) return;
      addToast('info', `${noun} blocked: hidden from your results.`, NOTICE_MS, {
        label: 'Undo',
        run: () => unblock(id, type),
      });
    },
    [addToast, unblock],
  );
}
