// App spaces as the real stand-in node lists them: it parses "@wiki:" names
// itself and hands back the tag and the clean name.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { createSpaceAsNode, nodeActor, type NodeActor } from '../testing/actions';
import { startQn, type RunningNode } from '../testing/qn';
import { isAppSpace } from './identifiers';

let qn: RunningNode;
let node: NodeActor;

beforeAll(async () => {
  qn = await startQn();
  node = await nodeActor(qn);
});
afterAll(() => qn?.stop());

describe('list_spaces of qn', () => {
  it('isAppSpace keeps a wiki space out of a general list and lets a social space through', async () => {
    const social = await createSpaceAsNode(node, 'General Talk');
    const wiki = await createSpaceAsNode(node, '@wiki:Recipes');
    const { spaces } = await node.rpc.call('list_spaces', {});
    const byId = new Map(spaces.map((s) => [s.space_id, s]));
    expect(byId.get(wiki)).toMatchObject({ name: 'Recipes', app: 'wiki' });
    expect(isAppSpace(byId.get(wiki)!)).toBe(true);
    expect(isAppSpace(byId.get(social)!)).toBe(false);
    expect(spaces.filter((s) => !isAppSpace(s)).map((s) => s.space_id)).toEqual([social]);
  });
});
