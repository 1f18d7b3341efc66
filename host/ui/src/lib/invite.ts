// Invite texts as the desktop receives them: a "korvalent://invite/" deep
// link, the web site's invite link, an "#invite=" fragment or the bare token.
// The readers are the shared runtime's, in the desktop's reading (its own
// deep link, text after the token, a UTF-8 step that never fails).
import {
  decodeInviteToken as decodeShared,
  DESKTOP_INVITE_READING,
  extractInviteToken as extractShared,
  parseInviteInput as parseShared,
  type InviteTokenPayload,
} from 'korvalent-frontend/formats';

export type InvitePayload = InviteTokenPayload;

export const extractInviteToken = (text: string): string | null => extractShared(text, DESKTOP_INVITE_READING);

export const decodeInviteToken = (token: string): InvitePayload => decodeShared(token, DESKTOP_INVITE_READING);

/** The invite a text carries; null when it carries no token; throws the decoder's messages. */
export const parseInviteInput = (text: string): InvitePayload | null => parseShared(text, DESKTOP_INVITE_READING);
