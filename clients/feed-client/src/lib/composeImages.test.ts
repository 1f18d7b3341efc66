// @vitest-environment node
import { spaceIdToBech32 } from 'korvalent-frontend';
import { describe, expect, it } from 'vitest';

import { PRIVATE_IMAGE_NOT_SEALED, mediaRefsFor, sealSpaceFor, uploadFits, type AttachedImage, type ImageUpload } from './composeImages';

const SPACE_HEX = '04' + 'ab'.repeat(15);
const SPACE = spaceIdToBech32(SPACE_HEX)!;
const OTHER = spaceIdToBech32('04' + 'cd'.repeat(15))!;
const upload = (sealedFor: string | null): ImageUpload => ({ mediaHash: 'aa'.repeat(32), mediaType: 'image/png', sizeBytes: 10, sealedFor });
const image = (u: ImageUpload | null): AttachedImage => ({ key: 1, file: new File([new Uint8Array(3)], 'a.png'), preview: '', upload: u });

describe('the copy of an image a post may name', () => {
  it.each<[string, ImageUpload | null, string | null, boolean]>([
    ['nothing uploaded yet', null, null, false],
    ['a plain copy for a public post', upload(null), null, true],
    ['a plain copy for a private post', upload(null), SPACE, false],
    ['a copy sealed for the space', upload(SPACE), SPACE, true],
    ['a copy sealed for the space, named in hex', upload(SPACE_HEX), SPACE, true],
    ['a copy sealed for another space', upload(OTHER), SPACE, false],
    ['a sealed copy for a public post', upload(SPACE), null, false],
  ])('%s', (_, held, sealSpace, fits) => {
    expect(uploadFits(held, sealSpace)).toBe(fits);
  });

  it('refuses a private post that would name a plain image, and lists the sealed ones', () => {
    expect(mediaRefsFor([image(upload(SPACE)), image(upload(null))], SPACE)).toEqual({ refused: PRIVATE_IMAGE_NOT_SEALED });
    expect(mediaRefsFor([image(upload(SPACE))], SPACE)).toEqual([{ media_hash: 'aa'.repeat(32), media_type: 'image/png', size_bytes: 10 }]);
    expect(sealSpaceFor(SPACE, true)).toBe(SPACE);
    expect(sealSpaceFor(SPACE, false)).toBeNull();
  });
});
