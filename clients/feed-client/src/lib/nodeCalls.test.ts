import { createNodeQueryClient, KorvalentRpc } from 'korvalent-frontend';
import { startQn, type RunningNode } from 'korvalent-frontend/testing';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { chatServerIdsQuery } from '../hooks/useChatServers';
import { toFeedItem } from './feed';
import { foreignItem } from './foreignItems';
import { feedCalls, NO_REACTION_IDENTITY } from './nodeCalls';

describe('the feed node calls against the stand-in node', () => {
  let qn: RunningNode;
  beforeAll(async () => {
    qn = await startQn({
      fixture: {
        spaces: [{ name: 'General' }, { name: '@wiki:Help' }, { name: 'Lounge' }, { name: 'Orchard' }],
        posts: [
          { ref: 'p', space: 'General', author: 'node', title: 'Hi', body: 'there', created_at: 1700000000 },
          { ref: 'channel', space: 'Lounge', author: 'node', title: 'general', body: '', created_at: 1700000000 },
          // Known to the node, its text not (yet) held.
          { ref: 'held', space: 'Orchard', author: 'node', title: 'Pruning', body: 'In late winter.', held: 'body', created_at: 1700000000 },
        ],
      },
    });
  }, 60_000);
  afterAll(async () => {
    await qn?.stop();
  });

  it('lists spaces without app spaces, counting only those kept', async () => {
    const calls = feedCalls(new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }));
    const listed = await calls.listSpaces();
    const names = listed.spaces.map((space) => space.name);
    expect(names).toContain('General');
    expect(names).not.toContain('@wiki:Help');
    expect(listed.spaces.every((space) => !space.app)).toBe(true);
    expect(listed.total).toBe(listed.spaces.length);
    // The stored body carries the title; the content lists read it so.
    const general = listed.spaces.find((space) => space.name === 'General')!;
    const content = await calls.listSpaceContent(general.space_id);
    expect(content.items.map((item) => item.body)).toEqual(['Hi\n\nthere']);
  }, 30_000);

  it('tells a post whose text the node does not hold from a chat channel, and so a chat server from a space', async () => {
    const calls = feedCalls(new KorvalentRpc({ endpoint: qn.endpoint, authHeader: qn.authHeader }));
    const ids = Object.fromEntries((await calls.listSpaces()).spaces.map((space) => [space.name, space.space_id]));
    const first = async (name: string) => toFeedItem((await calls.listSpaceContent(ids[name]!)).items[0]!, 'space', ids[name]!);
    const channel = await first('Lounge');
    const held = await first('Orchard');
    expect([channel.bodyMissing, foreignItem(channel)?.kind]).toEqual([undefined, 'Chat channel']);
    expect([held.title, held.bodyMissing, foreignItem(held)]).toEqual(['Pruning', true, null]);
    const servers = await createNodeQueryClient().fetchQuery(chatServerIdsQuery(calls, [ids.Lounge!, ids.Orchard!]));
    expect([...servers]).toEqual([ids.Lounge]);
  }, 30_000);

  it('refuses the own-reaction lookup without an identity before sending it', async () => {
    let sent = 0;
    const calls = feedCalls({
      call: (() => {
        sent += 1;
        return Promise.resolve({});
      }) as KorvalentRpc['call'],
    });
    await expect(calls.getUserReactions('sha256:' + '0'.repeat(64))).rejects.toThrow(NO_REACTION_IDENTITY);
    expect(sent).toBe(0);
  });
});
