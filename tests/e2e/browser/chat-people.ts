// People in the chat's test build in headless Chromium: a page that records
// the parameters of every node call it makes, and a browser identity made
// on the chat's identity page.
import type { Browser, Locator } from 'playwright-core';

import { openClient, shown, type ClientPage, type RunningNode } from 'korvalent-frontend/testing';

export const SHOW_MS = 60_000;
// Steps that mine in the page, and waits that span a list's refresh.
export const LONG_MS = 180_000;

export interface Person extends ClientPage {
  /** The parameters of every node call the page made, by method. */
  calls: Map<string, Record<string, unknown>[]>;
  /** The text of every node answer the page received. */
  answers: string[];
}

/** The chat's test build served alone from 127.0.0.1, naming `node` as its node. */
export async function openPerson(browser: Browser, name: string, webDir: string, node: RunningNode): Promise<Person> {
  const person: Person = { ...(await openClient(browser, name, webDir, node)), calls: new Map(), answers: [] };
  const { page } = person;
  page.on('request', (r) => {
    if (!r.url().startsWith(node.endpoint) || r.method() !== 'POST') return;
    const body = r.postDataJSON() as { method?: string; params?: Record<string, unknown> } | null;
    if (!body?.method) return;
    person.calls.set(body.method, [...(person.calls.get(body.method) ?? []), body.params ?? {}]);
  });
  page.on('response', (r) => {
    if (r.url().startsWith(node.endpoint)) void r.text().then((t) => person.answers.push(t), () => undefined);
  });
  return person;
}

export async function press(who: Person, target: Locator, timeout = SHOW_MS): Promise<void> {
  await (await shown(who, target, timeout)).click();
}

/** Creates and saves a browser identity on the chat's identity page; its public key. */
export async function createIdentity(who: Person): Promise<string> {
  const { page } = who;
  await page.goto(`${who.site.origin}/client/identity`);
  await press(who, page.getByRole('button', { name: 'Generate Identity', exact: true }));
  await press(who, page.getByRole('button', { name: 'Start Mining PoW' }));
  await press(who, page.getByRole('button', { name: 'Save Identity' }), LONG_MS);
  // Saved once the page shows it, or has gone on to the chat.
  await shown(who, page.getByRole('heading', { name: 'Your Identity' }).or(page.getByRole('link', { name: 'Home - Direct Messages' })));
  // The page names only the address; its key is the one the chat asks its
  // node about once it opens.
  await page.goto(`${who.site.origin}/client/`);
  const end = Date.now() + SHOW_MS;
  for (;;) {
    const key = [...who.calls.values()]
      .flat()
      .map((p) => p.user ?? p.user_id)
      .find((u): u is string => typeof u === 'string' && /^[0-9a-f]{64}$/.test(u));
    if (key) return key;
    if (Date.now() > end) throw new Error(`${who.name}'s chat never asked its node about its own key: ${[...who.calls.keys()].join(', ')}`);
    await page.waitForTimeout(250);
  }
}
