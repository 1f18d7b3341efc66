// Writing a post: a public space, or a private one the identity belongs to
// (sealed before the proof of work is mined over it), with up to four
// images. Every refusal comes before any work is spent.
import {
  ActionType,
  errorMessage,
  IMAGE_TYPES,
  PowProgress,
  getDifficulty,
  sameSpaceId,
  solutionToRpcParams,
  spaceIdToBech32,
  ImageCompressionPrompt,
  useIdentityContext,
  useMediaUpload,
  miningFailureText,
  useMiningHintText,
  usePostPow,
  usePostSubmit,
  usePrivateSpaceKeys,
  useRpc,
  useSponsorship,
  useToast,
  type MediaRef,
  type MediaUploadResponse,
} from 'korvalent-frontend';
import { useEffect, useId, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';

import { feedPowWorker, useFeedSigned } from '../hooks/feedSigner';
import { usePrivateContent, usePrivateSpaceIds, usePrivateSpaces, useSpaces } from '../hooks/nodeReads';
import {
  BROWSER_PRIVATE_IMAGES,
  BROWSER_SEAL_REFUSAL,
  MAX_BODY_LENGTH,
  MAX_IMAGES,
  MAX_TITLE_LENGTH,
  NODE_SEAL_REFUSAL,
  TOO_MANY_IMAGES,
  composeRefusal,
  imageSizeText,
} from '../lib/compose';
import { logger } from '../lib/logger';
import { isPrivateTarget, sealForSpace } from '../lib/privateWrite';
import '../pages.css';

interface AttachedImage {
  key: number;
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
  preview: string;
}

const toMediaRef = (image: AttachedImage): MediaRef => ({
  media_hash: image.mediaHash,
  media_type: image.mediaType,
  size_bytes: image.sizeBytes,
});

export function Compose(): ReactNode {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const requested = params.get('space') ?? '';
  const { identity, hasValidIdentity, mode } = useIdentityContext();
  const signed = useFeedSigned();
  const { rpc, connected } = useRpc();
  const { isSponsored } = useSponsorship();
  const toast = useToast();
  const { spaces, loading: spacesLoading } = useSpaces();
  const userKey = signed?.publicKey ?? identity?.publicKey ?? null;
  const privateList = usePrivateSpaces(userKey);
  const privateIds = usePrivateSpaceIds(userKey);
  const { encryptForSpace } = usePrivateContent();
  const keys = usePrivateSpaceKeys(mode === 'browser' ? userKey : null, { client: 'feed' });
  const pow = usePostPow({ worker: feedPowWorker, logger });
  const miningHint = useMiningHintText('Creating a post requires proof-of-work mining', getDifficulty(ActionType.Post));
  const { submitPost, submitting, error: submissionError } = usePostSubmit({ client: 'feed', logger });
  const media = useMediaUpload({ client: 'feed', rpc, connected });

  const [spaceId, setSpaceId] = useState(requested);
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [images, setImages] = useState<AttachedImage[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [oversized, setOversized] = useState<File | null>(null);
  const [compressing, setCompressing] = useState(false);
  const [done, setDone] = useState(false);
  const submitted = useRef(false);
  const nextKey = useRef(0);
  const ids = { space: useId(), title: useId(), body: useId(), file: useId(), prompt: useId() };

  // The parameter fills an empty selection; once the private list is in, a
  // private space named by either id form is selected by its "sp1" id.
  useEffect(() => {
    if (requested && !spaceId) setSpaceId(requested);
  }, [requested, spaceId]);
  useEffect(() => {
    if (!requested || !privateList.loaded) return;
    const match = privateList.spaces.find((s) => sameSpaceId(s.spaceId, requested) || sameSpaceId(s.spaceIdBech32, requested));
    if (match && (spaceId === '' || spaceId === requested)) setSpaceId(match.spaceIdBech32);
  }, [requested, privateList.loaded, privateList.spaces, spaceId]);

  const imagesRef = useRef(images);
  imagesRef.current = images;
  useEffect(() => () => imagesRef.current.forEach((image) => URL.revokeObjectURL(image.preview)), []);

  const mining = pow.state === 'mining';
  const working = mining || submitting;
  const privateTarget = isPrivateTarget(spaceId, privateIds.isPrivateSpace(spaceId));

  if (!hasValidIdentity) {
    return (
      <section className="feed-page feed-compose">
        <h1>Identity Required</h1>
        <p>You need to create an identity before posting.</p>
        <Link to="/identity" className="kv-button kv-button-primary">
          Create Identity
        </Link>
      </section>
    );
  }

  const attach = (response: MediaUploadResponse, file: File) => {
    const result = response.result;
    if (!response.success || !result) return;
    const source = response.compressed ?? file;
    setImages((current) =>
      current.length >= MAX_IMAGES ? current : [...current, { ...result, key: nextKey.current++, preview: URL.createObjectURL(source) }],
    );
  };

  // A private target's upload names the space, so the node seals the image.
  const uploadSpace = privateTarget ? spaceId : undefined;

  const onFileChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    if (images.length >= MAX_IMAGES) {
      setError(TOO_MANY_IMAGES);
      return;
    }
    if (privateTarget && mode !== 'node') {
      setError(BROWSER_PRIVATE_IMAGES);
      return;
    }
    setError(null);
    const response = await media.uploadImage(file, uploadSpace);
    if (response.needsCompression) {
      setOversized(file);
      return;
    }
    attach(response, file);
  };

  const compress = async () => {
    if (!oversized) return;
    setCompressing(true);
    try {
      attach(await media.compressAndUpload(oversized, uploadSpace), oversized);
    } finally {
      setCompressing(false);
      setOversized(null);
    }
  };

  const removeImage = (key: number) =>
    setImages((current) => {
      const gone = current.find((image) => image.key === key);
      if (gone) URL.revokeObjectURL(gone.preview);
      return current.filter((image) => image.key !== key);
    });

  const fail = (message: string) => {
    setError(message);
    toast.error(message);
    pow.reset();
  };

  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (working || done) return;
    const refused = composeRefusal({ title, body, hasIdentity: Boolean(signed), spaceId, isSponsored });
    if (refused === 'blank') return;
    if (refused) {
      setError(refused);
      return;
    }
    if (!signed) return;
    // What is mined and sent is fixed now; later edits change nothing.
    const finalImages = images;
    if (privateTarget && mode !== 'node' && finalImages.length > 0) {
      setError(BROWSER_PRIVATE_IMAGES);
      return;
    }
    let finalTitle = title;
    let finalBody = body;
    const sealed = await sealForSpace(
      `${title}\n\n${body}`,
      {
        mode: mode ?? 'browser',
        spaceId,
        listedPrivate: privateIds.isPrivateSpace(spaceId),
        encryptThroughNode: encryptForSpace,
        keyStoreKey: keys.getSpaceKey,
      },
      NODE_SEAL_REFUSAL,
      BROWSER_SEAL_REFUSAL,
    );
    if ('refused' in sealed) {
      setError(sealed.refused);
      return;
    }
    // Sealed, the post goes with an empty title and the envelope as body, as every client reads it back.
    if (sealed.sealed) {
      finalTitle = '';
      finalBody = sealed.text;
    }
    setError(null);
    submitted.current = false;
    let proof;
    try {
      proof = solutionToRpcParams(await pow.minePost(`${finalTitle}\n\n${finalBody}`, signed.publicKeyBytes));
    } catch {
      // The mining state tells a cancel or a failure.
      return;
    }
    if (submitted.current) return;
    submitted.current = true;
    const target = privateTarget ? (spaceIdToBech32(spaceId) ?? spaceId) : spaceId;
    try {
      const result = await submitPost(target, finalTitle, finalBody, signed.publicKey, signed.signer, proof, finalImages.length ? finalImages.map(toMediaRef) : undefined);
      if (result.success && result.contentId) {
        setDone(true);
        toast.success('Post created successfully!');
        navigate(`/post/${result.contentId}`);
        return;
      }
      fail('Failed to submit post');
    } catch (caught) {
      fail(errorMessage(caught, 'Failed to submit post'));
    }
  };

  const shownError = error ?? (pow.state === 'idle' ? null : submissionError);
  const canPost = Boolean(title.trim() && body.trim() && spaceId);
  const uploadBusy = working || media.uploading || compressing;
  return (
    <section className="feed-page feed-compose" aria-labelledby={`${ids.title}-heading`}>
      <div className="feed-page-head">
        <button type="button" className="kv-button" onClick={() => navigate(-1)} disabled={working}>
          ← Back
        </button>
        <h1 id={`${ids.title}-heading`}>Create Post</h1>
      </div>
      <form className="kv-panel feed-form" onSubmit={(e) => void onSubmit(e)} noValidate>
        <label className="feed-label" htmlFor={ids.space}>
          Space
        </label>
        <select
          id={ids.space}
          className="kv-input feed-field"
          value={spaceId}
          disabled={working || (spacesLoading && spaces.length === 0)}
          onChange={(e) => setSpaceId(e.target.value)}
        >
          <option value="">Select a space...</option>
          {spaces.map((space) => (
            <option key={space.id} value={space.id}>
              {space.name}
            </option>
          ))}
          {privateList.spaces.length > 0 && (
            <optgroup label="Private spaces">
              {privateList.spaces.map((space) => (
                <option key={space.spaceIdBech32} value={space.spaceIdBech32}>
                  🔒 {space.name || `${space.spaceIdBech32.slice(0, 12)}…`}
                </option>
              ))}
            </optgroup>
          )}
          {/* A space named by the link but not (yet) listed stays selectable. */}
          {spaceId && !spaces.some((s) => s.id === spaceId) && !privateList.spaces.some((s) => s.spaceIdBech32 === spaceId) && (
            <option value={spaceId}>{`Space ${spaceId.slice(0, 12)}...`}</option>
          )}
        </select>

        <label className="feed-label" htmlFor={ids.title}>
          Title
        </label>
        <input
          id={ids.title}
          className="kv-input feed-field"
          type="text"
          placeholder="What's this about?"
          maxLength={MAX_TITLE_LENGTH}
          value={title}
          disabled={working}
          onChange={(e) => setTitle(e.target.value)}
        />
        <span className="feed-counter">
          {title.length}/{MAX_TITLE_LENGTH}
        </span>

        <label className="feed-label" htmlFor={ids.body}>
          Content
        </label>
        <textarea
          id={ids.body}
          className="kv-input feed-field"
          placeholder="Write your post..."
          rows={8}
          maxLength={MAX_BODY_LENGTH}
          value={body}
          disabled={working}
          onChange={(e) => setBody(e.target.value)}
        />
        <span className="feed-counter">
          {body.length}/{MAX_BODY_LENGTH}
        </span>

        <div role="group" aria-labelledby={`${ids.file}-label`}>
          <span id={`${ids.file}-label`} className="feed-label">
            Images (optional)
          </span>
          {images.length > 0 && (
            <ul className="feed-compose-images" aria-label="Attached images">
              {images.map((image, index) => (
                <li key={image.key}>
                  <img src={image.preview} alt={`Attached image ${index + 1}`} />
                  <button type="button" className="feed-image-remove" aria-label="Remove image" disabled={working} onClick={() => removeImage(image.key)}>
                    ×
                  </button>
                  <span className="feed-muted">{Math.round(image.sizeBytes / 1024)} KB</span>
                </li>
              ))}
            </ul>
          )}
          {images.length < MAX_IMAGES && (
            <div className="feed-compose-add">
              <label className="feed-file" aria-disabled={uploadBusy}>
                <input id={ids.file} type="file" accept={IMAGE_TYPES.join(',')} disabled={uploadBusy} onChange={(e) => void onFileChosen(e)} />
                <span className="kv-button">{media.uploading && !compressing ? 'Uploading...' : 'Add Image'}</span>
              </label>
              <span className="kv-hint">{images.length}/4 images - Max 1MB each</span>
            </div>
          )}
          {media.error && !oversized && (
            <p className="kv-error-text" role="alert">
              {media.error}
            </p>
          )}
        </div>

        {mining && (
          <PowProgress attempts={pow.progress.attempts} elapsedMs={pow.progress.elapsedMs} difficulty={getDifficulty(ActionType.Post)} onCancel={pow.cancel} />
        )}
        {pow.state === 'cancelled' && <p className="feed-muted">Mining cancelled.</p>}
        {pow.state === 'error' && (
          <p className="kv-error-text" role="alert">
            {miningFailureText(pow.error, 'An error occurred. Please try again.')}
          </p>
        )}
        {shownError && (
          <p className="kv-error-text" role="alert">
            {shownError}
          </p>
        )}
        {submitting && (
          <p className="feed-muted" role="status">
            Submitting to network...
          </p>
        )}
        {!working && !done && (
          <div className="feed-form-actions">
            <button type="button" className="kv-button" onClick={() => navigate(-1)}>
              Cancel
            </button>
            <button type="submit" className="kv-button kv-button-primary" disabled={!canPost}>
              Create Post
            </button>
          </div>
        )}
        <p className="kv-hint">{miningHint}</p>
      </form>
      {oversized && (
        <ImageCompressionPrompt
          titleId={ids.prompt}
          compressing={compressing}
          onCancel={() => setOversized(null)}
          onCompress={() => void compress()}
          className="feed-dialog"
          actionsClassName="feed-dialog-actions"
        >
          <p>{imageSizeText(oversized.size)} which exceeds the 1MB limit.</p>
          <p>Would you like to compress it?</p>
        </ImageCompressionPrompt>
      )}
    </section>
  );
}
