// Public profiles: the profile post bodies members write into their profile
// space, the decoding of the node's get_user_profile answer, reputation and
// achievements, avatar colours and initials, and the shortened ids shown
// where no name is known. Values from other members' profiles are checked
// before any view uses them: a colour must be a colour, a website an http
// or https address.
import { sha256 } from '@noble/hashes/sha2.js';

import { utf8Bytes } from '../shared/encoding';
import type { ActionRpc } from '../signing/signedActions';
import { getWasm, isWasmLoaded } from '../wasm/instance';
import type { Achievement, GetAchievementsResult, ProfileRpcResult } from '../types/node';
import type { ProfileOptions } from './profileOptions';

export const PROFILE_INFO_PREFIX = '[PROFILE_INFO]';
export const PROFILE_AVATAR_PREFIX = '[PROFILE_AVATAR]';
export const PROFILE_SEGMENT_SEPARATOR = '\n---\n';

export const PROFILE_CACHE_TTL_MS = 60_000;
export const ACHIEVEMENTS_CACHE_TTL_MS = 60_000;
export const DISPLAY_NAME_CACHE_TTL_MS = 300_000;
export const DISPLAY_NAME_BATCH = 5;

export const PROFILE_NAME_MAX = 50;
export const PROFILE_BIO_MAX = 500;
export const AVATAR_MAX_BYTES = 1_048_576;

/** Written as JSON; absent members are left out. `updatedAt` is milliseconds. */
export interface ProfileInfo {
  displayName?: string;
  bio?: string;
  website?: string;
  /** Only read: a checked CSS colour from someone's profile. */
  bannerColor?: string;
  updatedAt: number;
}

export interface AvatarInfo {
  contentId: string;
  format: string;
  updatedAt: number;
}

export interface Reputation {
  score: number;
  effect: string;
  badge: string;
  ageDays: number;
  netSpamFlags: number;
  hasIllegalFlags: boolean;
  totalPosts: number;
}

/** The forum's and the feed's view (the feed adds `reputation`). */
export interface UserProfile {
  userPk: string;
  profileSpaceId: string;
  info: ProfileInfo | null;
  avatar: AvatarInfo | null;
  exists: boolean;
  reputation?: Reputation | null;
}

export interface CompactProfileInfo {
  displayName?: string;
  bio?: string;
  website?: string;
  /** The avatar's content id. */
  avatarUrl?: string;
  updatedAt: number;
}

export interface CompactUserProfile {
  userId: string;
  info: CompactProfileInfo | null;
  exists: boolean;
}

// --- Profile post bodies ----------------------------------------------------

/** The JSON of the info, each text trimmed and left out when empty. */
export function profileInfoJson(fields: { displayName?: string; bio?: string; website?: string }, updatedAt: number): ProfileInfo {
  const info: ProfileInfo = { updatedAt };
  const put = (key: 'displayName' | 'bio' | 'website', value: string | undefined) => {
    const trimmed = value?.trim();
    if (trimmed) info[key] = trimmed;
  };
  put('displayName', fields.displayName);
  put('bio', fields.bio);
  put('website', fields.website);
  // Key order as written: displayName, bio, website, updatedAt.
  const { updatedAt: at, ...rest } = info;
  return { ...rest, updatedAt: at };
}

export function profileInfoBody(info: ProfileInfo): string {
  return PROFILE_INFO_PREFIX + JSON.stringify(info);
}

export function avatarBody(avatar: AvatarInfo): string {
  return PROFILE_AVATAR_PREFIX + JSON.stringify(avatar);
}

/** The feed's one post: the avatar segment, "\n---\n", the info segment. */
export function combinedProfileBody(info: ProfileInfo, avatar: AvatarInfo | null): string {
  return avatar ? avatarBody(avatar) + PROFILE_SEGMENT_SEPARATOR + profileInfoBody(info) : profileInfoBody(info);
}

/** The avatar format: the media type after "/", "png" when there is none. */
export function avatarFormat(mediaType: string): string {
  const slash = mediaType.indexOf('/');
  const format = slash >= 0 ? mediaType.slice(slash + 1) : '';
  return format || 'png';
}

// --- Checks on values from other members -----------------------------------

const HEX_COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const NUMBER = String.raw`[+-]?(?:\d+\.?\d*|\.\d+)%?`;
const FUNCTION_COLOUR = new RegExp(String.raw`^(?:rgb|rgba|hsl|hsla)\(\s*${NUMBER}(?:\s*[,\s]\s*${NUMBER}){2}(?:\s*[,/]\s*${NUMBER})?\s*\)$`, 'i');
const NAMED_COLOUR = /^[a-z]{3,20}$/i;

/**
 * A colour that can go into a style unchanged, or null: hex, rgb(a) and
 * hsl(a) with plain numbers, or a bare colour name. Anything else (url(),
 * var(), expressions, a second declaration) is dropped.
 */
export function safeColor(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text.length === 0 || text.length > 64) return null;
  if (HEX_COLOUR.test(text) || FUNCTION_COLOUR.test(text)) return text;
  if (NAMED_COLOUR.test(text)) {
    if (typeof CSS !== 'undefined' && typeof CSS.supports === 'function') return CSS.supports('color', text) ? text : null;
    return text;
  }
  return null;
}

export interface WebsiteLink {
  /** The website with a leading http(s) scheme and "://" removed. */
  text: string;
  /** An http or https address, or null when the website is not one. */
  href: string | null;
}

/**
 * How a website shows: a bare host gets https in front; only an address
 * that parses as http or https with a host is a link.
 */
export function websiteLink(website: string): WebsiteLink {
  const text = website.replace(/^https?:\/\//i, '');
  const hasScheme = /^[a-z][a-z0-9+.-]*:/i.test(website);
  const candidate = hasScheme ? website : `https://${website}`;
  let href: string | null = null;
  try {
    const url = new URL(candidate);
    if ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname) href = url.href;
  } catch {
    href = null;
  }
  return { text, href };
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** A website stays only when it would be a link. */
function checkedWebsite(value: unknown): string | undefined {
  const site = text(value)?.trim();
  return site && websiteLink(site).href ? site : undefined;
}

function finite(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

// --- Decoding the node's answer --------------------------------------------

/** The node reports `updated_at` in seconds; the views keep milliseconds, as the posts do. */
function updatedAtMs(result: NonNullable<ProfileRpcResult>): number {
  const seconds = finite(result.updated_at, 0);
  return seconds > 0 ? Math.round(seconds * 1000) : 0;
}

function avatarIdOf(result: NonNullable<ProfileRpcResult>): string | undefined {
  return text(result.avatar_content_id) ?? text(result.avatar_url);
}

export function parseReputation(value: unknown): Reputation | null {
  if (!value || typeof value !== 'object') return null;
  const r = value as Record<string, unknown>;
  if (typeof r.score !== 'number' || !Number.isFinite(r.score)) return null;
  return {
    score: r.score,
    effect: text(r.effect) ?? 'Normal',
    badge: typeof r.badge === 'string' ? r.badge : '',
    ageDays: finite(r.age_days, 0),
    netSpamFlags: finite(r.net_spam_flags, 0),
    hasIllegalFlags: r.has_illegal_flags === true,
    totalPosts: finite(r.total_posts, 0),
  };
}

export function emptyProfile(userPk: string, profileSpaceId = ''): UserProfile {
  return { userPk, profileSpaceId, info: null, avatar: null, exists: false };
}

/** The forum's and the feed's profile view of a get_user_profile result. */
export function mapUserProfile(
  userPk: string,
  profileSpaceId: string,
  result: ProfileRpcResult | undefined,
  { readsReputation }: Pick<ProfileOptions, 'readsReputation'>,
): UserProfile {
  if (!result || typeof result !== 'object') {
    return readsReputation ? { ...emptyProfile(userPk, profileSpaceId), reputation: null } : emptyProfile(userPk, profileSpaceId);
  }
  const updatedAt = updatedAtMs(result);
  const displayName = text(result.display_name);
  const bio = text(result.bio);
  const website = checkedWebsite(result.website);
  const bannerColor = safeColor(result.banner_color) ?? undefined;
  const avatarId = avatarIdOf(result);
  const info: ProfileInfo = { updatedAt };
  if (displayName) info.displayName = displayName;
  if (bio) info.bio = bio;
  if (website) info.website = website;
  if (bannerColor) info.bannerColor = bannerColor;
  const avatar: AvatarInfo | null = avatarId ? { contentId: avatarId, format: 'png', updatedAt } : null;
  const profile: UserProfile = {
    userPk,
    profileSpaceId,
    info,
    avatar,
    exists: Boolean(displayName || bio || website || avatar),
  };
  if (readsReputation) profile.reputation = parseReputation(result.reputation);
  return profile;
}

/** The chat's view: any non-null result exists. */
export function mapCompactProfile(userId: string, result: ProfileRpcResult | undefined): CompactUserProfile {
  if (!result || typeof result !== 'object') return { userId, info: null, exists: false };
  const info: CompactProfileInfo = { updatedAt: updatedAtMs(result) };
  const displayName = text(result.display_name);
  const bio = text(result.bio);
  const website = checkedWebsite(result.website);
  const avatarUrl = avatarIdOf(result);
  if (displayName) info.displayName = displayName;
  if (bio) info.bio = bio;
  if (website) info.website = website;
  if (avatarUrl) info.avatarUrl = avatarUrl;
  return { userId, info, exists: true };
}

/** Only well-formed achievements; a damaged entry is left out. */
export function parseAchievements(result: unknown): Achievement[] {
  const list = (result as { achievements?: unknown } | null)?.achievements;
  if (!Array.isArray(list)) return [];
  return list.filter(
    (a): a is Achievement =>
      !!a &&
      typeof a === 'object' &&
      Number.isInteger((a as Achievement).id) &&
      typeof (a as Achievement).badge === 'string' &&
      typeof (a as Achievement).name === 'string',
  );
}

// --- Node calls -------------------------------------------------------------

/** The transport as the profile calls use it (a `KorvalentRpc`). */
export type ProfileRpc = ActionRpc;

export function getUserProfile(rpc: ProfileRpc, userId: string): Promise<ProfileRpcResult> {
  return rpc.call('get_user_profile', { user_id: userId });
}

export function getAchievements(rpc: ProfileRpc, userId: string): Promise<GetAchievementsResult> {
  return rpc.call('get_achievements', { user_id: userId });
}

// --- Names, colours, initials ----------------------------------------------

const HEX_KEY = /^[0-9a-f]{64}$/i;
const ALL_HEX = /^[0-9a-f]+$/i;

/** The hex key a display name is asked under, or null when there is none. */
export function displayNameKey(id: string): string | null {
  if (HEX_KEY.test(id)) return id.toLowerCase();
  const lower = id.toLowerCase();
  if (lower.startsWith('vx1') || lower.startsWith('qn1')) {
    if (!isWasmLoaded()) return null;
    try {
      const bytes = getWasm().decode_address(id);
      return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
    } catch {
      return null;
    }
  }
  if (ALL_HEX.test(id)) return lower;
  return null;
}

/** At most 12 characters whole, else the first 6, "..." and the last 4. */
export function shortenId(id: string): string {
  return id.length <= 12 ? id : `${id.slice(0, 6)}...${id.slice(-4)}`;
}

/** First `head`, "...", last `tail` when the id is longer than `whole`. */
export function shortKey(id: string, head: number, tail: number, whole = head + tail + 3): string {
  return id.length <= whole ? id : `${id.slice(0, head)}...${id.slice(-tail)}`;
}

function hsl(b0: number, b1: number, b2: number, b3: number): string {
  const hue = (b0 + 256 * b1) % 360;
  return `hsl(${hue}, ${60 + (b2 % 20)}%, ${45 + (b3 % 15)}%)`;
}

/** The forum's and the feed's avatar colour: from SHA-256 of the id. */
export function getAvatarColor(id: string): string {
  const h = sha256(utf8Bytes(id));
  return hsl(h[0], h[1], h[2], h[3]);
}

/** The chat's avatar colour: a 32-bit multiply-xor hash of the UTF-16 units. */
export function getDjb2AvatarColor(id: string): string {
  let x = 5381;
  for (let i = 0; i < id.length; i++) x = (Math.imul(x, 33) ^ id.charCodeAt(i)) | 0;
  return hsl(x & 0xff, (x >>> 8) & 0xff, (x >>> 16) & 0xff, (x >>> 24) & 0xff);
}

export function getAvatarInitials(displayName?: string | null, id?: string | null, skipAddressPrefix = false): string {
  const words = (displayName ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length >= 2) return (Array.from(words[0])[0] + Array.from(words[words.length - 1])[0]).toUpperCase();
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  if (id) {
    const lower = id.toLowerCase();
    const start = skipAddressPrefix && (lower.startsWith('vx1') || lower.startsWith('qn1')) ? 3 : 0;
    const two = id.slice(start, start + 2);
    if (two) return two.toUpperCase();
  }
  return '??';
}
