// Two people on the feed's test build (its actions mined at the lowered
// difficulty; a browser identity's own proof is the shipped one), each in
// headless Chromium with a browser identity of their own (direct messages
// need the seed on the device), each on a stand-in of their own over one
// shared store. Ada creates an invite link; Grace redeems it while
// creating her identity, is sponsored, and her introduction arrives as a
// request in Ada's inbox; Ada accepts and both write and read the
// conversation. Screenshots of each step go to $FEED_SHOTS.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { launchChromium, openClient, shown, startQn, type ClientPage, type RunningNode } from 'korvalent-frontend/testing';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const WEB_DIR = process.env.FEED_WEB_DIR ?? path.join(repoRoot, 'build/tests/e2e/feed-client-test-web');
const SHOTS = process.env.FEED_SHOTS ?? path.join(repoRoot, 'build/tests/e2e/forum-shots/feed-pair-browser');

// What the page shows: the bound for ordinary steps, and for the steps that
// mine a proof of work in the page (an identity's at the shipped difficulty).
const SHOW_MS = 60_000;
const MINING_MS = 240_000;

type Person = ClientPage;

const nodes: RunningNode[] = [];
let storeDir: string;
let browser: Browser;
let ada: Person;
let grace: Person;

/** The feed served alone from 127.0.0.1, its page naming `node` as its node. */
async function open(name: string, node: RunningNode): Promise<Person> {
  const person = await openClient(browser, name, WEB_DIR, node);
  // A standalone feed beside a node that holds an identity shows that
  // identity and offers no browser one; the stand-in always holds one, so
  // this page sees its node as one without an identity loaded. Every other
  // call reaches the stand-in.
  await person.page.route(`${node.endpoint}/**`, async (route) => {
    const body = route.request().postDataJSON() as { id?: unknown; method?: string } | null;
    if (body?.method !== 'get_identity_info') return route.continue();
    return route.fulfill({
      contentType: 'application/json',
      body: JSON.stringify({ jsonrpc: '2.0', id: body.id, result: { has_identity: false } }),
    });
  });
  return person;
}

/** Clicks `target` once it is there; a failure names what the page showed. */
async function press(who: Person, target: Locator, timeout = SHOW_MS): Promise<void> {
  await shown(who, target, timeout);
  try {
    await target.first().click({ timeout: SHOW_MS });
  } catch (e) {
    const seen = await who.page.evaluate(() => `${location.pathname} ${document.body.innerText.slice(0, 2000)}`).catch(() => '');
    throw new Error(`${who.name} could not click ${String(target)}: ${seen} ${who.errors.join('; ')}`, { cause: e });
  }
}

async function shot(who: Person, name: string): Promise<void> {
  await who.page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

/** Creates and saves a browser identity on the identity page, with an invite link when one is given. */
async function createIdentity(who: Person, invite?: string): Promise<void> {
  const { page } = who;
  await page.goto(`${who.site.origin}/client/identity`);
  await shown(who, page.getByRole('button', { name: 'Generate New Identity' }));
  if (invite) {
    await page.getByPlaceholder('Paste invite link or code').fill(invite);
    await shown(who, page.getByText(/Invite looks good/));
  }
  await press(who, page.getByRole('button', { name: 'Generate New Identity' }));
  await press(who, page.getByRole('button', { name: 'Start Mining PoW' }));
  await press(who, page.getByRole('button', { name: 'Save Identity' }), MINING_MS);
  await press(who, page.getByRole('checkbox', { name: /I have saved my backup key/ }));
  await press(who, page.getByRole('button', { name: 'Continue' }));
  // The identity is stored once the layout offers what needs one.
  await shown(who, page.getByRole('navigation', { name: 'Main navigation' }).getByRole('link', { name: 'Messages' }));
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  // Ada's stand-in sponsors whoever it serves; Grace's does not, so her
  // sponsorship is the invite's. Both keep their records in one store.
  storeDir = mkdtempSync(path.join(tmpdir(), 'feed-pair-'));
  const store = ['--store', path.join(storeDir, 'shared.sqlite')];
  nodes.push(await startQn({ extraArgs: [...store, '--auto-sponsor'] }));
  nodes.push(await startQn({ extraArgs: store }));
  browser = await launchChromium();
  ada = await open('Ada', nodes[0]!);
  grace = await open('Grace', nodes[1]!);
});

afterAll(async () => {
  await browser?.close();
  await ada?.site.close();
  await grace?.site.close();
  await Promise.all(nodes.map((n) => n.stop()));
  if (storeDir) rmSync(storeDir, { recursive: true, force: true });
});

describe('two browser identities on two stand-ins over one store', () => {
  it('invite link, sponsored redemption, the introduction accepted, and messages both ways', async () => {
    // Ada: an identity, then an invite link from her sponsorship page.
    await createIdentity(ada);
    await ada.page.goto(`${ada.site.origin}/client/sponsorship`);
    await (await shown(ada, ada.page.getByRole('button', { name: 'My Offers' }).or(ada.page.getByRole('tab', { name: 'My Offers' })))).click();
    await (await shown(ada, ada.page.getByRole('button', { name: 'Create Invite Link' }))).click();
    await shown(ada, ada.page.getByRole('dialog'));
    await ada.page.getByRole('dialog').locator('button[type="submit"]').click();
    const linkBox = await shown(ada, ada.page.locator('[aria-label="Invite link"]'), MINING_MS);
    const link = (await linkBox.textContent())!.trim();
    expect(link).toMatch(/^https:\/\/korvalent\.org\/i\/#/);
    await shot(ada, '01-ada-invite-link');

    // Grace: an identity made with the link; the claim is approved and the
    // introduction sent.
    await createIdentity(grace, link);
    const outcome = await shown(grace, grace.page.getByRole('heading', { name: /You're in|didn't work/ }), MINING_MS);
    const heading = (await outcome.textContent()) ?? '';
    if (!heading.startsWith("You're in")) throw new Error(`the redemption failed: ${await grace.page.locator('body').innerText()}`);
    expect(heading).toMatch(/^You're in \u2014 sponsored by /);
    await shown(grace, grace.page.getByText(/We've sent your friend a message request/));
    await shot(grace, '02-grace-redeemed');
    await grace.page.getByRole('button', { name: 'Start exploring' }).click();

    // Ada's inbox holds the request; she accepts it.
    await ada.page.goto(`${ada.site.origin}/client/dm`);
    const requests = await shown(ada, ada.page.getByRole('region', { name: 'Pending Requests' }));
    expect(await requests.locator('li').count()).toBe(1);
    await shot(ada, '03-ada-request');
    await requests.getByRole('button', { name: 'Accept' }).click();
    // Accepting opens the conversation, named after the two of them.
    await shown(ada, ada.page.getByRole('heading', { name: / <> / }), MINING_MS);
    await shot(ada, '04-ada-accepted');

    const send = async (who: Person, text: string) => {
      const { page } = who;
      await (await shown(who, page.getByPlaceholder('Write a message...'))).fill(text);
      await page.getByRole('button', { name: 'Send' }).click();
      await shown(who, page.getByRole('list', { name: 'Messages' }).locator('li', { hasText: text }).filter({ hasNotText: 'Pending' }), MINING_MS);
    };
    await send(ada, 'Hello Grace, welcome!');
    await shot(ada, '05-ada-wrote');

    // Grace reads Ada's message in the conversation her introduction opened, and answers.
    await grace.page.goto(`${grace.site.origin}/client/dm`);
    await (await shown(grace, grace.page.getByRole('region', { name: 'Conversations' }).getByRole('link'))).click();
    await shown(grace, grace.page.getByRole('list', { name: 'Messages' }).getByText('Hello Grace, welcome!'));
    await send(grace, 'Thank you, Ada!');
    await shot(grace, '06-grace-answered');

    // Ada's open conversation shows the answer.
    await shown(ada, ada.page.getByRole('list', { name: 'Messages' }).getByText('Thank you, Ada!'));
    await shot(ada, '07-ada-read');
    expect(ada.errors).toEqual([]);
    expect(grace.errors).toEqual([]);
  }, 900_000);
});
