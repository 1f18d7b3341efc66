// A private channel's kick between three people, each on a stand-in of
// their own over one shared store. Ada, its owner, is a browser identity
// in the chat's test build in headless Chromium (the member panel and its
// kick belong to a browser identity); Bo runs the desktop suite, his
// framelet-chat and framelet-forum acting as his node's identity, on this
// test's X display; Cy is a browser identity in Chromium. Ada makes the
// channel and invites both; Cy accepts in the chat's inbox, Bo in the
// forum's private list (the chat offers a node identity invite codes only,
// which a browser identity cannot mint). After messages every way Ada kicks
// Bo: Cy's next message, sealed with the rotated key, and her sealed image
// reach Ada and not Bo; Cy reloads while her node cannot list her private
// spaces and still reads the history and writes sealed; Ada kicks Cy in the
// same panel, reloads and reads the whole history; the shared store holds
// none of the texts in the clear. Screenshots of each step go to
// $CHAT_KICK_SHOTS.
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import type { Browser, Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { cookieCall, launchChromium, shown, startQn, type RunningNode } from 'korvalent-frontend/testing';

import { createIdentity, LONG_MS, openPerson, press, SHOW_MS, type Person } from './chat-people';
import { ShellWindow } from './chat-kick.window';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../../..');
const need = (name: string): string => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this test through CTest (tests/e2e/CMakeLists.txt)`);
  return value;
};
const WEB_DIR = process.env.CHAT_WEB_DIR ?? path.join(repoRoot, 'build/tests/e2e/chat-client-test-web');
const SHOTS = process.env.CHAT_KICK_SHOTS ?? path.join(repoRoot, 'build/tests/e2e/forum-shots/chat-kick');

// What a member's window says once the node no longer lists the channel.
const NOT_A_MEMBER = 'You are no longer a member of this private channel: its new messages cannot be read or sent here.';


const nodes: RunningNode[] = [];
const windows: ShellWindow[] = [];
let storeDir: string;
let browser: Browser;
let ada: Person;
let cy: Person;

const open = (name: string, node: RunningNode) => openPerson(browser, name, WEB_DIR, node);

const shot = (who: Person, name: string) => who.page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
const windowShot = (w: ShellWindow, name: string) => w.shot(path.join(SHOTS, `${name}.png`));

const nodeKey = async (node: RunningNode) => (await cookieCall<{ public_key: string }>(node, 'get_identity_info', {})).public_key;

// The stream's texts, as the chat shows them.
const messageText = (who: Person, text: string) => who.page.locator('.chat-message-text', { hasText: text });
const windowShows = (text: string) =>
  `return [...d.querySelectorAll('.chat-message-text')].some((e) => e.textContent === ${JSON.stringify(text)});`;

async function send(who: Person, text: string): Promise<void> {
  const box = await shown(who, who.page.locator('textarea.chat-composer-field'));
  await box.fill(text);
  await box.press('Enter');
  // Mined, sent and confirmed by the node.
  await shown(who, who.page.locator('.chat-message.status-sent .chat-message-text', { hasText: text }), LONG_MS);
}

async function windowSend(w: ShellWindow, text: string): Promise<void> {
  await w.until(
    "const e = d.querySelector('textarea.chat-composer-field'); if (!e || e.disabled) return false; " +
      `Object.getOwnPropertyDescriptor(w.HTMLTextAreaElement.prototype, 'value').set.call(e, ${JSON.stringify(text)}); ` +
      "e.dispatchEvent(new w.Event('input', {bubbles: true})); " +
      "e.dispatchEvent(new w.KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true})); return true;",
    'its composer',
  );
  await w.until(windowShows(text), `its own message "${text}"`, LONG_MS);
}

/** Ada's member panel of the channel, from the sidebar's private channels. */
async function membersPanel(): Promise<Locator> {
  await press(ada, ada.page.locator('.chat-private-row', { hasText: 'Crew' }));
  return shown(ada, ada.page.getByRole('dialog', { name: 'Members — Crew' }));
}

async function invite(panel: Locator, key: string, shotName: string): Promise<void> {
  await press(ada, panel.getByRole('button', { name: 'Invite', exact: true }));
  const dialog = await shown(ada, ada.page.getByRole('dialog', { name: /^Invite to / }));
  await dialog.locator('#kv-ps-recipient').fill(key);
  await press(ada, dialog.getByRole('button', { name: 'Send Invite' }));
  await shown(ada, dialog.getByText('Invite sent successfully!'), LONG_MS);
  await shot(ada, shotName);
  await dialog.waitFor({ state: 'hidden', timeout: SHOW_MS });
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  storeDir = mkdtempSync(path.join(tmpdir(), 'chat-kick-'));
  const store = ['--store', path.join(storeDir, 'shared.sqlite'), '--auto-sponsor'];
  // The three stand-ins and Chromium start side by side.
  const started = Promise.all([0, 1, 2].map(() => startQn({ extraArgs: store })));
  [browser] = await Promise.all([launchChromium(), started.then((list) => nodes.push(...list))]);
  ada = await open('Ada', nodes[0]!);
  cy = await open('Cy', nodes[2]!);
});

afterAll(async () => {
  for (const w of windows) await w.quit();
  await browser?.close();
  await ada?.site.close();
  await cy?.site.close();
  await Promise.all(nodes.map((n) => n.stop()));
  if (storeDir) rmSync(storeDir, { recursive: true, force: true });
});

describe('a private channel between a browser owner, a desktop member and a browser member', () => {
  it('is joined both ways, talked in, and after a kick read by those who stay only', async () => {
    const chatProgram = need('CHAT_TEST_PROGRAM');
    const forumProgram = need('FORUM_TEST_PROGRAM');
    const [adaKey, cyKey, boKey] = await Promise.all([createIdentity(ada), createIdentity(cy), nodeKey(nodes[1]!)]);

    // Ada makes the channel on its creation page, and a room in it.
    await ada.page.goto(`${ada.site.origin}/client/channels/create-private`);
    await (await shown(ada, ada.page.getByPlaceholder('e.g., project-team, gaming-squad...'))).fill('Crew');
    await shot(ada, '01-ada-create-page');
    await press(ada, ada.page.getByRole('button', { name: 'Create Channel' }));
    await shown(ada, ada.page.getByText('Private channel created successfully!'), LONG_MS);
    await ada.page.waitForURL(/\/client\/channels\/sp1[0-9a-z]+$/, { timeout: SHOW_MS });
    const server = new URL(ada.page.url()).pathname.split('/').pop()!;
    await press(ada, ada.page.locator('.chat-main').getByRole('button', { name: 'Create Channel' }));
    const create = await shown(ada, ada.page.getByRole('dialog'));
    await create.getByPlaceholder('general').fill('plans');
    await press(ada, create.getByRole('button', { name: 'Create', exact: true }));
    await shown(ada, ada.page.locator('.chat-area-head h1', { hasText: '#plans' }), LONG_MS);
    await shot(ada, '02-ada-channel');

    // Her invitations, each sealing the channel's key for one of them.
    const panel = await membersPanel();
    await invite(panel, boKey, '03-ada-invites-bo');
    await invite(panel, cyKey, '04-ada-invites-cy');
    await press(ada, panel.getByRole('button', { name: 'Close' }));

    // Cy follows the channel's link and accepts in the chat's inbox; her
    // page lists the server on its own while Bo answers on the desktop.
    await cy.page.goto(`${cy.site.origin}/client/channels/${server}`);
    await shown(cy, cy.page.getByRole('button', { name: 'Accept invite' }), LONG_MS);
    await shot(cy, '07-cy-invitation');
    await press(cy, cy.page.getByRole('button', { name: 'Accept invite' }));
    await shown(cy, cy.page.getByText('Invite accepted! You joined the private channel.'));

    // Bo answers in his forum's private list; his node then holds the key.
    const boForum = await ShellWindow.start('Bo forum', forumProgram, 'forum', nodes[1]!.networkDir);
    windows.push(boForum);
    await boForum.until(
      "const t = [...d.querySelectorAll('[role=tab]')].find((b) => b.textContent.trim() === 'Private'); if (!t) return false; t.click(); return true;",
      'the Private tab',
    );
    await boForum.until("return [...d.querySelectorAll('h3')].some((h) => h.textContent === 'Invites (1)');", 'the invitation', LONG_MS);
    await windowShot(boForum, '05-bo-forum-invitation');
    await boForum.until(
      "const b = [...d.querySelectorAll('.kv-ps button')].find((b) => b.textContent.trim() === 'Accept' && !b.disabled); if (!b) return false; b.click(); return true;",
      'Accept',
    );
    await boForum.until(
      "const s = d.querySelector('section.kv-ps'); return !!s && !s.innerText.includes('Invites (') && s.innerText.includes('Crew');",
      'Crew among his private spaces',
      LONG_MS,
    );
    await windowShot(boForum, '06-bo-forum-joined');
    await boForum.quit();
    windows.splice(windows.indexOf(boForum), 1);

    // Bo's chat opens on the channel's server, named by his node.
    const bo = await ShellWindow.start('Bo', chatProgram, 'chat', nodes[1]!.networkDir);
    windows.push(bo);
    await bo.until("return (d.querySelector('.chat-area-head h1') || {}).textContent === '#plans';", '#plans', LONG_MS);

    // The server opens on Cy's page on its first channel once her page can list it.
    await shown(cy, cy.page.locator('.chat-area-head h1', { hasText: '#plans' }), LONG_MS);

    // Messages every way: each of the three writes, and each reads the
    // other two. A members-only channel reaches its readers on their pages'
    // own polls, so the three go out at once and are read side by side.
    const fromBo = 'Hello from Bo on the desktop';
    const fromAda = 'Welcome aboard, Bo and Cy';
    const fromCy = 'Cy here, reading you both';
    await Promise.all([windowSend(bo, fromBo).then(() => windowShot(bo, '08-bo-wrote')), send(ada, fromAda), send(cy, fromCy)]);
    await Promise.all([
      shown(ada, messageText(ada, fromBo), LONG_MS),
      shown(cy, messageText(cy, fromBo), LONG_MS),
      bo.until(windowShows(fromAda), `Ada's "${fromAda}"`, LONG_MS),
      shown(cy, messageText(cy, fromAda), LONG_MS),
      shown(ada, messageText(ada, fromCy), LONG_MS),
      bo.until(windowShows(fromCy), `Cy's "${fromCy}"`, LONG_MS),
    ]);
    await shot(ada, '09-ada-before-kick');
    await shot(cy, '10-cy-before-kick');
    await windowShot(bo, '11-bo-before-kick');

    // Ada kicks Bo in the member panel; the key turns for Ada and Cy. The
    // panel stays open for a second kick later.
    const members = await membersPanel();
    await shown(ada, members.getByText('3 members'));
    await shot(ada, '12-ada-members');
    await press(ada, members.locator(`li[data-member="${boKey}"]`).getByRole('button', { name: 'Kick' }));
    await shown(ada, ada.page.getByText('Member kicked. Channel key rotated.'), LONG_MS);
    await shown(ada, members.getByText('2 members'));
    await shot(ada, '13-ada-kicked');
    const kick = ada.calls.get('kick_member')!.at(-1)!;
    expect(kick.key_version).toBe(1);
    const boxes = kick.new_encrypted_keys as Record<string, string>;
    expect(Object.keys(boxes).sort()).toEqual([adaKey, cyKey].sort());

    // Cy's next message: her page takes the turned key from her listing
    // before it seals, so it goes out under version 1, which Bo lacks.
    const afterKick = 'Only the crew that stays reads this';
    const posted = (cy.calls.get('submit_reply') ?? []).length;
    await send(cy, afterKick);
    const sealed = (cy.calls.get('submit_reply') ?? []).slice(posted).map((p) => String(p.body ?? p.content ?? ''));
    expect(sealed).toHaveLength(1);
    expect(sealed[0]).toMatch(/^\[PRIVATE:v1:/);
    expect(sealed[0]).not.toContain('crew');
    // Her listing names version 1 and holds the box Ada sealed for her in the kick.
    const listings = cy.answers
      .map((a) => {
        try {
          return (JSON.parse(a) as { result?: { spaces?: { space_id_bech32: string; key_version: number; encrypted_space_key: string }[] } }).result?.spaces;
        } catch {
          return undefined;
        }
      })
      .filter((l) => Array.isArray(l));
    // Other listings (the public spaces) come and go beside it: the newest that names the server is hers.
    const crew = listings
      .map((l) => l!.find((s) => s.space_id_bech32 === server))
      .filter((s) => s !== undefined)
      .at(-1);
    expect(crew).toMatchObject({ key_version: 1, encrypted_space_key: boxes[cyKey] });

    // Ada reads it behind her open panel; Bo's window says he has left once
    // his node stops listing the channel (each on a poll of its own).
    const boLeft = bo.until(
      `return d.body.innerText.includes(${JSON.stringify(NOT_A_MEMBER)}) && !d.querySelector('textarea.chat-composer-field');`,
      'that he is no longer a member',
      LONG_MS,
    );
    await Promise.all([shown(ada, messageText(ada, afterKick), LONG_MS), boLeft]);
    await shot(cy, '14-cy-wrote-after-kick');

    // Bo: no longer listed, his node holds no key that opens it, and his
    // window, which read everything before, does not show it.
    const boListing = await cookieCall<{ spaces: { space_id_bech32: string }[] }>(nodes[1]!, 'get_my_private_spaces', { user: boKey });
    expect(boListing.spaces.map((s) => s.space_id_bech32)).not.toContain(server);
    await expect(cookieCall(nodes[1]!, 'decrypt_private_content', { space_id: server, content: sealed[0] })).rejects.toThrow(/Space key not found/);
    const boTexts = (await bo.frame("return [...d.querySelectorAll('.chat-message-text')].map((e) => e.textContent);")) as string[];
    expect(boTexts).toEqual(expect.arrayContaining([fromBo, fromAda, fromCy]));
    expect(boTexts.filter((t) => t.startsWith('[PRIVATE:'))).toEqual([]);
    expect(await bo.frame("return d.body.innerText.includes('RPC Error');")).toBe(false);
    await windowShot(bo, '15-bo-after-kick');
    expect((await bo.frame('return d.body.innerText;')) as string).not.toContain(afterKick);

    // An image from Cy goes up sealed under the channel key; Ada sees it opened.
    const withImage = 'A picture for the crew';
    const picturePng = Buffer.from(
      await cy.page.evaluate(() => {
        const c = document.createElement('canvas');
        c.width = 240;
        c.height = 120;
        const g = c.getContext('2d')!;
        g.fillStyle = '#2563eb';
        g.fillRect(0, 0, 240, 120);
        g.fillStyle = '#ffffff';
        g.font = 'bold 28px sans-serif';
        g.fillText('Crew', 84, 70);
        return c.toDataURL('image/png').split(',')[1]!;
      }),
      'base64',
    );
    await cy.page.locator('[data-testid="chat-attach-input"]').setInputFiles({ name: 'crew.png', mimeType: 'image/png', buffer: picturePng });
    await shown(cy, cy.page.getByRole('list', { name: 'Attachments' }));
    await send(cy, withImage);
    const upload = cy.calls.get('upload_media')!.at(-1)!;
    expect(upload.media_type).toBe('encrypted:image/png');
    expect(String(upload.data)).not.toBe(picturePng.toString('base64'));
    const picture = ada.page.locator('.chat-message', { hasText: withImage }).locator('img[alt="Attachment 1"]');
    await shown(ada, picture, LONG_MS);
    expect(await picture.getAttribute('src')).toMatch(/^(data|blob):/);
    await shot(ada, '16-ada-sees-the-picture');

    // Cy reloads while her node cannot list her private spaces: the id says
    // the server is private, its history (written before and after the
    // kick) and its names read as before, and what she types goes sealed.
    const failing = cy.page.context().route(
      (url) => url.href.startsWith(nodes[2]!.endpoint),
      async (route) => {
        const body = route.request().postDataJSON() as { id?: unknown; method?: string } | null;
        if (body?.method !== 'get_my_private_spaces') return route.fallback();
        return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ jsonrpc: '2.0', id: body.id, error: { code: -32603, message: 'listing unavailable' } }) });
      },
    );
    await failing;
    await cy.page.setViewportSize({ width: 1280, height: 800 });
    await cy.page.reload();
    await shown(cy, cy.page.locator('.chat-area-head h1', { hasText: '#plans' }), LONG_MS);
    await shown(cy, cy.page.locator('.chat-sidebar-head h2', { hasText: 'Crew' }));
    for (const text of [fromBo, fromAda, fromCy, afterKick, withImage]) await shown(cy, messageText(cy, text), LONG_MS);
    await shown(cy, cy.page.locator('.chat-message', { hasText: withImage }).locator('img[alt="Attachment 1"]'), LONG_MS);
    expect(await cy.page.getByText(/decrypting|Cannot be decrypted/).count()).toBe(0);
    await shot(cy, '17-cy-reloaded-list-failing');
    const whileFailing = 'Typed while the listing cannot be read';
    const before = (cy.calls.get('submit_reply') ?? []).length;
    await send(cy, whileFailing);
    const [failingBody] = (cy.calls.get('submit_reply') ?? []).slice(before).map((p) => String(p.body ?? ''));
    expect(failingBody).toMatch(/^\[PRIVATE:v1:/);
    await cy.page.context().unrouteAll();

    // A second kick in the same open panel starts from version 1.
    await press(ada, members.locator(`li[data-member="${cyKey}"]`).getByRole('button', { name: 'Kick' }));
    await shown(ada, members.getByText('1 member', { exact: true }), LONG_MS);
    expect(ada.calls.get('kick_member')!.at(-1)!.key_version).toBe(2);
    expect(await members.getByRole('alert').count()).toBe(0);
    await shot(ada, '18-ada-second-kick');
    await press(ada, members.getByRole('button', { name: 'Close' }));

    // Ada reloads: her channel's history under the two superseded keys and
    // its names stay readable.
    await ada.page.setViewportSize({ width: 1000, height: 680 });
    await ada.page.reload();
    await shown(ada, ada.page.locator('.chat-area-head h1', { hasText: '#plans' }), LONG_MS);
    for (const text of [fromBo, fromAda, fromCy, afterKick, withImage, whileFailing]) await shown(ada, messageText(ada, text), LONG_MS);
    await shown(ada, ada.page.locator('.chat-private-row', { hasText: 'Crew' }));
    expect(await ada.page.getByText(/decrypting|Cannot be decrypted/).count()).toBe(0);
    await shot(ada, '19-ada-reloaded');

    // Nothing any of them wrote is in the shared store in the clear.
    const stored = readdirSync(storeDir, { withFileTypes: true })
      .filter((e) => e.isFile())
      .map((e) => readFileSync(path.join(storeDir, e.name)).toString('latin1'))
      .join('\n');
    for (const text of [fromBo, fromAda, fromCy, afterKick, withImage, whileFailing]) expect(stored.includes(text), text).toBe(false);
    expect(ada.errors).toEqual([]);
    expect(cy.errors).toEqual([]);
  }, 900_000);
});
