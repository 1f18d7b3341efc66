// The images of one item: thumbnails or the full list, the feed's swipe
// carousel, and a lightbox. Images are only ever shown in <img> from an
// allowed image address.
import { type ReactNode, useEffect, useRef, useState } from 'react';

import { isEncryptedMedia, type MediaRefView } from '../media/media';
import { retainDecryptedMedia } from '../media/mediaCache';
import { Icon } from './icons';

export interface ImageGalleryProps {
  mediaRefs: readonly MediaRefView[];
  thumbnailMode?: boolean;
  heroMode?: boolean;
  maxThumbnails?: number;
  /** Resolves a hash to an image address (or null: the placeholder stays). */
  getMediaUrl?: (ref: MediaRefView) => Promise<string | null>;
  /** Tooltip of a locked encrypted image. */
  lockedText?: string;
}

/** The active slide of the hero track. */
export function activeIndexFromScroll(offset: number, slideWidth: number, count: number): number {
  if (!(slideWidth > 0) || !(count > 0)) return 0;
  return Math.min(count - 1, Math.max(0, Math.round(offset / slideWidth)));
}

// A decrypted image's URL is held while the gallery shows it, so that the
// page's memory of decrypted images never revokes it under the view. One
// revoked before it could be held (the memory was full or cleared) is asked
// for again; twice revoked, the image stays locked rather than broken.
const DECRYPTED_ATTEMPTS = 2;

async function shownUrl(
  ref: MediaRefView,
  getMediaUrl: NonNullable<ImageGalleryProps['getMediaUrl']>,
  live: () => boolean,
  held: Array<() => void>,
): Promise<string | null> {
  for (let attempt = 0; attempt < DECRYPTED_ATTEMPTS; attempt += 1) {
    const url = await getMediaUrl(ref).catch(() => null);
    if (!url || !live()) return null;
    const release = retainDecryptedMedia(url);
    if (release) {
      held.push(release);
      return url;
    }
    if (!isEncryptedMedia(ref.mediaType) || !url.startsWith('blob:')) return url;
  }
  return null;
}

function useUrls(refs: readonly MediaRefView[], getMediaUrl: ImageGalleryProps['getMediaUrl']): Array<string | null> {
  const [urls, setUrls] = useState<Array<string | null>>(() => refs.map((r) => r.url ?? null));
  useEffect(() => {
    let live = true;
    const held: Array<() => void> = [];
    setUrls(refs.map((r) => r.url ?? null));
    // One image after the other, as the node is asked.
    void (async () => {
      for (let i = 0; i < refs.length && live; i += 1) {
        const ref = refs[i]!;
        if (ref.url || !getMediaUrl) continue;
        const url = await shownUrl(ref, getMediaUrl, () => live, held);
        if (live && url) setUrls((prev) => prev.map((u, j) => (j === i ? url : u)));
      }
    })();
    return () => {
      live = false;
      for (const release of held.splice(0)) release();
    };
  }, [refs, getMediaUrl]);
  return urls;
}

function Placeholder({ ref_, lockedText }: { ref_: MediaRefView; lockedText: string }): ReactNode {
  const locked = isEncryptedMedia(ref_.mediaType);
  return (
    <span className="kv-gallery-placeholder" title={locked ? lockedText : undefined}>
      <Icon name={locked ? 'lock' : 'image'} size={24} />
    </span>
  );
}

export function ImageGallery({
  mediaRefs,
  thumbnailMode = false,
  heroMode = false,
  maxThumbnails = 3,
  getMediaUrl,
  lockedText = 'Encrypted image',
}: ImageGalleryProps): ReactNode {
  const urls = useUrls(mediaRefs, getMediaUrl);
  const [open, setOpen] = useState<number | null>(null);
  const [active, setActive] = useState(0);
  const track = useRef<HTMLDivElement>(null);
  const n = mediaRefs.length;
  if (n === 0) return null;

  const image = (i: number) =>
    urls[i] ? <img src={urls[i]!} alt={`Attachment ${i + 1}`} loading="lazy" /> : <Placeholder ref_={mediaRefs[i]!} lockedText={lockedText} />;

  let body: ReactNode;
  if (heroMode) {
    body = (
      <div>
        <div
          className="kv-hero"
          ref={track}
          onScroll={(e) => setActive(activeIndexFromScroll(e.currentTarget.scrollLeft, e.currentTarget.clientWidth, n))}
        >
          {mediaRefs.map((r, i) => (
            <div key={r.mediaHash + i}>
              <button type="button" aria-label={`View image ${i + 1} of ${n}`} onClick={() => setOpen(i)}>
                {image(i)}
              </button>
            </div>
          ))}
        </div>
        {n > 1 ? (
          <div>
            <span>{`${active + 1}/${n}`}</span>
            {mediaRefs.map((r, i) => (
              <button
                key={r.mediaHash + i}
                type="button"
                className="kv-icon-button"
                aria-label={`Go to image ${i + 1} of ${n}`}
                aria-current={i === active}
                onClick={() => track.current?.scrollTo({ left: i * track.current.clientWidth, behavior: 'smooth' })}
              >
                {i === active ? '●' : '○'}
              </button>
            ))}
          </div>
        ) : null}
      </div>
    );
  } else {
    const shown = thumbnailMode ? Math.min(n, maxThumbnails) : n;
    body = (
      <div className={thumbnailMode ? 'kv-gallery kv-gallery-thumbs' : 'kv-gallery'}>
        {mediaRefs.slice(0, shown).map((r, i) => (
          <button key={r.mediaHash + i} type="button" aria-label={`View image ${i + 1} of ${n}`} onClick={() => setOpen(i)}>
            {image(i)}
          </button>
        ))}
        {thumbnailMode && n > shown ? (
          <button type="button" className="kv-gallery-more" onClick={() => setOpen(shown)}>
            {`+${n - shown}`}
          </button>
        ) : null}
      </div>
    );
  }

  return (
    <div onClick={(e) => e.stopPropagation()}>
      {body}
      {open !== null ? <Lightbox urls={urls} refs={mediaRefs} index={open} onIndex={setOpen} lockedText={lockedText} /> : null}
    </div>
  );
}

function Lightbox({
  urls,
  refs,
  index,
  onIndex,
  lockedText,
}: {
  urls: Array<string | null>;
  refs: readonly MediaRefView[];
  index: number;
  onIndex: (i: number | null) => void;
  lockedText: string;
}): ReactNode {
  const n = refs.length;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onIndex(null);
      else if (e.key === 'ArrowLeft' && index > 0) onIndex(index - 1);
      else if (e.key === 'ArrowRight' && index < n - 1) onIndex(index + 1);
    };
    window.addEventListener('keydown', onKey);
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      window.removeEventListener('keydown', onKey);
      document.body.style.overflow = overflow;
    };
  }, [index, n, onIndex]);
  return (
    <div className="kv-backdrop" onClick={() => onIndex(null)}>
      <div className="kv-modal kv-lightbox" role="dialog" aria-modal="true" aria-label="Image viewer" onClick={(e) => e.stopPropagation()}>
        {urls[index] ? <img src={urls[index]!} alt={`Image ${index + 1} of ${n}`} /> : <Placeholder ref_={refs[index]!} lockedText={lockedText} />}
        <div className="kv-gallery-bar">
          {n > 1 ? (
            <>
              <button type="button" className="kv-button" aria-label="Previous image" disabled={index === 0} onClick={() => onIndex(index - 1)}>
                ‹
              </button>
              <span>{`${index + 1} / ${n}`}</span>
              <button type="button" className="kv-button" aria-label="Next image" disabled={index === n - 1} onClick={() => onIndex(index + 1)}>
                ›
              </button>
            </>
          ) : null}
          <button type="button" className="kv-button kv-push" aria-label="Close" onClick={() => onIndex(null)}>
            ×
          </button>
        </div>
      </div>
    </div>
  );
}

export function ImageThumbnailIndicator({ count }: { count: number }): ReactNode {
  if (count <= 0) return null;
  return (
    <span className="kv-muted" title={`${count} image${count > 1 ? 's' : ''} attached`}>
      <Icon name="image" size={14} />
      {count > 1 ? ` ${count}` : null}
    </span>
  );
}
