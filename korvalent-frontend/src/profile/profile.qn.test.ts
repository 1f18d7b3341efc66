// One identity writes its profile (a display name and an avatar) through
// the real stand-in node; another client reads it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { nodeActor, seedActor, sponsorThroughMarket, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { initRpc } from '../rpc/rpc';
import { uploadMedia } from '../media/media';
import { getUserProfile, mapCompactProfile, mapUserProfile } from './profile';
import { saveProfile } from './profileSave';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

let qn: RunningNode;
let node: NodeActor;
const writers = { forum: seedActor('1a'.repeat(32)), feed: seedActor('2b'.repeat(32)) };

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
  await sponsorThroughMarket(node, writers.forum, writers.feed);
});
afterAll(() => qn?.stop());

// A 1x1 PNG.
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

describe('profiles through the stand-in', () => {
  it.each(['forum', 'feed'] as const)('%s: a name and an avatar written by one identity read by another client', async (client) => {
    const writer = writers[client];
    const upload = await uploadMedia(node.rpc, PNG, 'image/png');
    const ids = await saveProfile({
      rpc: node.rpc,
      authorPublicKey: writer.publicKey,
      signer: writer.signer,
      actions: CLIENT_PROFILES[client].signedActions!,
      options: CLIENT_PROFILES[client].memberProfiles,
      fields: { displayName: ` ${client} writer `, bio: 'hello', website: 'example.com' },
      avatar: { mediaHash: upload.media_hash, mediaType: 'image/png' },
    });
    expect(ids).toHaveLength(client === 'forum' ? 2 : 1);

    const reader = initRpc({ endpoint: qn.endpoint });
    const result = await getUserProfile(reader, writer.publicKey);
    const view = mapUserProfile(writer.publicKey, '', result, CLIENT_PROFILES.forum.memberProfiles);
    expect(view.exists).toBe(true);
    expect(view.info).toMatchObject({ displayName: `${client} writer`, bio: 'hello', website: 'example.com' });
    expect(view.avatar?.contentId.replace(/^sha256:/, '')).toBe(upload.media_hash.replace(/^sha256:/, ''));
    // Seconds from the node, milliseconds in the view: within a minute of now.
    expect(Math.abs(view.info!.updatedAt - Date.now())).toBeLessThan(60_000);
    expect(mapCompactProfile(writer.publicKey, result).info?.avatarUrl).toBe(view.avatar?.contentId);
  });

  it('a member without a profile reads as none', async () => {
    const reader = initRpc({ endpoint: qn.endpoint });
    expect(mapUserProfile('99'.repeat(32), '', await getUserProfile(reader, '99'.repeat(32)), CLIENT_PROFILES.feed.memberProfiles).exists).toBe(false);
  });
});
