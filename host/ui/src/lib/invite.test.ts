import { encodeInviteToken } from 'korvalent-frontend/formats';
import { describe, expect, it } from 'vitest';

import { decodeInviteToken, extractInviteToken, parseInviteInput } from './invite';

const payload = { v: 1, offer_id: '0123456789abcdef0123456789abcdef', sponsor: 'ab'.repeat(32), net: 'testnet' };
const token = encodeInviteToken(payload);

function tokenOf(value: unknown): string {
  const bytes = new TextEncoder().encode(typeof value === 'string' ? value : JSON.stringify(value));
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function rawToken(bytes: number[]): string {
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A token whose text needs padding and carries "-" or "_": percent-encoding
// the minus must give the same invite.
const dashed = (() => {
  for (let i = 0; ; i++) {
    const t = tokenOf({ ...payload, net: `n${'?'.repeat(i)}>` });
    if (/[-_]/.test(t) && t.length % 4 !== 0) return t;
  }
})();

describe('parseInviteInput', () => {
  it.each([
    ['the bare token', token],
    ['the bare token with padding', `${token}${'='.repeat((4 - (token.length % 4)) % 4)}`],
    ['the deep link', `korvalent://invite/${token}`],
    ['the deep link in upper case', `KORVALENT://INVITE/${token}`],
    ['the deep link with a trailing slash', `korvalent://invite/${token}/`],
    ['the deep link with a query', `korvalent://invite/${token}?x=1`],
    ['the web site link', `https://korvalent.net/i/#${token}`],
    ['the app fragment', `#invite=${token}`],
    ['a link with the app fragment', `https://example.org/app#invite=${token}`],
    ['surrounding blanks', `  \n${token}\t `],
  ])('reads %s', (_label, text) => {
    expect(parseInviteInput(text)).toEqual(payload);
  });

  it('reads a percent-encoded token', () => {
    const encoded = dashed.replace(/-/g, '%2D').replace(/_/g, '%5F');
    expect(encoded).not.toBe(dashed);
    expect(parseInviteInput(encoded)).toEqual(parseInviteInput(dashed));
  });

  it.each([
    ['an empty text', ''],
    ['blanks', '   \t'],
    ['a lone "#"', '#'],
    ['an empty app fragment', '#invite='],
    ['a fragment of blanks', 'https://x/#   '],
  ])('finds no token in %s', (_label, text) => {
    expect(extractInviteToken(text)).toBeNull();
    expect(parseInviteInput(text)).toBeNull();
  });

  it.each([
    ['another link of the scheme', 'korvalent://open/x', 'Invalid invite code: not valid base64url'],
    ['a character outside the alphabet', `${token.slice(0, 8)}!${token.slice(9)}`, 'Invalid invite code: not valid base64url'],
    ['a length leaving a remainder of 1', 'abcde', 'Invalid invite code: not valid base64url'],
    ['bytes that are no JSON', tokenOf('not json'), 'Invalid invite code: not valid JSON'],
    ['a JSON array', tokenOf([1, 2]), 'Invalid invite code: missing fields'],
    ['no net', tokenOf({ v: 1, offer_id: 'aa', sponsor: 'bb' }), 'Invalid invite code: missing fields'],
    ['an empty sponsor', tokenOf({ ...payload, sponsor: '' }), 'Invalid invite code: missing fields'],
    ['a version given as text', tokenOf({ ...payload, v: '1' }), 'Invalid invite code: missing fields'],
    ['version 2', tokenOf({ ...payload, v: 2 }), 'Unsupported invite version: 2'],
  ])('rejects %s', (_label, text, message) => {
    expect(() => parseInviteInput(text)).toThrow(message);
  });

  it('keeps a malformed escape as it stands', () => {
    expect(extractInviteToken('abc%zz')).toBe('abc%zz');
  });

  it('accepts another network and drops unknown members', () => {
    expect(parseInviteInput(tokenOf({ ...payload, net: 'mainnet', extra: true }))).toEqual({ ...payload, net: 'mainnet' });
  });

  it('reads malformed UTF-8 as replacement characters instead of failing', () => {
    const json = new TextEncoder().encode(JSON.stringify({ ...payload, net: 'X' }));
    const at = json.indexOf('X'.charCodeAt(0));
    const bytes = [...json.slice(0, at), 0xff, ...json.slice(at + 1)];
    expect(decodeInviteToken(rawToken(bytes))).toEqual({ ...payload, net: '\ufffd' });
  });
});
