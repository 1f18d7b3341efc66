// A direct message between two browser identities in the chat's test build
// in headless Chromium, each on a stand-in of its own over one shared
// store. Ada asks for the conversation from the new-DM dialog; Bea finds
// the request in her DM panel and accepts it; messages go both ways, each
// sealed with the key Ada's request shared, and the shared store holds none
// of their texts in the clear. Screenshots go to $CHAT_DM_SHOTS.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchChromium, shown, startQn, type RunningNode } from 'korvalent-frontend/testing';

import { createIdentity, LONG_MS, openPerson, press, SHOW_MS, type Person } from './chat-people';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const WEB_DIR = process.env.CHAT_WEB_DIR ?? path.join(repoRoot, 'build/tests/e2e/chat-client-test-web');
const SHOTS = process.env.CHAT_DM_SHOTS ?? path.join(repoRoot, 'build/tests/e2e/forum-shots/chat-dm');
const nodes: RunningNode[] = [];
let storeDir: string;
let browser: Browser;
let ada: Person;
let bea: Person;

const open = (name: string, node: RunningNode) => openPerson(browser, name, WEB_DIR, node);
const shot = (who: Person, name: string) => who.page.screenshot({ path: path.join(SHOTS, `${name}.png`) });

const bubble = (who: Person, text: string, own: boolean) =>
  who.page.locator(`.chat-dm-bubble${own ? '.own' : ':not(.own)'}:not(.pending):not(.failed) .chat-dm-text`, { hasText: text });

async function write(who: Person, text: string): Promise<void> {
  const field = await shown(who, who.page.locator('textarea.chat-dm-field:not([disabled])'), LONG_MS);
  await field.fill(text);
  await press(who, who.page.getByRole('button', { name: 'Send', exact: true }));
  await shown(who, bubble(who, text, true), LONG_MS);
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  storeDir = mkdtempSync(path.join(tmpdir(), 'chat-dm-'));
  const store = ['--store', path.join(storeDir, 'shared.sqlite'), '--auto-sponsor'];
  const started = Promise.all([0, 1].map(() => startQn({ extraArgs: store })));
  [browser] = await Promise.all([launchChromium(), started.then((list) => nodes.push(...list))]);
  ada = await open('Ada', nodes[0]!);
  bea = await open('Bea', nodes[1]!);
});

afterAll(async () => {
  await browser?.close();
  await ada?.site.close();
  await bea?.site.close();
  await Promise.all(nodes.map((n) => n.stop()));
  if (storeDir) rmSync(storeDir, { recursive: true, force: true });
});

describe('a direct message between two browser identities', () => {
  it('is requested, accepted in the DM panel and carries sealed messages both ways', async () => {
    const [, beaKey] = await Promise.all([createIdentity(ada), createIdentity(bea)]);
    await ada.page.setViewportSize({ width: 1280, height: 800 });
    await bea.page.setViewportSize({ width: 1000, height: 680 });

    // Ada asks from the new-DM dialog; the request shares a key for Bea.
    await press(ada, ada.page.getByRole('button', { name: '+ New DM' }));
    await (await shown(ada, ada.page.getByPlaceholder('vx1...'))).fill(beaKey);
    await shot(ada, '01-ada-new-dm');
    await press(ada, ada.page.getByRole('button', { name: 'Send Request' }));
    await shown(ada, ada.page.getByText('Sent!'), LONG_MS);
    const request = ada.calls.get('request_dm')!.at(-1)!;
    expect(String(request.key_share)).toMatch(/^[0-9a-f]{144}$/);

    // Bea's DM panel lists the request; she accepts it and the conversation opens.
    await press(bea, bea.page.getByRole('button', { name: 'Accept DM request' }), LONG_MS);
    await shot(bea, '02-bea-accepted');
    expect(bea.calls.get('accept_dm')!.at(-1)!.key_share).toMatch(/^[0-9a-f]{144}$/);
    await bea.page.waitForURL(/\/client\/channels\/@me\/[0-9a-z]+$/, { timeout: SHOW_MS });

    const fromBea = 'Hello Ada, sealed between us two';
    await write(bea, fromBea);
    await shot(bea, '03-bea-wrote');

    // Ada opens the conversation from her panel and answers.
    await ada.page.goto(`${ada.site.origin}/client/channels/@me`);
    await press(ada, ada.page.locator('.chat-dm-open').first(), LONG_MS);
    await shown(ada, bubble(ada, fromBea, false), LONG_MS);
    const fromAda = 'Hi Bea, read and answered';
    await write(ada, fromAda);
    await shot(ada, '04-ada-answered');
    await shown(bea, bubble(bea, fromAda, false), LONG_MS);
    await shot(bea, '05-bea-reads-the-answer');

    // What went out was sealed.
    for (const who of [ada, bea]) {
      for (const reply of who.calls.get('submit_reply') ?? []) expect(String(reply.body)).toMatch(/^\[PRIVATE:v1:/);
    }
    const stored = readdirSync(storeDir, { withFileTypes: true })
      .filter((e) => e.isFile())
      .map((e) => readFileSync(path.join(storeDir, e.name)).toString('latin1'))
      .join('\n');
    for (const text of [fromBea, fromAda]) expect(stored.includes(text), text).toBe(false);
    expect(ada.errors).toEqual([]);
    expect(bea.errors).toEqual([]);
  }, 900_000);
});
