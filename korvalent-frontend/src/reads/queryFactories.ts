// The reads of the node by record kind: each gives the key and the read
// together, so that hooks, prefetches and invalidations name one record the
// same way. The page reaches them as the `nodeQueries` namespace, so a
// client's bundle keeps only the factories it calls.
import { queryOptions, skipToken } from '@tanstack/react-query';

import type { MySponsorshipOfferSummary, NodeIdentityInfo, NodeInfo, NodeStatus, NodeSyncStatus, PeerInfo, RawInvite, RawMember, RawPrivateSpace, SponsorshipInfo, SponsorshipOfferDetail } from '../types/node';
import type { ReactionCounts } from '../content/records';
import { getSponsorshipOffer, listMySponsorshipOffers, type Signed } from '../sponsorship/market';
import type { NodeCaller } from '../rpc/nodeMethods';
import { getSpamStatus, mapSpamStatus, type SpamStatus } from '../spam/spam';
import { DISPLAY_NAME_BATCH, displayNameKey, type ProfileRpc } from '../profile/profile';
import { getMyClaimStatus, getSponsorshipInfo, isSponsoredResult, pendingClaimOf, type SponsorshipOptions } from '../sponsorship/sponsorship';

import { nodeKeys } from './nodeKeys';
import { displayNameQuery, freshDisplayName, readContent, readReactions, type SponsorshipCheck } from './readers';

/** A content record (a thread, a post, a page, a channel); read anew on every use. No client: nothing read. */
export const content = (rpc: NodeCaller | null, contentId: string) =>
  queryOptions({ queryKey: nodeKeys.content(contentId), queryFn: rpc ? () => readContent(rpc, contentId) : skipToken, staleTime: 0 });

/** The reports against a content record, mapped for the views. */
export const spamStatus = (rpc: NodeCaller | null, contentId: string) =>
  queryOptions<SpamStatus>({
    queryKey: nodeKeys.spamStatus(contentId),
    queryFn: rpc ? async () => mapSpamStatus(await getSpamStatus(rpc, contentId)) : skipToken,
    staleTime: 0,
  });

/** The node's own figures (the debug panel's). */
export const info = (rpc: NodeCaller | null) =>
  queryOptions<NodeInfo>({ queryKey: nodeKeys.info(), queryFn: rpc ? () => rpc.call('get_info') : skipToken, staleTime: 0 });

/** The node's sync figures, polled by the status bars. */
export const syncStatus = (rpc: NodeCaller | null) =>
  queryOptions<NodeSyncStatus>({ queryKey: nodeKeys.syncStatus(), queryFn: rpc ? () => rpc.call('get_sync_status') : skipToken, staleTime: 0 });

/** The node's peers, polled by the network status. */
export const peers = (rpc: NodeCaller | null) =>
  queryOptions<PeerInfo[]>({ queryKey: nodeKeys.peers(), queryFn: rpc ? () => rpc.call('get_peers') : skipToken, staleTime: 0 });

/** The reactions of a content record, with those `identity` gave it where one is named. */
export const reactions = (rpc: NodeCaller | null, contentId: string, identity: string | null) =>
  queryOptions<ReactionCounts>({
    queryKey: identity ? [...nodeKeys.reactions(contentId), identity] : nodeKeys.reactions(contentId),
    queryFn: rpc ? () => readReactions(rpc, contentId, identity) : skipToken,
    staleTime: 0,
  });

/** The identity the node holds, as it reports it. */
export const nodeIdentity = (rpc: NodeCaller | null) =>
  queryOptions<NodeIdentityInfo>({ queryKey: nodeKeys.nodeIdentity(), queryFn: rpc ? () => rpc.call('get_identity_info', {}) : skipToken, staleTime: 0 });

/** The node identity's display name (null: none set). */
export const identityName = (rpc: NodeCaller | null) =>
  queryOptions<string | null>({
    queryKey: nodeKeys.identityName(),
    queryFn: rpc
      ? async () => {
          const result = await rpc.call('get_identity_name', {});
          return typeof result?.identity_name === 'string' ? result.identity_name : null;
        }
      : skipToken,
    staleTime: 0,
  });

/** The host's node status, through whatever asks the host. No reader: nothing read. */
export const hostStatus = (read: (() => Promise<NodeStatus>) | null) =>
  queryOptions<NodeStatus>({ queryKey: nodeKeys.hostStatus(), queryFn: read ?? skipToken, staleTime: 0 });

/** An image's display address through whatever reads it (the media store, else the node); null: none. */
export const mediaUrl = (hash: string, read: (() => Promise<string | null>) | null) =>
  queryOptions<string | null>({ queryKey: nodeKeys.mediaUrl(hash), queryFn: read ?? skipToken, staleTime: 0 });

/** The private spaces the node lists for an account, as listed. */
export const privateSpaces = (rpc: NodeCaller | null, account: string) =>
  queryOptions<RawPrivateSpace[]>({
    queryKey: nodeKeys.privateSpaces(account),
    queryFn: rpc ? async () => (await rpc.call('get_my_private_spaces', { user: account }))?.spaces ?? [] : skipToken,
    staleTime: 0,
  });

/** The invitations the node holds for an account, as listed. */
export const privateSpaceInvites = (rpc: NodeCaller | null, account: string) =>
  queryOptions<RawInvite[]>({
    queryKey: nodeKeys.privateSpaceInvites(account),
    queryFn: rpc ? async () => (await rpc.call('get_my_invites', { user: account }))?.invites ?? [] : skipToken,
    staleTime: 0,
  });

/** A private space's members, as listed. */
export const spaceMembers = (rpc: NodeCaller | null, spaceId: string) =>
  queryOptions<RawMember[]>({
    queryKey: nodeKeys.spaceMembers(spaceId),
    queryFn: rpc ? async () => (await rpc.call('get_space_members', { space_id: spaceId }))?.members ?? [] : skipToken,
    staleTime: 0,
  });

/** One offer in full, as shown to `caller`. */
export const sponsorshipOffer = (rpc: NodeCaller | null, offerId: string, caller: string | null) =>
  queryOptions<SponsorshipOfferDetail>({
    queryKey: nodeKeys.sponsorshipOffer(offerId, caller),
    queryFn: rpc ? () => getSponsorshipOffer(rpc, offerId, caller) : skipToken,
    staleTime: 0,
  });

/** A sponsor's own offers: each read is a listing signed anew. */
export const mySponsorshipOffers = (rpc: NodeCaller | null, sponsor: Signed | null) =>
  queryOptions<MySponsorshipOfferSummary[]>({
    queryKey: nodeKeys.mySponsorshipOffers(sponsor?.publicKey ?? ''),
    queryFn:
      rpc && sponsor
        ? async () => {
            const result = await listMySponsorshipOffers(rpc, sponsor);
            return Array.isArray(result.offers) ? result.offers : [];
          }
        : skipToken,
    staleTime: 0,
  });

export const displayName = displayNameQuery;

/**
 * The names of a list's members a batch at a time, each batch's names into
 * the cache (and the views) as it completes; a fresh name is not asked
 * again, and a name another view is reading is joined.
 */
export const displayNameBatches = (rpc: ProfileRpc | null, ids: readonly string[]) =>
  queryOptions<null>({
    queryKey: nodeKeys.displayNameBatches(ids),
    queryFn: rpc
      ? async ({ client }) => {
          const todo = ids.filter((id) => displayNameKey(id) && !freshDisplayName(client.getQueryState(nodeKeys.displayName(id))));
          for (let i = 0; i < todo.length; i += DISPLAY_NAME_BATCH) {
            await Promise.all(todo.slice(i, i + DISPLAY_NAME_BATCH).map((id) => client.fetchQuery(displayNameQuery(rpc, id))));
          }
          return null;
        }
      : skipToken,
    staleTime: 0,
  });

/** The node's sponsorship record of an identity. */
export const sponsorshipInfo = (rpc: NodeCaller | null, identity: string) =>
  queryOptions<SponsorshipInfo>({
    queryKey: nodeKeys.sponsorshipInfo(identity),
    queryFn: rpc ? () => getSponsorshipInfo(rpc, identity) : skipToken,
    staleTime: 0,
  });

/**
 * The record, then, when it leaves the identity unsponsored under the
 * client's rule, its pending claim; a failed claim read counts as none.
 */
export const sponsorshipCheck = (rpc: NodeCaller | null, identity: string, rule: Readonly<SponsorshipOptions>) =>
  queryOptions<SponsorshipCheck>({
    queryKey: nodeKeys.sponsorshipCheck(identity, rule.genesisCountsAsSponsored),
    queryFn: rpc
      ? async () => {
          const info = await getSponsorshipInfo(rpc, identity);
          if (isSponsoredResult(info, rule)) return { info, pendingClaim: null };
          const pendingClaim = await getMyClaimStatus(rpc, identity).then(pendingClaimOf, () => null);
          return { info, pendingClaim };
        }
      : skipToken,
    staleTime: 0,
  });
