// A report and the wiki's counter-attestation through the real stand-in:
// both accepted and counted in get_spam_status.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { createSpaceAsNode, nodeActor, seedActor, sponsorThroughMarket, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { ActionType, computePow, createChallenge, getConfig, getDifficulty, solutionToRpcParams } from '../pow/actionPow';
import { readHexBytes, utf8Bytes } from '../shared/encoding';
import { postContent, sendCounterAttestation, sendPost, sendSpamReport } from '../signing/signedActions';
import { getSpamStatus, mapSpamStatus } from './spam';
import { CLIENT_PROFILES } from '../testing/clientProfiles';

let qn: RunningNode;
let node: NodeActor;
const reporter = seedActor('3c'.repeat(32));
const defender = seedActor('4d'.repeat(32));

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
  await sponsorThroughMarket(node, reporter, defender);
});
afterAll(() => qn?.stop());

describe('reports through the stand-in', () => {
  it('a report and a wiki counter-attestation are accepted and show in the status', async () => {
    const spaceId = await createSpaceAsNode(node, 'reports');
    const challenge = await createChallenge(ActionType.Post, utf8Bytes(postContent('t', 'spam')), readHexBytes(node.publicKey, 32)!, getDifficulty(ActionType.Post));
    const proof = solutionToRpcParams(await computePow(challenge, getConfig()));
    const postId = await sendPost(
      node.rpc,
      { spaceId, title: 't', body: 'spam', authorPublicKey: node.publicKey, signer: node.signer, proof },
      CLIENT_PROFILES.forum.signedActions!,
    );
    const wiki = CLIENT_PROFILES.wiki.signedActions!;
    expect(
      await sendSpamReport(node.rpc, { contentId: postId, reason: 'advertising', attesterPublicKey: reporter.publicKey, signer: reporter.signer }, wiki),
    ).toMatchObject({ success: true });
    expect(
      await sendCounterAttestation(node.rpc, { contentId: postId, attesterPublicKey: defender.publicKey, signer: defender.signer }, wiki),
    ).toMatchObject({ success: true });
    const status = mapSpamStatus(await getSpamStatus(node.rpc, postId));
    expect(status).toMatchObject({ attestationCount: 1, counterCount: 1, reasons: ['advertising'] });
  });
});
