// A read that failed because the node could not be reached is not the
// page's last word: once the node answers again (the connection's own
// reachability, which every request and the status bar's poll keep up to
// date), the read is tried again.
import { rpcFailure, useRpc } from 'korvalent-frontend';
import { useEffect, useRef } from 'react';

export function useReadAgainWhenNodeAnswers(error: string | null, readAgain: () => void): void {
  const { nodeReachable } = useRpc();
  const unreachable = error !== null && rpcFailure(error).kind === 'unreachable';
  // A failure of another kind is read again too if the node was down meanwhile.
  const downSinceFailure = useRef(false);
  // Only a change of the failure or of the node's reachability reads again.
  const read = useRef(readAgain);
  read.current = readAgain;
  useEffect(() => {
    if (error === null) {
      downSinceFailure.current = false;
      return;
    }
    if (nodeReachable === false) {
      downSinceFailure.current = true;
      return;
    }
    if (nodeReachable === true && (unreachable || downSinceFailure.current)) {
      downSinceFailure.current = false;
      read.current();
    }
  }, [error, unreachable, nodeReachable]);
}
