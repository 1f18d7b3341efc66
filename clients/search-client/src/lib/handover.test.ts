// Every hand-over route leads to a page the forum has, ids encoded.
import { describe, expect, it } from 'vitest';

import { handoverBase, handoverTarget, resultLinks, setHandoverBase } from './handover.ts';

const HEX = 'ab'.repeat(32);
const SPACE = 'sp1qqqsyqcyq5rqwzqf';

describe('handoverTarget', () => {
  it.each<[string, string | null, ReturnType<typeof handoverTarget>]>([
    ['/thread/' + HEX, SPACE, { kind: 'post', path: `/spaces/${SPACE}/thread/sha256:${HEX}` }],
    ['/thread/sha256:' + HEX, SPACE, { kind: 'post', path: `/spaces/${SPACE}/thread/sha256:${HEX}` }],
    // Without its space the forum has no page for a thread: the node is asked.
    ['/thread/' + HEX, null, { kind: 'post', contentId: `sha256:${HEX}` }],
    ['/post/' + HEX, null, { kind: 'post', contentId: `sha256:${HEX}` }],
    ['/space/' + SPACE, null, { kind: 'space', path: `/spaces/${SPACE}` }],
    ['/user/vx1abc', null, { kind: 'user', path: '/profile/vx1abc' }],
    ['/profile/' + HEX, null, { kind: 'user', path: `/profile/${HEX}` }],
    // Ids are one encoded segment each: nothing can climb out of the forum's route.
    ['/space/a%3Fb%23c', null, { kind: 'space', path: '/spaces/a%3Fb%23c' }],
    ['/user/..%2Fsettings', null, null],
    ['/thread/x', '../../settings?', { kind: 'post', path: '/spaces/..%2F..%2Fsettings%3F/thread/sha256:x' }],
    ['/space/%E0%A4%A', null, null],
    ['/nothing/x', null, null],
    ['/space/', null, null],
  ])('%s with space %s', (path, space, expected) => {
    expect(handoverTarget(path, space)).toEqual(expected);
  });

  it('builds the cards\' links with their ids encoded and the reply in the fragment', () => {
    expect(resultLinks.thread(HEX, SPACE)).toBe(`/thread/${HEX}?space=${SPACE}`);
    expect(resultLinks.reply('a/b', 'c&d', 'e f')).toBe('/thread/a%2Fb?space=c%26d#reply-e%20f');
    expect(resultLinks.space('x?y')).toBe('/space/x%3Fy');
    expect(resultLinks.user('u#1')).toBe('/user/u%231');
    // A link's path, as the router reads it, names the same target again.
    const link = new URL(resultLinks.reply(HEX, SPACE, 'r'), 'http://x');
    expect(handoverTarget(link.pathname, link.searchParams.get('space'))).toEqual({ kind: 'post', path: `/spaces/${SPACE}/thread/sha256:${HEX}` });
  });
});

describe('handoverBase', () => {
  const store = (value: string | null) => ({ getItem: () => value });
  it('has no address unless one is set', () => {
    expect(handoverBase(store(null))).toBeNull();
    expect(handoverBase(store('https://forum.example.org/'))).toBe('https://forum.example.org');
    expect(handoverBase(store('javascript:alert(1)'))).toBeNull();
  });
  it('stores only web addresses', () => {
    const kept = new Map<string, string>();
    const storage = { setItem: (k: string, v: string) => void kept.set(k, v), removeItem: (k: string) => void kept.delete(k) };
    expect(setHandoverBase('ftp://x', storage)).toBe(false);
    expect(setHandoverBase('http://localhost:5173', storage)).toBe(true);
    expect([...kept.values()]).toEqual(['http://localhost:5173']);
    expect(setHandoverBase('', storage)).toBe(true);
    expect(kept.size).toBe(0);
  });
});
