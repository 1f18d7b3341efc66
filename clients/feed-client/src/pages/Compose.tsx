// Writing a post: a public space, or a private one the identity belongs to
// (sealed before the proof of work is mined over it), with up to four
// images. Every refusal comes before any work is spent.
import {
  ActionType,
  COMPRESSION_TARGET_BYTES,
  MAX_MEDIA_BYTES,
  compressImage,
  errorMessage,
  revealInScroller,
  isImageType,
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
} from 'korvalent-frontend';
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router-dom';

import { feedPowWorker, useFeedSigned } from '../hooks/feedSigner';
import { usePrivateContent, usePrivateSpaceIds, usePrivateSpaces, useSpaces } from '../hooks/nodeReads';
import { useChatServerIds } from '../hooks/useChatServers';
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
import { mediaRefsFor, sealSpaceFor, uploadFits, type AttachedImage } from '../lib/composeImages';
import { logger } from '../lib/logger';
import { isPrivateTarget, sealForSpace } from '../lib/privateWrite';
import '../pages.css';
import { feedProfile } from '../profile';

const FEED_MEDIA = feedProfile.media;

export function Compose(): ReactNode {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const requested = params.get('space') ?? '';
  const { identity, hasValidIdentity, mode } = useIdentityContext();
  const signed = useFeedSigned();
  const { rpc, connected } = useRpc();
  const { isSponsored } = useSponsorship();
  const toast = useToast();
  const { spaces: listed, loading: spacesLoading } = useSpaces();
  // The chat's servers hold channels, not posts: they are not offered here.
  const chatServers = useChatServerIds(listed);
  const spaces = useMemo(() => listed.filter((space) => !chatServers.has(space.id)), [listed, chatServers]);
  const userKey = signed?.publicKey ?? identity?.publicKey ?? null;
  const privateList = usePrivateSpaces(userKey);
  const privateIds = usePrivateSpaceIds(userKey);
  const { encryptForSpace } = usePrivateContent();
  const keys = usePrivateSpaceKeys(mode === 'browser' ? userKey : null);
  const pow = usePostPow({ worker: feedPowWorker, logger });
  const miningHint = useMiningHintText('Creating a post requires proof-of-work mining', getDifficulty(ActionType.Post));
  const { submitPost, submitting, error: submissionError } = usePostSubmit({ logger });
  const media = useMediaUpload({ rpc, connected });

  const [spaceId, setSpaceId] = useState(requested);
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [images, setImages] = useState<AttachedImage[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [oversized, setOversized] = useState<File | null>(null);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [compressing, setCompressing] = useState(false);
  const [done, setDone] = useState(false);
  const submitted = useRef(false);
  // Sealing and uploading before the proof: one press at a time.
  const preparing = useRef(false);
  const [preparingShown, setPreparingShown] = useState(false);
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

  const statusArea = useRef<HTMLDivElement>(null);
  // Each stage is brought into view as it shows: the mining view is taller
  // than the "Preparing post..." line before it, and would end below the fold.
  const busyStage = pow.state === 'mining' ? 'mining' : submitting ? 'submitting' : preparingShown ? 'preparing' : null;
  // Before the stage is painted, so that it is never seen cut off.
  useLayoutEffect(() => {
    if (busyStage) revealInScroller(statusArea.current, { block: 'nearest' });
  }, [busyStage]);

  const imagesRef = useRef(images);
  imagesRef.current = images;
  useEffect(() => () => imagesRef.current.forEach((image) => URL.revokeObjectURL(image.preview)), []);

  const mining = pow.state === 'mining';
  const working = mining || submitting || preparingShown;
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

  // The copy of `image` that a post sealed with `sealSpace` may name, made
  // now when the one held does not fit; an error text when the upload failed.
  const ensureUploaded = async (image: AttachedImage, sealSpace: string | null): Promise<AttachedImage | string> => {
    if (uploadFits(image.upload, sealSpace)) return image;
    const response = await media.uploadImage(image.file, sealSpace ?? undefined);
    if (!response.success || !response.result) return response.error ?? 'Upload failed';
    return { ...image, upload: { ...response.result, sealedFor: sealSpace } };
  };

  const replaceImage = (next: AttachedImage) =>
    setImages((current) => current.map((image) => (image.key === next.key ? next : image)));

  // A private target's image goes up at once, sealed by the node with the
  // space. Any other is held here until Create Post: the target may still
  // become private, and a plain copy, once stored, would stay readable.
  const attach = async (file: File) => {
    const image: AttachedImage = { key: nextKey.current++, file, preview: URL.createObjectURL(file), upload: null };
    setImages((current) => (current.length >= MAX_IMAGES ? current : [...current, image]));
    if (!privateTarget || mode !== 'node') return;
    const uploaded = await ensureUploaded(image, sealSpaceFor(spaceId, true));
    if (typeof uploaded === 'string') {
      // An upload failure leaves the post without that image.
      setImages((current) => current.filter((held) => held.key !== image.key));
      URL.revokeObjectURL(image.preview);
      setUploadError(uploaded);
      return;
    }
    replaceImage(uploaded);
  };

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
    setUploadError(null);
    if (!isImageType(file.type)) {
      setUploadError(FEED_MEDIA.typeError(file.type));
      return;
    }
    if (file.size > MAX_MEDIA_BYTES) {
      setOversized(file);
      return;
    }
    await attach(file);
  };

  const compress = async () => {
    if (!oversized) return;
    setCompressing(true);
    try {
      const jpeg = await compressImage(oversized, COMPRESSION_TARGET_BYTES, { style: FEED_MEDIA.compression });
      await attach(jpeg);
    } catch (caught) {
      setUploadError(errorMessage(caught, FEED_MEDIA.compressFailure));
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
    if (!signed || preparing.current) return;
    // The action's one time, for the proof, the signature and the record.
    const pressedAt = Math.floor(Date.now() / 1000);
    if (privateTarget && mode !== 'node' && images.length > 0) {
      setError(BROWSER_PRIVATE_IMAGES);
      return;
    }
    preparing.current = true;
    setPreparingShown(true);
    try {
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
      // Each image goes up now as this post needs it: sealed with the space
      // of a private post, whatever the target was when it was chosen.
      const sealSpace = sealSpaceFor(spaceId, sealed.sealed);
      const finalImages: AttachedImage[] = [];
      for (const image of images) {
        const uploaded = await ensureUploaded(image, sealSpace);
        if (typeof uploaded === 'string') {
          setError(uploaded);
          return;
        }
        replaceImage(uploaded);
        finalImages.push(uploaded);
      }
      const refs = mediaRefsFor(finalImages, sealSpace);
      if ('refused' in refs) {
        setError(refs.refused);
        return;
      }
      setError(null);
      submitted.current = false;
      let proof;
      try {
        proof = solutionToRpcParams(await pow.minePost(`${finalTitle}\n\n${finalBody}`, signed.publicKeyBytes, pressedAt));
      } catch {
        // The mining state tells a cancel or a failure.
        return;
      }
      if (submitted.current) return;
      submitted.current = true;
      const target = privateTarget ? (spaceIdToBech32(spaceId) ?? spaceId) : spaceId;
      try {
        const result = await submitPost(target, finalTitle, finalBody, signed.publicKey, signed.signer, proof, refs.length ? refs : undefined);
        if (result.success && result.contentId) {
          setDone(true);
          toast.success('Post created successfully!');
          // The post takes the compose page's place: going back from it leads where the user came from.
          navigate(`/post/${result.contentId}`, { replace: true });
          return;
        }
        fail('Failed to submit post');
      } catch (caught) {
        fail(errorMessage(caught, 'Failed to submit post'));
      }
    } finally {
      preparing.current = false;
      setPreparingShown(false);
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
          disabled={working || spacesLoading}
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
                  <span className="feed-muted">{Math.round((image.upload?.sizeBytes ?? image.file.size) / 1024)} KB</span>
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
          {(uploadError ?? media.error) && !oversized && (
            <p className="kv-error-text" role="alert">
              {uploadError ?? media.error}
            </p>
          )}
        </div>

        {/* Where the button was, the work it started shows, brought into view:
            a press from the title field may leave the button below the fold. */}
        <div className="feed-compose-status" ref={statusArea}>
          {preparingShown && !mining && !submitting && (
            <p className="feed-muted" role="status">
              {images.length > 0 ? 'Uploading images...' : 'Preparing post...'}
            </p>
          )}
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
        </div>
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
