// Which copy of an attached image a post may refer to. Media are stored for
// good and served to anyone who names their hash, so an image meant for a
// private space goes up sealed with that space, and a plain copy is made only
// for a post that is public when it is sent. The target can change after an
// image was chosen; the copy is then made again for the target at the press.
import { sameSpaceId, type MediaRef } from 'korvalent-frontend';

/** One stored copy of an image: plain (`sealedFor` null) or sealed by the node for a space. */
export interface ImageUpload {
  mediaHash: string;
  mediaType: string;
  sizeBytes: number;
  sealedFor: string | null;
}

export interface AttachedImage {
  key: number;
  /** What is uploaded: the chosen file, or its compressed copy. */
  file: File;
  preview: string;
  upload: ImageUpload | null;
}

export const PRIVATE_IMAGE_NOT_SEALED =
  'An image of this post is not sealed for this private space, so the post was not sent. Remove the image and add it again.';

/** The space an image must be sealed with for a post to `spaceId`; null when the post is public. */
export function sealSpaceFor(spaceId: string, privateTarget: boolean): string | null {
  return privateTarget && spaceId ? spaceId : null;
}

/** Whether the stored copy is the one a post sealed with `sealSpace` (null: public) may refer to. */
export function uploadFits(upload: ImageUpload | null, sealSpace: string | null): upload is ImageUpload {
  if (!upload) return false;
  if (sealSpace === null) return upload.sealedFor === null;
  return upload.sealedFor !== null && sameSpaceId(upload.sealedFor, sealSpace);
}

/**
 * The media references of a post sealed with `sealSpace`, or the refusal
 * when an image has no fitting copy: a private post never names a plain
 * image, and a public one never an image its readers cannot open.
 */
export function mediaRefsFor(images: readonly AttachedImage[], sealSpace: string | null): MediaRef[] | { refused: string } {
  const refs: MediaRef[] = [];
  for (const image of images) {
    if (!uploadFits(image.upload, sealSpace)) return { refused: PRIVATE_IMAGE_NOT_SEALED };
    refs.push({ media_hash: image.upload.mediaHash, media_type: image.upload.mediaType, size_bytes: image.upload.sizeBytes });
  }
  return refs;
}
