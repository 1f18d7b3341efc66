// Sponsorship invite tokens: an offer handed from one person to another as
// base64url JSON, carried in a link's fragment so it never reaches a server.

export interface InviteTokenPayload {
  v: number;
  offer_id: string;
  sponsor: string;
  net: string;
}

/**
 * How strictly a reader takes a token. The web clients read links pasted
 * into a form; the desktop also receives its own deep link and texts that
 * carry on after the token.
 */
export interface InviteReadOptions {
  /** Also take "korvalent://invite/<token>". */
  deepLink?: boolean;
  /** End the token at the first "/", "?" or "#" after it. */
  cutAtDelimiter?: boolean;
  /** Refuse white space and characters outside base64url inside the token. */
  strictBase64?: boolean;
  /** Malformed UTF-8 becomes replacement characters, so that only the JSON and field checks refuse it. */
  lenientUtf8?: boolean;
}

/** The desktop's reading. */
export const DESKTOP_INVITE_READING: Readonly<InviteReadOptions> = {
  deepLink: true,
  cutAtDelimiter: true,
  strictBase64: true,
  lenientUtf8: true,
};

const DEEP_LINK = /^korvalent:\/\/invite\/(.+)$/i;

function bytesToBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function encodeInviteToken(payload: Omit<InviteTokenPayload, 'v'> & { v?: number }): string {
  // Key order is part of the token: both ends must produce the same text.
  const json = JSON.stringify({ v: payload.v ?? 1, offer_id: payload.offer_id, sponsor: payload.sponsor, net: payload.net });
  return bytesToBase64Url(new TextEncoder().encode(json));
}

export function decodeInviteToken(token: string, options: InviteReadOptions = {}): InviteTokenPayload {
  let text: string;
  try {
    let b64 = token.trim().replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    // atob forgives embedded white space; a strict reader does not.
    if (options.strictBase64 && !/^[A-Za-z0-9+/]*={0,2}$/.test(b64)) throw new Error('bad character');
    const binary = atob(b64);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    text = new TextDecoder('utf-8', { fatal: !options.lenientUtf8 }).decode(bytes);
  } catch {
    throw new Error('Invalid invite code: not valid base64url');
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error('Invalid invite code: not valid JSON');
  }
  const o = parsed as Record<string, unknown> | null;
  if (
    typeof o !== 'object' ||
    o === null ||
    Array.isArray(o) ||
    typeof o.v !== 'number' ||
    typeof o.offer_id !== 'string' ||
    typeof o.sponsor !== 'string' ||
    typeof o.net !== 'string' ||
    o.offer_id === '' ||
    o.sponsor === ''
  ) {
    throw new Error('Invalid invite code: missing fields');
  }
  if (o.v !== 1) throw new Error(`Unsupported invite version: ${o.v}`);
  return { v: o.v, offer_id: o.offer_id, sponsor: o.sponsor, net: o.net };
}

/**
 * The operator's invite page; the token rides in the fragment, so it never
 * reaches the server. The apps' links and the desktop UI's hint name this one.
 */
export const INVITE_BASE_URL = 'https://korvalent.org/i/';

/** The link a sponsor hands out: the base address, "#" and the token. */
export function buildInviteUrl(token: string, baseUrl: string): string {
  return `${baseUrl.replace(/#.*$/, '')}#${token}`;
}

/** The token in a pasted link, "#invite=" fragment or bare token; null when empty. */
export function extractInviteToken(pasted: string, options: InviteReadOptions = {}): string | null {
  let text = pasted.trim();
  if (text === '') return null;
  const deepLink = options.deepLink ? DEEP_LINK.exec(text) : null;
  if (deepLink) {
    text = deepLink[1]!;
  } else {
    const hash = text.lastIndexOf('#');
    if (hash >= 0) text = text.slice(hash + 1);
  }
  if (text.startsWith('invite=')) text = text.slice('invite='.length);
  if (options.cutAtDelimiter) {
    const cut = text.search(/[/?#]/);
    if (cut >= 0) text = text.slice(0, cut);
  }
  try {
    text = decodeURIComponent(text);
  } catch {
    // Not percent-encoded after all: keep it as it is.
  }
  text = text.trim();
  return text === '' ? null : text;
}

/** Extract and decode; null when nothing was pasted, throws the decoder's errors. */
export function parseInviteInput(pasted: string, options: InviteReadOptions = {}): InviteTokenPayload | null {
  const token = extractInviteToken(pasted, options);
  return token === null ? null : decodeInviteToken(token, options);
}
