import type { ContentResult } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { channelCategory, channelDisplayName, channelsFromItems, ENCRYPTED_CHANNEL_NAME, groupChannels, LAST_READ_KEY, markChannelRead, readLastRead } from './channels';

const item = (over: Partial<ContentResult>): ContentResult =>
  ({ content_id: 'sha256:' + 'a'.repeat(64), content_type: 'Post', author_id: 'b'.repeat(64), space_id: 'sp1x', parent_id: null, created_at: 1_700_000_000_000, last_engagement: 0, title: 'general', body: 'general\n\n', engagement_count: 0, ...over }) as ContentResult;

describe('channels from a space listing', () => {
  it.each([
    ['[Dev] Frontend chat', 'Frontend chat', 'DEV', 'frontend-chat'],
    ['Support / General', 'Support / General', 'Support', 'support-general'],
    ['general', 'general', 'TEXT CHANNELS', 'general'],
    ['x'.repeat(40), 'x'.repeat(40), 'TEXT CHANNELS', 'x'.repeat(32)],
  ])('%s is named %s in %s and shown as %s', (title, name, category, shown) => {
    const [c] = channelsFromItems([item({ title })], {});
    expect(c!.name).toBe(name);
    expect(channelCategory(c!)).toBe(category);
    expect(channelDisplayName(c!.name)).toBe(shown);
  });

  it('keeps posts (also with a parent) and parentless non-replies, never replies', () => {
    const items = [
      item({ content_id: 'sha256:1', content_type: 'Reply', parent_id: null }),
      item({ content_id: 'sha256:2', content_type: 'Post', parent_id: 'sha256:9' }),
      item({ content_id: 'sha256:3', content_type: 'Other', parent_id: null }),
      item({ content_id: 'sha256:4', content_type: 'Other', parent_id: 'sha256:9' }),
    ];
    expect(channelsFromItems(items, {}).map((c) => c.id).sort()).toEqual(['sha256:2', 'sha256:3']);
  });

  it('names an untitled post by its text without the title separator the node stores', () => {
    // A post with an empty title is stored as "\n\n" + text.
    expect(channelsFromItems([item({ title: '', body: '\n\nRandom talk\nmore' })], {})[0]!.name).toBe('Random talk');
    expect(channelsFromItems([item({ title: null, body: null })], {})[0]!.name).toBe('Untitled');
  });

  it('marks a channel unread until opened, comparing second and millisecond times', () => {
    const id = 'sha256:' + 'c'.repeat(64);
    const at = (last: number, read?: number) => channelsFromItems([item({ content_id: id, last_engagement: last })], read === undefined ? {} : { [id]: read })[0]!.unreadCount;
    expect(at(1_700_000_000)).toBe(1);
    expect(at(1_700_000_000, 1_700_000_000_001)).toBe(0);
    expect(at(1_700_000_000, 1_699_999_999_999)).toBe(1);
    expect(at(1_700_000_000_500, 1_700_000_000_400)).toBe(1);
  });

  it('keeps a sealed name sealed until opened, and never reads it as a category', () => {
    const sealed = '[PRIVATE:v1:abcd]';
    const [locked] = channelsFromItems([item({ title: sealed, body: `${sealed}\n\n` })], {});
    expect(locked!.name).toBe(ENCRYPTED_CHANNEL_NAME);
    expect(locked!.category).toBeUndefined();
    expect(locked!.isEncrypted).toBe(true);
    const [open] = channelsFromItems([item({ title: sealed })], {}, Date.now(), new Map([[sealed, '[Ops] Night shift']]));
    expect([open!.name, open!.category]).toEqual(['Night shift', 'OPS']);
  });

  it('groups with INFORMATION first, then by name, newest first inside', () => {
    const list = channelsFromItems(
      [
        item({ content_id: 'sha256:a', title: '[Zeta] one', last_engagement: 1 }),
        item({ content_id: 'sha256:b', title: 'plain', last_engagement: 2 }),
        item({ content_id: 'sha256:c', title: '[Information] rules', last_engagement: 3 }),
        item({ content_id: 'sha256:d', title: '[Zeta] two', last_engagement: 4 }),
      ],
      {},
    );
    expect(groupChannels(list).map(([cat, cs]) => [cat, cs.map((c) => c.id)])).toEqual([
      ['INFORMATION', ['sha256:c']],
      ['TEXT CHANNELS', ['sha256:b']],
      ['ZETA', ['sha256:d', 'sha256:a']],
    ]);
  });
});

describe('the last-read map', () => {
  it('reads an unreadable value as empty and keeps other entries when marking', () => {
    localStorage.setItem(LAST_READ_KEY, 'not json');
    expect(readLastRead()).toEqual({});
    markChannelRead('a', 5);
    markChannelRead('b', 7);
    expect(readLastRead()).toEqual({ a: 5, b: 7 });
    localStorage.clear();
  });
});
