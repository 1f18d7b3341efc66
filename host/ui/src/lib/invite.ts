// Invite texts as the desktop receives them: a "korvalent://invite/" deep
// link, the web site's invite link, an "#invite=" fragment or the bare token.
// The token's own format (JSON fields, version) is the shared runtime's; the
// desktop adds its own extraction and a UTF-8 step that never fails.
import {
  decodeInviteToken as decodeSharedToken,
  type InviteTokenPayload,
} from 'korvalent-frontend/formats';

export type InvitePayload = InviteTokenPayload;

const DEEP_LINK = /^korvalent:\/\/invite\/(.+)$/i;

export function extractInviteToken(text: string): string | null {
  const input = text.trim();
  if (input === '') return null;
  let candidate: string;
  const deepLink = DEEP_LINK.exec(input);
  if (deepLink) {
    candidate = deepLink[1];
  } else {
    const hash = input.lastIndexOf('#');
    candidate = hash >= 0 ? input.slice(hash + 1) : input;
  }
  if (candidate.startsWith('invite=')) candidate = candidate.slice('invite='.length);
  const cut = candidate.search(/[/?#]/);
  if (cut >= 0) candidate = candidate.slice(0, cut);
  try {
    candidate = decodeURIComponent(candidate);
  } catch {
    // A malformed escape: the text was not percent-encoded, keep it.
  }
  candidate = candidate.trim();
  return candidate === '' ? null : candidate;
}

function base64UrlBytes(token: string): Uint8Array {
  let b64 = token.trim().replace(/-/g, '+').replace(/_/g, '/');
  if (b64.length % 4 === 1) throw new Error('bad length');
  while (b64.length % 4 !== 0) b64 += '=';
  // atob forgives embedded white space; a token must not carry any.
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(b64)) throw new Error('bad character');
  const binary = atob(b64);
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function decodeInviteToken(token: string): InvitePayload {
  let bytes: Uint8Array;
  try {
    bytes = base64UrlBytes(token);
  } catch {
    throw new Error('Invalid invite code: not valid base64url');
  }
  // Malformed UTF-8 becomes replacement characters here, so that only the
  // JSON and field checks of the shared reader can reject the text.
  const text = new TextDecoder('utf-8').decode(bytes);
  return decodeSharedToken(toBase64Url(new TextEncoder().encode(text)));
}

/** The invite a text carries; null when it carries no token; throws the decoder's messages. */
export function parseInviteInput(text: string): InvitePayload | null {
  const token = extractInviteToken(text);
  return token === null ? null : decodeInviteToken(token);
}
