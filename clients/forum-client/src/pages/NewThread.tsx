// The new-thread page: title, body, up to four images and an optional
// passphrase. The sponsorship gate comes before any work; the post proof
// of work is mined in the worker pool over exactly what is sent, and one
// completed mining leads to one signed submission.
import {
  ActionType,
  errorMessage,
  IMAGE_TYPES,
  NEW_THREAD_TITLE_ID,
  encryptPost,
  usePassphraseStore,
  generatePassphrase,
  getDifficulty,
  isClosedSpaceId,
  readHexBytes,
  solutionToRpcParams,
  spaceIdKey,
  sponsorshipRefusal,
  ImageCompressionPrompt,
  useMediaUpload,
  useMiningHintText,
  usePostPow,
  usePostSubmit,
  useRpc,
  useSponsorship,
  type MediaRef,
  type MediaUploadResponse,
  type PoWSolution,
} from 'korvalent-frontend';
import { useEffect, useId, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';

import { MiningStatus } from '../components/MiningStatus';
import { useSpaces } from '../hooks/content';
import { useRefreshSpaceLists, useSpaceCheck } from '../hooks/nodeActions';
import { OPEN_CHAT_TEXT, PRIVATE_SPACE_REFUSAL, chatPath, forumPowWorker, submitFailure, submitOnCtrlEnter } from '../lib/composer';
import { logger } from '../lib/logger';
import { useNodeSigned } from '../lib/nodeSigner';
import { forumKeyDeriver } from '../workers';
import '../styles/composer.css';
import { forumProfile } from '../profile';

export const MAX_TITLE_LENGTH = 256;
export const MAX_BODY_LENGTH = 4_096;
export const MAX_IMAGES = 4;

/** An attached image: what went up, and what is needed to send it up again sealed otherwise. */
interface AttachedImage {
  key: number;
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
  /** An object address of the local file, freed when the image goes. */
  preview: string;
  /** The bytes uploaded, before any sealing (the compressed JPEG when compressed). */
  source: File;
  /** The passphrase the stored copy is sealed with; null for a plain copy. */
  sealedWith: string | null;
}

interface PendingCompression {
  file: File;
  originalSize: number;
}

const toMediaRef = (image: AttachedImage): MediaRef => ({
  media_hash: image.mediaHash,
  media_type: image.mediaType,
  size_bytes: image.sizeBytes,
});

/**
 * What was written for a space and not yet posted or discarded: leaving the
 * page keeps it, and coming back finds the form as it was. Page memory
 * only, so that nothing typed (an encrypted post's text, its passphrase)
 * is written to storage in the clear; the images stay uploaded and keep
 * their previews until the draft goes.
 */
interface Draft {
  title: string;
  body: string;
  images: AttachedImage[];
  encrypted: boolean;
  passphrase: string;
}
const drafts = new Map<string, Draft>();

/** Ends a space's draft: posted or discarded. */
function dropDraft(key: string): void {
  drafts.get(key)?.images.forEach((image) => URL.revokeObjectURL(image.preview));
  drafts.delete(key);
}

/** Forgets every draft (a test's fresh start). */
export function clearThreadDrafts(): void {
  [...drafts.keys()].forEach(dropDraft);
}

export function NewThread(): ReactNode {
  const { spaceId = '' } = useParams();
  // Another space's form is another draft.
  return <NewThreadForm key={spaceId} spaceId={spaceId} />;
}

function NewThreadForm({ spaceId }: { spaceId: string }): ReactNode {
  const navigate = useNavigate();
  const passphrases = usePassphraseStore();
  const { rpc, connected } = useRpc();
  const signed = useNodeSigned();
  const { isSponsored } = useSponsorship();
  const { spaces } = useSpaces();
  const spaceCheck = useSpaceCheck(spaceId);
  const refreshSpaceLists = useRefreshSpaceLists();
  const pow = usePostPow({ worker: forumPowWorker, logger });
  const { submitPost, submitting, error: submissionError } = usePostSubmit({ logger });
  const media = useMediaUpload({ rpc, connected });
  const miningHint = useMiningHintText('Creating a thread requires proof-of-work mining', getDifficulty(ActionType.Post));

  const draftKey = spaceIdKey(spaceId);
  const [draft] = useState(() => drafts.get(draftKey));
  const [title, setTitle] = useState(draft?.title ?? '');
  const [body, setBody] = useState(draft?.body ?? '');
  const [error, setError] = useState<string | null>(null);
  const [images, setImages] = useState<AttachedImage[]>(draft?.images ?? []);
  const [encrypted, setEncrypted] = useState(draft?.encrypted ?? false);
  const [passphrase, setPassphrase] = useState(draft?.passphrase ?? '');
  const [showPassphrase, setShowPassphrase] = useState(false);
  const [pending, setPending] = useState<PendingCompression | null>(null);
  const [compressing, setCompressing] = useState(false);
  // Sealing images and content before mining: the form is as busy as while mining.
  const [preparing, setPreparing] = useState(false);
  const submittedRef = useRef(false);
  const nextKey = useRef(Math.max(-1, ...images.map((image) => image.key)) + 1);
  const imagesRef = useRef(images);
  imagesRef.current = images;
  const ended = useRef(false);
  const ids = { title: NEW_THREAD_TITLE_ID, body: useId(), passphrase: useId(), file: useId(), dialog: useId() };

  useEffect(() => {
    if (ended.current) return;
    if (title || body || images.length > 0 || passphrase) drafts.set(draftKey, { title, body, images, encrypted, passphrase });
    else drafts.delete(draftKey);
  }, [draftKey, title, body, images, encrypted, passphrase]);
  // Leaving the page keeps a draft's previews; without one every preview still held is freed.
  useEffect(
    () => () => {
      if (!drafts.has(draftKey)) imagesRef.current.forEach((image) => URL.revokeObjectURL(image.preview));
    },
    [draftKey],
  );
  const endDraft = () => {
    ended.current = true;
    dropDraft(draftKey);
  };

  const closedSpace = isClosedSpaceId(spaceId);
  const space = spaces.find((entry) => entry.id === spaceId);
  const spaceName = space?.name ?? `Space ${spaceId.slice(0, 12)}...`;
  const spacePath = `/spaces/${spaceId}`;

  const working = pow.state === 'mining' || submitting || preparing;
  const actionsHidden = working || pow.state === 'complete';
  const passphraseBlank = !passphrase.trim();
  const canSubmit = Boolean(title.trim() && body.trim() && signed && !(encrypted && passphraseBlank));

  const attach = (response: MediaUploadResponse, file: File, sealedWith: string | null) => {
    const result = response.result;
    if (!response.success || !result) return;
    const source = response.compressed ?? file;
    setImages((current) => {
      if (current.length >= MAX_IMAGES) return current;
      return [...current, { ...result, key: nextKey.current++, preview: URL.createObjectURL(source), source, sealedWith }];
    });
  };

  /** The passphrase an image chosen now is sealed with, or null for a plain upload. */
  const sealingPassphrase = () => (encrypted && !passphraseBlank ? passphrase : null);

  const onFileChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Cleared each time, so that choosing the same file again is a change.
    event.target.value = '';
    if (!file) return;
    if (images.length >= MAX_IMAGES) {
      setError(`Maximum ${MAX_IMAGES} images per post`);
      return;
    }
    if (encrypted && passphraseBlank) {
      setError('Enter a passphrase before adding images to an encrypted post');
      return;
    }
    setError(null);
    const sealWith = sealingPassphrase();
    const response = sealWith ? await media.uploadEncryptedImage(file, sealWith) : await media.uploadImage(file);
    if (response.needsCompression) {
      setPending({ file, originalSize: response.originalSize ?? file.size });
      return;
    }
    attach(response, file, sealWith);
  };

  const compressPending = async () => {
    if (!pending) return;
    setCompressing(true);
    const sealWith = sealingPassphrase();
    try {
      const response = sealWith
        ? await media.compressAndUploadEncrypted(pending.file, sealWith)
        : await media.compressAndUpload(pending.file);
      attach(response, pending.file, sealWith);
    } finally {
      setCompressing(false);
      setPending(null);
    }
  };

  const removeImage = (key: number) => {
    setImages((current) => {
      const gone = current.find((image) => image.key === key);
      if (gone) URL.revokeObjectURL(gone.preview);
      return current.filter((image) => image.key !== key);
    });
  };

  /**
   * Every image stored as the post will be sent: sealed with the final
   * passphrase (or plain for a plain post). An image chosen before the
   * switch was turned on, or under a passphrase changed since, goes up
   * again, so that an encrypted post never points at a readable image.
   */
  const sealImagesFor = async (attached: AttachedImage[], sealWith: string | null): Promise<AttachedImage[] | string> => {
    const out: AttachedImage[] = [];
    for (const image of attached) {
      if (image.sealedWith === sealWith) {
        out.push(image);
        continue;
      }
      const response = sealWith ? await media.uploadEncryptedImage(image.source, sealWith) : await media.uploadImage(image.source);
      if (!response.success || !response.result) {
        const why = response.error ?? 'Upload failed';
        return sealWith ? `Failed to encrypt an image: ${why}` : `Failed to upload an image: ${why}`;
      }
      out.push({ ...image, ...response.result, sealedWith: sealWith });
    }
    setImages((current) => current.map((image) => out.find((done) => done.key === image.key) ?? image));
    return out;
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (actionsHidden || closedSpace) return;
    // Everything is taken as it is now; later edits cannot change what is mined and sent.
    const finalImages = images;
    const secret = encrypted ? passphrase : null;
    let finalTitle = title;
    let finalBody = body;
    if (!finalTitle.trim() || !finalBody.trim()) return;
    const key = signed ? readHexBytes(signed.publicKey, 32) : null;
    if (!signed || !key) {
      setError('Node identity not available - is the node running?');
      return;
    }
    const refused = sponsorshipRefusal(forumProfile.sponsorGate, 'post', isSponsored);
    if (refused) {
      setError(refused);
      return;
    }
    if (secret !== null && !secret.trim()) {
      setError('Please enter a passphrase for encryption');
      return;
    }
    if (finalTitle.length > MAX_TITLE_LENGTH) {
      setError(`The title must be at most ${MAX_TITLE_LENGTH} characters`);
      return;
    }
    if (finalBody.length > MAX_BODY_LENGTH) {
      setError(`The content must be at most ${MAX_BODY_LENGTH.toLocaleString('en-US')} characters`);
      return;
    }
    setError(null);

    let sealed: AttachedImage[];
    setPreparing(true);
    try {
      const ready = await sealImagesFor(finalImages, secret);
      if (typeof ready === 'string') {
        setError(ready);
        return;
      }
      sealed = ready;
      if (secret !== null) {
        try {
          ({ title: finalTitle, body: finalBody } = await encryptPost(finalTitle, finalBody, secret, { deriveKey: forumKeyDeriver }));
        } catch {
          setError('Failed to encrypt content');
          return;
        }
      }
    } finally {
      setPreparing(false);
    }

    submittedRef.current = false;
    let solution: PoWSolution;
    try {
      solution = await pow.minePost(`${finalTitle}\n\n${finalBody}`, key);
    } catch (caught) {
      const message = errorMessage(caught, 'Mining failed');
      // A cancel is told by the cancel line alone.
      if (!/cancelled/i.test(message)) setError(message);
      return;
    }
    if (submittedRef.current) return;
    submittedRef.current = true;
    const result = await submitPost(
      spaceId,
      finalTitle,
      finalBody,
      signed.publicKey,
      signed.signer,
      solutionToRpcParams(solution),
      sealed.map(toMediaRef),
    );
    if (result.success && result.contentId) {
      // Its author just typed the passphrase: the thread opens with it, as
      // "Remember for this post" would have it.
      if (secret !== null) void passphrases.savePassphrase(result.contentId, secret);
      // The space's post count in the sidebar and the space list follows.
      refreshSpaceLists();
      endDraft();
      navigate(`/spaces/${spaceId}/thread/${result.contentId}`);
      return;
    }
    setError(submitFailure('Failed to submit post', result.error));
    pow.reset();
  };

  const onEncryptedChange = (on: boolean) => {
    setEncrypted(on);
    if (!on) setShowPassphrase(false);
  };

  const onGenerate = () => {
    setPassphrase(generatePassphrase());
    setShowPassphrase(true);
  };

  if (spaceCheck === 'missing') {
    return (
      <section className="kv-panel forum-new-thread" aria-labelledby="forum-page-title">
        <Breadcrumbs spaceName={spaceName} spacePath={null} />
        <h1 id="forum-page-title">Space not found</h1>
        <p className="forum-muted">
          Your node does not know the space <code className="kv-mono">{spaceId.slice(0, 24)}</code>. It may have decayed, or the
          link is wrong.
        </p>
        <Link to="/spaces" className="kv-button">
          Back to spaces
        </Link>
      </section>
    );
  }

  if (closedSpace) {
    return (
      <section className="kv-panel forum-new-thread" aria-labelledby="forum-page-title">
        <Breadcrumbs spaceName={spaceName} spacePath={null} />
        <h1 id="forum-page-title">Create New Thread</h1>
        <p className="forum-composer-note" role="alert">
          {PRIVATE_SPACE_REFUSAL}
        </p>
        <Link to={chatPath(spaceId)} className="kv-button kv-button-primary">
          {OPEN_CHAT_TEXT}
        </Link>
      </section>
    );
  }

  const shownError = error ?? submissionError;
  const uploadDisabled = working || media.uploading || compressing;
  return (
    <section className="kv-panel forum-new-thread" aria-labelledby="forum-page-title">
      <Breadcrumbs spaceName={spaceName} spacePath={spacePath} />
      <h1 id="forum-page-title">Create New Thread</h1>
      <p className="forum-new-thread-to">
        Post to <strong>{spaceName}</strong>
      </p>
      <form className="forum-composer" onSubmit={onSubmit} noValidate>
        <div className="forum-composer-group">
          <label className="forum-composer-label" htmlFor={ids.title}>
            Title
          </label>
          <input
            id={ids.title}
            className="forum-composer-field"
            type="text"
            placeholder="What's this about?"
            required
            maxLength={MAX_TITLE_LENGTH}
            value={title}
            disabled={working}
            onChange={(event) => setTitle(event.target.value)}
            onKeyDown={submitOnCtrlEnter}
            // The page is for writing: "n" and the "New Thread" link land in the title.
            autoFocus
          />
        </div>
        <div className="forum-composer-group">
          <label className="forum-composer-label" htmlFor={ids.body}>
            Content
          </label>
          <textarea
            id={ids.body}
            className="forum-composer-field"
            placeholder="Write your post..."
            rows={8}
            required
            maxLength={MAX_BODY_LENGTH}
            value={body}
            disabled={working}
            onChange={(event) => setBody(event.target.value)}
            onKeyDown={submitOnCtrlEnter}
          />
        </div>

        <div className="forum-composer-group" role="group" aria-labelledby={`${ids.file}-label`}>
          <span id={`${ids.file}-label`} className="forum-composer-label">
            Images (optional)
          </span>
          {images.length > 0 && (
            <ul className="forum-composer-images" aria-label="Attached images">
              {images.map((image, index) => (
                <li key={image.key} className="forum-composer-image">
                  <img src={image.preview} alt={`Attached image ${index + 1}`} />
                  <span className="forum-composer-image-size">{Math.round(image.sizeBytes / 1024)} KB</span>
                  <button
                    type="button"
                    className="kv-button forum-composer-image-remove"
                    title="Remove image"
                    aria-label="Remove image"
                    disabled={working}
                    onClick={() => removeImage(image.key)}
                  >
                    ×
                  </button>
                </li>
              ))}
            </ul>
          )}
          {images.length < MAX_IMAGES && (
            <>
              <label className="forum-composer-file" aria-disabled={uploadDisabled}>
                <input
                  id={ids.file}
                  type="file"
                  accept={IMAGE_TYPES.join(',')}
                  disabled={uploadDisabled}
                  onChange={(event) => void onFileChosen(event)}
                />
                <span className="kv-button">{media.uploading && !compressing ? 'Uploading...' : 'Add Image'}</span>
              </label>
              <p className="kv-hint">{images.length}/4 images • Max 1MB each • JPEG, PNG, GIF, WebP</p>
            </>
          )}
          {media.error && !pending && (
            <p className="kv-error-text forum-composer-error" role="alert">
              {media.error}
            </p>
          )}
        </div>

        <div className="forum-composer-group">
          <label className="forum-composer-switch">
            <input type="checkbox" role="switch" checked={encrypted} disabled={working} onChange={(event) => onEncryptedChange(event.target.checked)} />
            Encrypt this post
          </label>
          {encrypted && (
            <>
              <div className="forum-composer-passphrase">
                <input
                  id={ids.passphrase}
                  className="forum-composer-field"
                  type={showPassphrase ? 'text' : 'password'}
                  placeholder="Enter passphrase..."
                  aria-label="Passphrase"
                  autoComplete="off"
                  spellCheck={false}
                  value={passphrase}
                  disabled={working}
                  onChange={(event) => setPassphrase(event.target.value)}
                />
                <button
                  type="button"
                  className="kv-button"
                  title={showPassphrase ? 'Hide passphrase' : 'Show passphrase'}
                  onClick={() => setShowPassphrase((shown) => !shown)}
                >
                  {showPassphrase ? 'Hide' : 'Show'}
                </button>
                <button type="button" className="kv-button" title="Generate random passphrase" disabled={working} onClick={onGenerate}>
                  Generate
                </button>
              </div>
              <p className="forum-composer-warning">Save your passphrase! Without it, no one (including you) can read this post.</p>
              <p className="kv-hint">The title is hidden too: the thread is listed as &quot;[Encrypted Post]&quot; until it is unlocked.</p>
            </>
          )}
        </div>

        <MiningStatus pow={pow} difficulty={getDifficulty(ActionType.Post)} error={shownError} submitting={submitting} />
        {!actionsHidden && (
          <div className="forum-composer-actions">
            <Link to={spacePath} className="kv-button" onClick={endDraft}>
              Cancel
            </Link>
            <button type="submit" className="kv-button kv-button-primary" disabled={!canSubmit}>
              Create Thread
            </button>
          </div>
        )}
        <p className="kv-hint">{miningHint}</p>
      </form>
      {pending && (
        <ImageCompressionPrompt
          titleId={`${ids.dialog}-title`}
          compressing={compressing}
          onCancel={() => setPending(null)}
          onCompress={() => void compressPending()}
          className="forum-compress-prompt"
          actionsClassName="forum-composer-actions"
        >
          <p>This image is {(pending.originalSize / (1024 * 1024)).toFixed(2)}MB, which exceeds the 1MB limit.</p>
          <p>Would you like to compress it? The image will be converted to JPEG and resized to fit within the limit.</p>
        </ImageCompressionPrompt>
      )}
    </section>
  );
}

function Breadcrumbs({ spaceName, spacePath }: { spaceName: string; spacePath: string | null }): ReactNode {
  return (
    <nav className="forum-breadcrumbs" aria-label="Breadcrumbs">
      <ol>
        <li>
          <Link to="/spaces">Spaces</Link>
        </li>
        <li>{spacePath ? <Link to={spacePath}>{spaceName}</Link> : spaceName}</li>
        <li aria-current="page">New Thread</li>
      </ol>
    </nav>
  );
}

