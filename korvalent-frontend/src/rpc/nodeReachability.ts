// Whether the page's node answers at all. A node that stopped (or never
// started) is told apart from a node that refuses a call: the first has no
// answer for any call, and every send would only mine, fail to sign and be
// reported as something else. The page's connection registers how to ask
// (a get_info), and every proof of work asks first, so that a send to a
// node that cannot be reached fails before any mining, in plain words.

/** What a call that found no node says, a read's failure included. */
export const NODE_NOT_REACHED_TEXT = 'The node is not running: it cannot be reached.';

/** What a send says when the node cannot be reached. */
export const NODE_UNREACHABLE_TEXT = `${NODE_NOT_REACHED_TEXT} Nothing was sent.`;

/** What every app says while its node cannot be reached. */
export const NODE_DOWN_NOTICE = `${NODE_NOT_REACHED_TEXT} Sending is paused until it answers again; what you type is kept.`;

export class NodeUnreachableError extends Error {
  constructor() {
    super(NODE_UNREACHABLE_TEXT);
    this.name = 'NodeUnreachableError';
  }
}

export function isNodeUnreachable(error: unknown): boolean {
  return error instanceof NodeUnreachableError || (error instanceof Error && error.message === NODE_UNREACHABLE_TEXT);
}

/** Asks the node once; true when it answered (whatever it answered). */
export type NodeProbe = () => Promise<boolean>;

let probe: NodeProbe | null = null;

/** Set by the page's connection; null while there is none to ask. */
export function setNodeProbe(next: NodeProbe | null): void {
  probe = next;
}

/** Fails with `NodeUnreachableError` when the page's node does not answer. */
export async function requireReachableNode(): Promise<void> {
  if (probe && !(await probe())) throw new NodeUnreachableError();
}

/**
 * The error to show for a send that failed after its proof (a signer that
 * gave nothing, a call that did not arrive): the node's absence when the
 * node does not answer, else `error` itself.
 */
export async function sendFailure(error: Error): Promise<Error> {
  if (isNodeUnreachable(error)) return error;
  try {
    await requireReachableNode();
  } catch (unreachable) {
    return unreachable as Error;
  }
  return error;
}

/** What a failed proof of work shows: the node's absence in its own words, else the view's `fallback`. */
export function miningFailureText(error: string | null | undefined, fallback: string): string {
  return error === NODE_UNREACHABLE_TEXT ? error : fallback;
}
