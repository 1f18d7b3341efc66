// Raw node failures as the feed's views word them. Display only: the errors
// keep their raw text, which callers may still match.
import { errorText, rpcErrorCode } from 'korvalent-frontend';

interface Rule {
  codes: number[];
  pattern: RegExp;
  text: string;
}

const RULES: Rule[] = [
  {
    codes: [-32001, -32002],
    pattern: /\b401\b|-32001|authentication required|invalid cookie|-32002/i,
    text: "Couldn't reach your Korvalent node — check that it's running and try again.",
  },
  { codes: [-32017], pattern: /-32017|locked out/i, text: 'Too many requests to your node. Give it a moment, then retry.' },
  { codes: [], pattern: /failed to fetch|networkerror|econnrefused|aborted|timeout/i, text: "Can't connect to your Korvalent node. Is it running?" },
  { codes: [-32004], pattern: /-32004|not found/i, text: 'This content is no longer available on your node.' },
];

// The transport's HTTP failures end in " - " and the node's JSON answer.
const JSON_TAIL = / - \{[\s\S]*\}\s*$/;

export function humanizeRpcError(error: unknown): string {
  const raw = errorText(error);
  const code = rpcErrorCode(error);
  for (const rule of RULES) {
    if ((code !== null && rule.codes.includes(code)) || rule.pattern.test(raw)) return rule.text;
  }
  return raw.replace(JSON_TAIL, '').trim() || 'Something went wrong talking to your node.';
}
