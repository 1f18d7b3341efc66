// Raw node failures as the feed's views word them, in the runtime's one
// wording of errors. Display only: the errors keep their raw text, which
// callers may still read.
import { errorWords, type ErrorWording } from 'korvalent-frontend';

const NODE = { message: "Couldn't reach your Korvalent node — check that it's running and try again." };
const LOCKED = { message: 'Too many requests to your node. Give it a moment, then retry.' };
const CONNECT = { message: "Can't connect to your Korvalent node. Is it running?" };
const GONE = { message: 'This content is no longer available on your node.' };

// The transport's HTTP failures end in " - " and the node's JSON answer.
const JSON_TAIL = / - \{[\s\S]*\}\s*$/;

/** The feed's wording of failures, which its pages hand to the runtime's errorWords. */
export const ERROR_WORDING: ErrorWording = {
  codes: { [-32001]: NODE, [-32002]: NODE, [-32017]: LOCKED, [-32004]: GONE },
  statuses: { 401: NODE },
  unreachable: CONNECT,
  timeout: CONNECT,
  // Failures that carry no code, in the words a node or an engine uses.
  texts: [
    [/authentication required|invalid cookie/i, NODE],
    [/locked out/i, LOCKED],
    [/failed to fetch|networkerror|econnrefused|aborted|timeout/i, CONNECT],
    [/not found/i, GONE],
  ],
  other: (text) => ({ message: text.replace(JSON_TAIL, '').trim() || 'Something went wrong talking to your node.' }),
};

export function humanizeRpcError(error: unknown): string {
  return errorWords(error, ERROR_WORDING).message;
}
