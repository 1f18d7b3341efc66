// Writing one's own profile: each profile post is mined as a Post over the
// content the node rebuilds (empty title, a blank line, the body) and sent
// to the member's profile space with an empty title. The forum sends the
// avatar and the info as two posts (avatar first), the feed one post
// holding both segments.
import {
  ActionType,
  createChallenge,
  getConfig,
  getDifficulty,
  solutionToRpcParams,
  type MiningProgress,
} from '../pow/actionPow';
import { minePow } from '../pow/actionPowWorker';
import { readHexBytes, utf8Bytes } from '../shared/encoding';
import { getProfileSpaceId } from '../ids/identifiers';
import {
  avatarBody,
  avatarFormat,
  combinedProfileBody,
  profileInfoBody,
  profileInfoJson,
  type AvatarInfo,
} from './profile';
import type { ProfileOptions } from './profileOptions';
import { postContent, sendPost, type ActionRpc, type ActionSigner, type SignedActionOptions } from '../signing/signedActions';

export interface ProfileFields {
  displayName: string;
  bio: string;
  website: string;
}

/** An avatar already uploaded with upload_media. */
export interface UploadedAvatar {
  mediaHash: string;
  mediaType: string;
}

export interface ProfileSaveRequest {
  rpc: ActionRpc;
  authorPublicKey: string;
  signer: ActionSigner;
  fields: ProfileFields;
  avatar?: UploadedAvatar | null;
  /** How the client signs and sends the profile's posts. */
  actions: Readonly<SignedActionOptions>;
  /** How the client's profiles are saved. */
  options: Pick<ProfileOptions, 'showsNodeRefusal' | 'savesCombinedPost'>;
  onProgress?: (progress: MiningProgress) => void;
  isCancelled?: () => boolean;
  /** The busy step, for the form's texts. */
  onStep?: (step: 'mining' | 'submitting') => void;
  now?: () => number;
}

export const PROFILE_SAVE_ERRORS = {
  avatar: 'Failed to save avatar',
  info: 'Failed to save profile info',
  feedSubmit: 'Failed to submit profile update',
} as const;

async function minePostBody(request: ProfileSaveRequest, body: string) {
  const author = readHexBytes(request.authorPublicKey, 32);
  if (!author) throw new Error('Author public key must be 64 hex digits');
  const challenge = await createChallenge(ActionType.Post, utf8Bytes(postContent('', body)), author, getDifficulty(ActionType.Post));
  const solution = await minePow(challenge, getConfig(), request.onProgress, request.isCancelled);
  return solutionToRpcParams(solution);
}

async function postProfileBody(request: ProfileSaveRequest, spaceId: string, body: string, refusal: string): Promise<string> {
  request.onStep?.('mining');
  const proof = await minePostBody(request, body);
  request.onStep?.('submitting');
  let id: string;
  try {
    id = await sendPost(
      request.rpc,
      { spaceId, title: '', body, authorPublicKey: request.authorPublicKey, signer: request.signer, proof },
      request.actions,
    );
  } catch (error) {
    if (request.options.showsNodeRefusal && error instanceof Error && error.message) throw error;
    throw new Error(refusal, { cause: error });
  }
  if (!id) throw new Error(refusal);
  return id;
}

/** Mines and sends the profile posts; resolves to the posts' content ids. Throws with the form's texts. */
export async function saveProfile(request: ProfileSaveRequest): Promise<string[]> {
  const updatedAt = (request.now ?? Date.now)();
  const info = profileInfoJson(request.fields, updatedAt);
  const spaceId = await getProfileSpaceId(request.authorPublicKey.toLowerCase());
  const avatar: AvatarInfo | null = request.avatar
    ? { contentId: request.avatar.mediaHash, format: avatarFormat(request.avatar.mediaType), updatedAt }
    : null;
  if (request.options.savesCombinedPost) {
    return [await postProfileBody(request, spaceId, combinedProfileBody(info, avatar), PROFILE_SAVE_ERRORS.feedSubmit)];
  }
  const ids: string[] = [];
  if (avatar) ids.push(await postProfileBody(request, spaceId, avatarBody(avatar), PROFILE_SAVE_ERRORS.avatar));
  ids.push(await postProfileBody(request, spaceId, profileInfoBody(info), PROFILE_SAVE_ERRORS.info));
  return ids;
}
