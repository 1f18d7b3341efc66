// The compose page's rules before any work is spent: what is checked, in
// which order, and the texts a refusal shows.
import { sponsorshipRefusal, type SponsorshipState } from 'korvalent-frontend';
import { feedProfile } from '../profile';

export const MAX_TITLE_LENGTH = 256;
export const MAX_BODY_LENGTH = 4_096;
export const MAX_IMAGES = 4;

export const NEED_IDENTITY = 'Please create an identity first';
export const NEED_SPACE = 'Please select a space';
export const TOO_MANY_IMAGES = `Maximum ${MAX_IMAGES} images per post`;
export const TITLE_TOO_LONG = `The title must be at most ${MAX_TITLE_LENGTH} characters`;
export const BODY_TOO_LONG = `The content must be at most ${MAX_BODY_LENGTH} characters`;
export const NODE_SEAL_REFUSAL = 'Could not encrypt for this private space. Are you a member?';
export const BROWSER_SEAL_REFUSAL =
  'This is a private space and this browser holds no key for it, so the post cannot be encrypted. Nothing was sent.';
export const BROWSER_PRIVATE_IMAGES =
  'Images cannot be attached to a private-space post from this browser: they would be stored unencrypted. Remove them to post.';

export interface ComposeInput {
  title: string;
  body: string;
  hasIdentity: boolean;
  spaceId: string;
  isSponsored: SponsorshipState;
}

/**
 * null: go on and mine. 'blank': do nothing (the button is disabled then
 * anyway). Else the text to show; nothing has been mined.
 */
export function composeRefusal({ title, body, hasIdentity, spaceId, isSponsored }: ComposeInput): string | 'blank' | null {
  if (!title.trim() || !body.trim()) return 'blank';
  if (!hasIdentity) return NEED_IDENTITY;
  if (!spaceId) return NEED_SPACE;
  const sponsor = sponsorshipRefusal(feedProfile.sponsorGate, 'post', isSponsored);
  if (sponsor) return sponsor;
  // The fields stop typing at their limits; a pasted or scripted value is refused here.
  if (title.length > MAX_TITLE_LENGTH) return TITLE_TOO_LONG;
  if (body.length > MAX_BODY_LENGTH) return BODY_TOO_LONG;
  return null;
}

/** "This image is 1.50MB," as the compression prompt words it. */
export function imageSizeText(bytes: number): string {
  return `This image is ${(bytes / (1024 * 1024)).toFixed(2)}MB,`;
}
