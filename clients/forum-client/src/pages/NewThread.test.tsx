import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import {
  base64ToBytes,
  decryptMedia,
  decryptPost,
  generatePassphrase,
  getPagePassphraseStore,
  type MediaRef,
} from 'korvalent-frontend';
import { cookieCall } from 'korvalent-frontend/testing';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';

import { Providers, composerSuite, methods, setTestDifficulty, sponsorshipAnswer } from '../testing/composerHarness';
import { useSpaces } from '../hooks/content';
import { PRIVATE_SPACE_REFUSAL } from '../lib/composer';
import { NewThread, clearThreadDrafts } from './NewThread';
import { forumProfile } from '../profile';
import { render } from '../testing/render';

// A 1x1 PNG.
const PNG = base64ToBytes('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==');
const png = (name = 'dot.png') => new File([PNG], name, { type: 'image/png' });

let previews = 0;
const revoked: string[] = [];

const suite = composerSuite({
  ready: async () => {
    URL.createObjectURL = () => `blob:preview-${++previews}`;
    URL.revokeObjectURL = (url: string) => void revoked.push(url);
  },
  afterEachTest: clearThreadDrafts,
});
beforeEach(() => {
  revoked.length = 0;
});

function Location(): React.ReactNode {
  return <output data-testid="location">{useLocation().pathname}</output>;
}

// Stands in for the sidebar's list: counts the reads a new thread asks of it.
// A space list on screen beside the form, as the sidebar shows one.
function ListReader(): React.ReactNode {
  useSpaces();
  return null;
}

function renderPage({ spaceId = suite.env.spaceId, sponsored }: { spaceId?: string; sponsored?: boolean } = {}) {
  render(
    <MemoryRouter initialEntries={[`/spaces/${spaceId}/new`]}>
      <Providers
        connection={suite.connection}
        publicKey={suite.env.node.publicKey}
        sponsorship={sponsored === undefined ? undefined : sponsorshipAnswer(sponsored)}
      >
        <ListReader />
        <Routes>
          <Route path="/spaces/:spaceId/new" element={<NewThread />} />
          <Route path="*" element={<Location />} />
        </Routes>
      </Providers>
    </MemoryRouter>,
  );
}

const titleField = () => document.getElementById('new-thread-title') as HTMLInputElement;
const bodyField = () => screen.getByPlaceholderText('Write your post...') as HTMLTextAreaElement;
const createButton = () => screen.queryByRole('button', { name: 'Create Thread' }) as HTMLButtonElement | null;
const fileInput = () => document.querySelector('input[type="file"]') as HTMLInputElement | null;
const passField = () => screen.getByPlaceholderText('Enter passphrase...') as HTMLInputElement;

async function fill(title: string, body: string) {
  fireEvent.change(titleField(), { target: { value: title } });
  fireEvent.change(bodyField(), { target: { value: body } });
  await waitFor(() => expect(createButton()!.disabled).toBe(false), { timeout: 20_000 });
}

async function attach(file: File | File[], count: number) {
  fireEvent.change(fileInput()!, { target: { files: Array.isArray(file) ? file : [file] } });
  await waitFor(() => expect(screen.queryAllByRole('img')).toHaveLength(count), { timeout: 20_000 });
}

function encryptWith(passphrase: string) {
  fireEvent.click(screen.getByRole('switch', { name: 'Encrypt this post' }));
  fireEvent.change(passField(), { target: { value: passphrase } });
}

async function created(): Promise<{ params: Record<string, unknown>; contentId: string }> {
  const location = await screen.findByTestId('location', undefined, { timeout: 60_000 });
  const [, contentId] = /\/thread\/(.+)$/.exec(location.textContent ?? '') ?? [];
  const posts = methods(suite.connection.calls, 'submit_post');
  expect(posts).toHaveLength(1);
  expect(location.textContent).toBe(`/spaces/${suite.env.spaceId}/thread/${contentId}`);
  return { params: posts[0]!.params, contentId: contentId! };
}

async function storedImage(ref: MediaRef): Promise<Uint8Array> {
  const media = await suite.env.node.rpc.call('get_media', { media_hash: ref.media_hash });
  expect(media.media_type).toBe(ref.media_type);
  return base64ToBytes(media.data);
}

describe('a private space on the stand-in', () => {
  let room: { space_id: string; space_id_bech32: string };
  beforeAll(async () => {
    room = await cookieCall(suite.env.qn, 'create_private_space_managed', { name: 'Members only', description: null });
  });

  it.each([
    ['its "sp1" id', () => room.space_id_bech32],
    ['its hex id', () => room.space_id],
    ['a direct-message id', () => `03${'5a'.repeat(15)}`],
  ])('refuses a thread in the clear under %s, and points to the chat', async (_, id) => {
    renderPage({ spaceId: id() });
    expect(screen.getByRole('alert').textContent).toBe(PRIVATE_SPACE_REFUSAL);
    expect(screen.getByRole('link', { name: 'Open the chat' }).getAttribute('href')).toBe(`/chat/${id()}`);
    expect(titleField()).toBeNull();
    expect(createButton()).toBeNull();
    expect(methods(suite.connection.calls, 'submit_post')).toEqual([]);
    const posts = await suite.env.node.rpc.call('list_space_posts', { space_id: room.space_id_bech32, limit: 10, offset: 0 });
    expect(posts.items).toEqual([]);
  }, 30_000);
});

describe('new thread against the stand-in', () => {
  it('creates a plain thread without images: empty media_refs, then the thread route', async () => {
    const listReads = () => suite.connection.calls.filter((c) => c.method === 'list_spaces').length;
    renderPage();
    expect(screen.getByRole('heading', { name: 'Create New Thread' })).toBeTruthy();
    expect(screen.getByText('New Thread')).toBeTruthy();
    // The page is for writing: the title has the focus on arrival.
    expect(document.activeElement).toBe(titleField());
    await waitFor(() => expect(screen.getByText('Post to').querySelector('strong')?.textContent).toMatch(/^composer /));
    await fill('Hello forum', 'First post ü');
    const before = listReads();
    // Ctrl+Enter in the body sends the form.
    fireEvent.keyDown(bodyField(), { key: 'Enter', ctrlKey: true });
    const { params, contentId } = await created();
    expect(params).toMatchObject({ space_id: suite.env.spaceId, title: 'Hello forum', body: 'First post ü', media_refs: [] });
    const stored = await suite.env.node.rpc.call('get_content', { content_id: contentId });
    expect(stored.body).toBe('Hello forum\n\nFirst post ü');
    // The space lists read again, so the sidebar's post count follows.
    await waitFor(() => expect(listReads()).toBe(before + 1));
    // A posted thread leaves no draft behind.
    cleanup();
    renderPage();
    expect(titleField().value).toBe('');
  }, 90_000);

  it('sends an encrypted post as "[Encrypted Post]" + envelope, its image sealed as "encrypted:image/png"', async () => {
    renderPage();
    await fill('Secret title', 'Secret body');
    encryptWith('correct horse');
    expect(screen.getByText('The title is hidden too: the thread is listed as "[Encrypted Post]" until it is unlocked.')).toBeTruthy();
    await attach(png(), 1);
    expect(screen.getByText('0 KB')).toBeTruthy();
    fireEvent.click(createButton()!);
    const { params, contentId } = await created();
    // The author is not asked again for what was just typed.
    expect(getPagePassphraseStore().getPassphrasesToTry(contentId)[0]).toBe('correct horse');
    expect(params.title).toBe('[Encrypted Post]');
    expect(String(params.body)).toMatch(/^\[ENCRYPTED:v1:[A-Za-z0-9+/=]+\]$/);
    // The node checked the proof and the signature over exactly what it stores.
    const stored = await suite.env.node.rpc.call('get_content', { content_id: contentId });
    expect(stored.body).toBe(`[Encrypted Post]\n\n${String(params.body)}`);
    expect(await decryptPost(String(params.body), 'correct horse')).toEqual({ title: 'Secret title', body: 'Secret body' });
    const refs = params.media_refs as MediaRef[];
    expect(refs).toHaveLength(1);
    expect(refs[0]!.media_type).toBe('encrypted:image/png');
    const sealed = await storedImage(refs[0]!);
    expect(Buffer.from((await decryptMedia(sealed, 'correct horse'))!).equals(Buffer.from(PNG))).toBe(true);
  }, 90_000);

  it.each([
    ['chosen before encryption was switched on', null],
    ['sealed under a passphrase changed since', 'first passphrase'],
  ])('an image %s goes up again sealed with the final passphrase', async (_name, before) => {
    renderPage();
    await fill('Late switch', 'body');
    if (before) encryptWith(before);
    await attach(png(), 1);
    const first = methods(suite.connection.calls, 'upload_media')[0]!.params;
    expect(first.media_type).toBe(before ? 'encrypted:image/png' : 'image/png');
    if (before) fireEvent.change(passField(), { target: { value: 'final passphrase' } });
    else encryptWith('final passphrase');
    fireEvent.click(createButton()!);
    const { params } = await created();
    const refs = params.media_refs as MediaRef[];
    expect(refs.map((ref) => ref.media_type)).toEqual(['encrypted:image/png']);
    const sealed = await storedImage(refs[0]!);
    expect(Buffer.from((await decryptMedia(sealed, 'final passphrase'))!).equals(Buffer.from(PNG))).toBe(true);
    if (before) expect(await decryptMedia(sealed, before, { logger: { warn() {} } })).toBeNull();
  }, 90_000);

  it('an image sealed while encryption was on goes up again plain when the post is sent plain', async () => {
    renderPage();
    await fill('Changed my mind', 'plain after all');
    encryptWith('never used');
    await attach(png(), 1);
    fireEvent.click(screen.getByRole('switch', { name: 'Encrypt this post' }));
    fireEvent.click(createButton()!);
    const { params } = await created();
    expect(params.title).toBe('Changed my mind');
    const refs = params.media_refs as MediaRef[];
    expect(refs.map((ref) => ref.media_type)).toEqual(['image/png']);
    expect(Buffer.from(await storedImage(refs[0]!)).equals(Buffer.from(PNG))).toBe(true);
  }, 90_000);

  it("keeps a space's draft, images too, when the page is left, until it is discarded", async () => {
    renderPage();
    await fill('Half a thought', 'To be continued');
    await attach(png(), 1);
    // Leaving the page (the sidebar, Back) and coming back.
    cleanup();
    renderPage();
    expect(titleField().value).toBe('Half a thought');
    expect(bodyField().value).toBe('To be continued');
    expect(screen.getAllByRole('img')).toHaveLength(1);
    expect(revoked).toEqual([]);
    const preview = screen.getByRole('img').getAttribute('src');

    fireEvent.click(screen.getByRole('link', { name: 'Cancel' }));
    expect(revoked).toContain(preview);
    cleanup();
    renderPage();
    expect(titleField().value).toBe('');
    expect(screen.queryAllByRole('img')).toHaveLength(0);
  }, 60_000);

  it('takes four images at most (the first of several chosen), sends all four, and frees a removed preview', async () => {
    renderPage();
    await fill('Gallery', 'four');
    expect(screen.getByText('0/4 images • Max 1MB each • JPEG, PNG, GIF, WebP')).toBeTruthy();
    await attach([png('a.png'), png('b.png')], 1);
    expect(methods(suite.connection.calls, 'upload_media')).toHaveLength(1);
    await attach(png(), 2);
    await attach(png(), 3);
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove image' })[1]!);
    expect(revoked).toEqual(['blob:preview-' + String(previews - 1)]);
    await attach(png(), 3);
    await attach(png(), 4);
    expect(fileInput()).toBeNull();
    expect(screen.queryByText(/\/4 images/)).toBeNull();
    fireEvent.click(createButton()!);
    const { params } = await created();
    expect((params.media_refs as MediaRef[]).map((ref) => ref.media_type)).toEqual(Array(4).fill('image/png'));
  }, 90_000);

  it('the chooser refuses what must not go up, and uploads nothing', async () => {
    renderPage();
    await waitFor(() => expect(fileInput()).toBeTruthy());
    fireEvent.change(fileInput()!, { target: { files: [new File(['<svg/>'], 'x.svg', { type: 'image/svg+xml' })] } });
    await screen.findByText('Invalid file type. Supported: JPEG, PNG, GIF, WebP');
    fireEvent.change(fileInput()!, { target: { files: [new File(['MZ'], 'x.exe', { type: '' })] } });
    await screen.findByText('Invalid file type. Supported: JPEG, PNG, GIF, WebP');

    const big = new File([new Uint8Array(1_572_864)], 'big.png', { type: 'image/png' });
    fireEvent.change(fileInput()!, { target: { files: [big] } });
    const prompt = await screen.findByRole('dialog', { name: 'Image too large' });
    expect(prompt.textContent).toContain('This image is 1.50MB, which exceeds the 1MB limit.');
    expect(prompt.textContent).toContain('Would you like to compress it?');
    expect(screen.queryByText(/Image exceeds 1MB limit/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryAllByRole('img')).toHaveLength(0);

    encryptWith('');
    fireEvent.change(fileInput()!, { target: { files: [png()] } });
    await screen.findByText('Enter a passphrase before adding images to an encrypted post');
    expect(methods(suite.connection.calls, 'upload_media')).toHaveLength(0);
  });

  it.each([
    ['an empty title', '', 'body', null],
    ['a white-space title', '   ', 'body', null],
    ['a white-space body', 'title', ' \n\t', null],
    ['a title over 256 characters', 't'.repeat(257), 'body', 'The title must be at most 256 characters'],
    ['a body over 4,096 characters', 'title', 'b'.repeat(4_097), 'The content must be at most 4,096 characters'],
  ])('%s mines and sends nothing', async (_name, title, body, message) => {
    renderPage();
    // Valid fields first: the button comes on once the node identity is in.
    await fill('ready', 'ready');
    fireEvent.change(titleField(), { target: { value: title } });
    fireEvent.change(bodyField(), { target: { value: body } });
    fireEvent.submit(titleField().form!);
    if (message) await screen.findByText(message, undefined, { timeout: 10_000 });
    else expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('Mining Proof-of-Work')).toBeNull();
    expect(methods(suite.connection.calls, 'submit_post')).toHaveLength(0);
  });

  it('encryption without a passphrase is refused; Generate fills a shown 16-letter one', async () => {
    renderPage();
    await fill('t', 'b');
    encryptWith('   ');
    expect(createButton()!.disabled).toBe(true);
    fireEvent.submit(titleField().form!);
    await screen.findByText('Please enter a passphrase for encryption');
    expect(passField().type).toBe('password');
    expect(screen.getByText('Save your passphrase! Without it, no one (including you) can read this post.')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Generate random passphrase'));
    expect(passField().value).toMatch(/^[A-Za-z2-9]{16}$/);
    expect(passField().type).toBe('text');
    fireEvent.click(screen.getByTitle('Hide passphrase'));
    expect(passField().type).toBe('password');
    expect(createButton()!.disabled).toBe(false);
    expect(methods(suite.connection.calls, 'submit_post')).toHaveLength(0);
    expect(generatePassphrase()).not.toBe(passField().value);
  });

  it('an unsponsored identity sees the sponsor text and nothing is mined', async () => {
    renderPage({ sponsored: false });
    await fill('t', 'b');
    await waitFor(() => expect(methods(suite.connection.calls, 'get_identity_info').length).toBeGreaterThan(0));
    fireEvent.click(createButton()!);
    await screen.findByText(forumProfile.sponsorGate.post!);
    expect(screen.queryByText('Mining Proof-of-Work')).toBeNull();
    expect(methods(suite.connection.calls, 'submit_post')).toHaveLength(0);
  });

  it('a mining cancelled half-way sends nothing and gives the form back', async () => {
    setTestDifficulty(undefined);
    renderPage();
    await fill('Slow', 'thread');
    fireEvent.click(createButton()!);
    await screen.findByText('Mining Proof-of-Work', undefined, { timeout: 20_000 });
    expect(titleField().disabled).toBe(true);
    expect(createButton()).toBeNull();
    // Cancelled as soon as mining shows: at the real difficulty a lucky
    // nonce can end the proof within its first attempts.
    fireEvent.click(screen.getByRole('button', { name: 'Cancel Mining' }));
    await screen.findByText('Mining cancelled.');
    await waitFor(() => expect(createButton()).toBeTruthy());
    expect(titleField().value).toBe('Slow');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(methods(suite.connection.calls, 'submit_post')).toHaveLength(0);
  }, 60_000);

  it.each([['an unknown space', `sp1${'0'.repeat(40)}`], ['a malformed space id', 'not-a-space']])(
    '%s shows that it is not found, with no form',
    async (_name, spaceId) => {
      renderPage({ spaceId });
      await screen.findByRole('heading', { name: 'Space not found' });
      expect(createButton()).toBeNull();
      expect(screen.getByRole('link', { name: 'Back to spaces' })).toBeTruthy();
    },
  );
});

describe('the node refusing the post', () => {
  it.each([
    ['not sponsored', 'RPC Error -32010: Identity is not sponsored: 0123456789abcdef... needs a sponsor before it can act'],
    ['insufficient proof of work', 'RPC Error -32602: invalid proof of work: difficulty 3 is below the minimum 10'],
    ['an unknown space', 'RPC Error -32004: Space not found'],
  ])('shows its reason (%s) and the form again', async (_name, thrown) => {
    suite.connection.intercept = (method) => (method === 'submit_post' ? Promise.reject(new Error(thrown)) : null);
    renderPage();
    await fill('Refused', 'post');
    fireEvent.click(createButton()!);
    await screen.findByText(`Failed to submit post: ${thrown.replace(/^RPC Error -?\d+: /, '')}`, undefined, { timeout: 30_000 });
    expect(createButton()).toBeTruthy();
    expect(screen.queryByTestId('location')).toBeNull();
    expect(titleField().value).toBe('Refused');
  }, 60_000);
});
