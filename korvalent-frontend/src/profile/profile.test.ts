import { describe, expect, it } from 'vitest';

import {
  combinedProfileBody,
  getAvatarColor,
  getAvatarInitials,
  getDjb2AvatarColor,
  mapCompactProfile,
  mapUserProfile,
  parseReputation,
  profileInfoJson,
  safeColor,
  shortenId,
  websiteLink,
} from './profile';
import type { ProfileRpcResult } from '../types/node';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

const key = 'ab'.repeat(32);

describe('decoding get_user_profile', () => {
  it.each<[string, ProfileRpcResult, boolean, boolean]>([
    ['null', null, false, false],
    ['avatar only', { updated_at: 5, avatar_content_id: 'c'.repeat(64) }, true, true],
    ['avatar_url when no content id', { updated_at: 5, avatar_url: 'd'.repeat(64) }, true, true],
    ['nothing set', { updated_at: 5 }, false, true],
    ['name only', { updated_at: 5, display_name: 'Ann' }, true, true],
  ])('%s: exists in forum/feed %s, in chat %s', (_n, result, forumExists, chatExists) => {
    expect(mapUserProfile(key, 'sp', result, CLIENT_PROFILES.forum.memberProfiles).exists).toBe(forumExists);
    expect(mapCompactProfile(key, result).exists).toBe(chatExists);
  });

  it('maps the node seconds to the milliseconds the posts carry, avatar_content_id before avatar_url', () => {
    const p = mapUserProfile(key, 'sp', { updated_at: 1_700_000_000, avatar_content_id: 'x1', avatar_url: 'x2', display_name: 'A' }, CLIENT_PROFILES.feed.memberProfiles);
    expect(p.info?.updatedAt).toBe(1_700_000_000_000);
    expect(p.avatar).toEqual({ contentId: 'x1', format: 'png', updatedAt: 1_700_000_000_000 });
    expect(p.reputation).toBeNull();
    expect(mapCompactProfile(key, { updated_at: 0 }).info?.updatedAt).toBe(0);
  });

  it.each([
    ['#1e293b', '#1e293b'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
    ['hsl(200 50% 40% / 0.5)', 'hsl(200 50% 40% / 0.5)'],
    ['red', 'red'],
    ['url(https://evil.example/x.png)', null],
    ['red; background-image: url(x)', null],
    ['var(--x)', null],
    ['#12345', null],
    [42, null],
  ])('banner colour %s reads as %s', (input, expected) => {
    expect(safeColor(input)).toBe(expected);
    const p = mapUserProfile(key, 'sp', { updated_at: 1, display_name: 'A', banner_color: input }, CLIENT_PROFILES.forum.memberProfiles);
    expect(p.info?.bannerColor).toBe(expected ?? undefined);
  });

  it.each([
    ['example.com', 'example.com', 'https://example.com/'],
    ['https://example.com/a', 'example.com/a', 'https://example.com/a'],
    ['HTTP://example.com', 'example.com', 'http://example.com/'],
    ['javascript:alert(1)', 'javascript:alert(1)', null],
    ['ftp://example.com', 'ftp://example.com', null],
    ['http://', '', null],
  ])('website %s shows %s linking to %s', (site, text, href) => {
    expect(websiteLink(site)).toEqual({ text, href });
  });

  it('drops a website that is not an http or https address from another member', () => {
    const p = mapUserProfile(key, 'sp', { updated_at: 1, website: 'javascript:alert(1)', bio: 'b' }, CLIENT_PROFILES.forum.memberProfiles);
    expect(p.info?.website).toBeUndefined();
    expect(mapCompactProfile(key, { updated_at: 1, website: 'data:text/html,x' }).info?.website).toBeUndefined();
  });

  it('reads a reputation only with a numeric score, with its defaults', () => {
    expect(parseReputation({ effect: 'Boosted' })).toBeNull();
    expect(parseReputation('x')).toBeNull();
    expect(parseReputation({ score: 3, has_illegal_flags: 'yes' })).toEqual({
      score: 3, effect: 'Normal', badge: '', ageDays: 0, netSpamFlags: 0, hasIllegalFlags: false, totalPosts: 0,
    });
    expect(parseReputation({ score: 1, effect: 'E', badge: 'B', age_days: 4, net_spam_flags: 2, has_illegal_flags: true, total_posts: 9 })).toEqual({
      score: 1, effect: 'E', badge: 'B', ageDays: 4, netSpamFlags: 2, hasIllegalFlags: true, totalPosts: 9,
    });
  });
});

describe('profile bodies', () => {
  it('leaves out empty members and joins the feed segments with ---', () => {
    const info = profileInfoJson({ displayName: ' Ann ', bio: '', website: '  ' }, 7);
    expect(JSON.stringify(info)).toBe('{"displayName":"Ann","updatedAt":7}');
    expect(combinedProfileBody(info, { contentId: 'h', format: 'jpeg', updatedAt: 7 })).toBe(
      '[PROFILE_AVATAR]{"contentId":"h","format":"jpeg","updatedAt":7}\n---\n[PROFILE_INFO]{"displayName":"Ann","updatedAt":7}',
    );
  });
});

describe('names, colours, initials', () => {
  it.each([
    ['Ann Marie Smith', undefined, 'forum', 'AS'],
    ['alice', undefined, 'forum', 'AL'],
    [undefined, 'vx1qwerty', 'forum', 'VX'],
    [undefined, 'vx1qwerty', 'chat', 'QW'],
    [undefined, 'qn1zzz', 'chat', 'ZZ'],
    ['  ', '', 'forum', '??'],
  ] as const)('%s / %s (%s) gives %s', (name, id, client, initials) => {
    expect(getAvatarInitials(name, id, CLIENT_PROFILES[client].memberProfiles.initialsSkipAddressPrefix)).toBe(initials);
  });

  it('colours are stable hsl texts in range', () => {
    for (const colour of [getAvatarColor(key), getDjb2AvatarColor(key), getDjb2AvatarColor('')]) {
      const m = /^hsl\((\d+), (\d+)%, (\d+)%\)$/.exec(colour)!;
      expect(Number(m[1])).toBeLessThan(360);
      expect(Number(m[2])).toBeGreaterThanOrEqual(60);
      expect(Number(m[3])).toBeGreaterThanOrEqual(45);
    }
    // x = 5381 for the empty id: bytes 0x05 0x15 0 0.
    expect(getDjb2AvatarColor('')).toBe(`hsl(${(5 + 256 * 0x15) % 360}, 60%, 45%)`);
    expect(getAvatarColor(key)).toBe(getAvatarColor(key));
  });

  it('shortens ids over 12 characters', () => {
    expect(shortenId('abcdefabcdef')).toBe('abcdefabcdef');
    expect(shortenId('abcdefabcdef0')).toBe('abcdef...def0');
  });
});
