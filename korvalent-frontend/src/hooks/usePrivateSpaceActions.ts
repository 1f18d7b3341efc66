// The node calls that change private spaces, each a hook with a busy flag
// and an error text: creation (browser and node-managed), invitation,
// invite codes, acceptance, decline, kick with key rotation, and leave.
// Every one refuses at once, before any key is made or any work mined,
// without a connection (the forum also without request authentication,
// except for invite codes). Browser-mode keys go to the client's store.
import { useCallback } from 'react';

import type { Logger } from '../shared/logger';
import {
  acceptInvite,
  createPrivateSpace,
  declineInvite,
  inviteToSpace,
  kickMember,
  leaveSpace,
  leftOutText,
  openSpaceKeyBox,
  type CreatedPrivateSpace,
  type InviteRequest,
  type KickOutcome,
  type KickRequest,
  type PendingInvite,
  type PrivateSpaceClientOptions,
  type SpaceActor,
} from '../privateSpaces/privateSpaces';
import { spaceIdToBech32, spaceIdToHex } from '../ids/spaceIds';
import type { SpaceKeyStore } from '../privateSpaces/spaceKeyStore';
import { useRpc } from '../providers/RpcProvider';
import { useActionRunner, type ActionProgress } from './signedActionRunner';
import { useSpaceKeyStore } from './usePrivateSpaceKeys';
import { usePrivateSpaceOptions } from './usePrivateSpaceLists';

export interface PrivateSpaceActionOptions {
  /** The store browser-mode keys go to; default the page's store of the client. */
  keys?: SpaceKeyStore;
  logger?: Pick<Logger, 'error' | 'warn'>;
}

interface Gate {
  rpc: NonNullable<ReturnType<typeof useRpc>['rpc']>;
}

function useGate(options: PrivateSpaceClientOptions, needsAuth: boolean) {
  const { rpc, connected, authReady } = useRpc();
  return useCallback((): Gate | null => {
    if (!rpc || !connected) return null;
    if (needsAuth && options.requireAuth && authReady !== true) return null;
    return { rpc };
  }, [rpc, connected, authReady, needsAuth, options.requireAuth]);
}

export interface ManagedSpace {
  spaceId: string;
  spaceIdBech32: string;
}

export interface CreatePrivateSpaceValue {
  creating: boolean;
  error: string | null;
  progress: ActionProgress;
  /** Null on a failure, whose text also goes to `onFailure` (the `error` field shows it only from the next render). */
  createSpace(name: string, actor: SpaceActor, onFailure?: (text: string) => void): Promise<CreatedPrivateSpace | null>;
  /** Throws the node's own text, so that a page can show it. */
  createSpaceManaged(name: string, description?: string | null): Promise<ManagedSpace>;
}

export function useCreatePrivateSpace(options: PrivateSpaceActionOptions = {}): CreatePrivateSpaceValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, onProgress, fail } = runner;
  const keys = useSpaceKeyStore(options.keys);

  const createSpace = useCallback(
    async (name: string, actor: SpaceActor, onFailure?: (text: string) => void) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        onFailure?.(client.notConnected);
        return null;
      }
      return run<CreatedPrivateSpace | null>(
        'CreatePrivateSpace',
        client.createFailed,
        async () => {
          const created = await createPrivateSpace(g.rpc, actor, name, client, { onProgress });
          await keys.store(created.spaceId, created.spaceKey, actor.publicKey, 0, name);
          return created;
        },
        (text) => {
          onFailure?.(text);
          return null;
        },
      );
    },
    [gate, fail, run, onProgress, client, keys],
  );

  const createSpaceManaged = useCallback(
    async (name: string, description?: string | null): Promise<ManagedSpace> => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        throw new Error(client.notConnected);
      }
      let thrown: unknown = null;
      const result = await run<ManagedSpace | null>(
        'CreatePrivateSpace',
        client.createFailed,
        async () => {
          try {
            const r = await g.rpc.call('create_private_space_managed', {
              name,
              description: description ?? null,
            });
            const hex = typeof r?.space_id === 'string' ? spaceIdToHex(r.space_id) : null;
            return hex ? { spaceId: hex, spaceIdBech32: r.space_id_bech32 || spaceIdToBech32(hex)! } : { spaceId: '', spaceIdBech32: '' };
          } catch (caught) {
            thrown = caught;
            throw caught;
          }
        },
        () => null,
      );
      if (!result) throw thrown instanceof Error ? thrown : new Error(client.createFailed);
      return result;
    },
    [gate, fail, run, client],
  );

  return { creating: runner.busy, error: runner.error, progress: runner.progress, createSpace, createSpaceManaged };
}

export interface CreatePrivateChannelValue {
  creating: boolean;
  error: string | null;
  progress: ActionProgress;
  createChannel(name: string, actor: SpaceActor, onFailure?: (text: string) => void): Promise<CreatedPrivateSpace | null>;
  createChannelManaged(name: string, description?: string | null): Promise<ManagedSpace>;
}

/** The chat's names. */
export function useCreatePrivateChannel(options: PrivateSpaceActionOptions = {}): CreatePrivateChannelValue {
  const v = useCreatePrivateSpace(options);
  return {
    creating: v.creating,
    error: v.error,
    progress: v.progress,
    createChannel: v.createSpace,
    createChannelManaged: v.createSpaceManaged,
  };
}

export interface InviteToSpaceValue {
  inviting: boolean;
  error: string | null;
  progress: ActionProgress;
  invite(request: InviteRequest, actor: SpaceActor, sink?: { isCancelled?: () => boolean }): Promise<string | null>;
}

export function useInviteToSpace(options: PrivateSpaceActionOptions = {}): InviteToSpaceValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, onProgress, fail } = runner;
  const invite = useCallback<InviteToSpaceValue['invite']>(
    async (request, actor, sink = {}) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        return null;
      }
      return run<string | null>(
        'InviteToSpace',
        'Failed to send invite',
        () => inviteToSpace(g.rpc, actor, request, client, { onProgress, isCancelled: sink.isCancelled }),
        () => null,
      );
    },
    [gate, fail, run, onProgress, client],
  );
  return { inviting: runner.busy, error: runner.error, progress: runner.progress, invite };
}

/** The chat's name. */
export const useInviteToChannel = useInviteToSpace;

export interface RedeemedSpace {
  spaceId: string;
  spaceIdBech32: string;
  name: string | null;
}

export interface SpaceInvitesValue {
  createBlob(spaceIdHex: string, invitee: string): Promise<string>;
  redeem(code: string): Promise<RedeemedSpace>;
}

export function useSpaceInvites(): SpaceInvitesValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, false);
  const createBlob = useCallback(
    async (spaceIdHex: string, invitee: string) => {
      const g = gate();
      if (!g) throw new Error(client.inviteCodeNotConnected);
      const result = await g.rpc.call('create_space_invite_blob', {
        space_id: spaceIdToHex(spaceIdHex) ?? spaceIdHex,
        invitee: invitee.trim().toLowerCase(),
      });
      const code = result?.blob ?? result?.code ?? result?.invite;
      if (typeof code !== 'string' || !code) throw new Error('Failed to create invite');
      return code;
    },
    [gate, client],
  );
  const redeem = useCallback(
    async (code: string) => {
      const g = gate();
      if (!g) throw new Error(client.inviteCodeNotConnected);
      const r = await g.rpc.call('redeem_space_invite', {
        blob: code.trim(),
      });
      const hex = typeof r?.space_id === 'string' ? spaceIdToHex(r.space_id) : null;
      if (!hex) throw new Error('Could not redeem this invite');
      return {
        spaceId: hex,
        spaceIdBech32: r.space_id_bech32 || spaceIdToBech32(hex)!,
        name: typeof r.name === 'string' && r.name ? r.name : null,
      };
    },
    [gate, client],
  );
  return { createBlob, redeem };
}

export interface AcceptInviteValue {
  accepting: boolean;
  error: string | null;
  /**
   * Signs and sends the acceptance. With the account's seed the key box is
   * opened and the key stored; `keyStored` says whether that worked.
   */
  accept(invite: PendingInvite, actor: SpaceActor): Promise<{ spaceId: string; keyStored: boolean } | null>;
}

export function useAcceptInvite(options: PrivateSpaceActionOptions = {}): AcceptInviteValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, fail } = runner;
  const keys = useSpaceKeyStore(options.keys);
  const accept = useCallback<AcceptInviteValue['accept']>(
    async (invite, actor) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        return null;
      }
      return run(
        'AcceptInvite',
        'Failed to accept invite',
        async () => {
          // Opened before anything is sent: an invitation whose box does not
          // open is still accepted, and the caller is told to ask again.
          const key = actor.seed ? openSpaceKeyBox(invite.encryptedSpaceKey, invite.inviter, actor.seed) : null;
          const spaceId = await acceptInvite(g.rpc, actor, invite.inviteHash, client);
          if (key) await keys.store(spaceIdToHex(spaceId) ?? invite.spaceId, key, invite.inviter, 0);
          return { spaceId, keyStored: key !== null };
        },
        () => null,
      );
    },
    [gate, fail, run, client, keys],
  );
  return { accepting: runner.busy, error: runner.error, accept };
}

export interface DeclineInviteValue {
  declining: boolean;
  error: string | null;
  decline(inviteHash: string, actor: SpaceActor): Promise<boolean>;
}

export function useDeclineInvite(options: PrivateSpaceActionOptions = {}): DeclineInviteValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, fail } = runner;
  const decline = useCallback(
    async (inviteHash: string, actor: SpaceActor) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        return false;
      }
      return run(
        'DeclineInvite',
        'Failed to decline invite',
        async () => {
          if (await declineInvite(g.rpc, actor, inviteHash)) return true;
          throw new Error('Failed to decline invite');
        },
        () => false,
      );
    },
    [gate, fail, run, client.notConnected],
  );
  return { declining: runner.busy, error: runner.error, decline };
}

/** A kick that did not happen: the node's own text, or that it answered without success. */
export interface KickFailure {
  success: false;
  error: string;
  /** The node answered, without success (rather than refusing with a text, or the kick being cancelled). */
  unconfirmed: boolean;
}

export const KICK_FAILED = 'Failed to kick member';

export type KickDone = KickOutcome & { success: true };

export interface KickMemberValue {
  kicking: boolean;
  error: string | null;
  progress: ActionProgress;
  /**
   * Rotates the key, sends the kick and stores the new key. A kick that
   * left members without the new key resolves with them in `leftOut` and
   * says so in `error`. A failure resolves with its own text.
   */
  kick(request: KickRequest, actor: SpaceActor, sink?: { isCancelled?: () => boolean }): Promise<KickDone | KickFailure>;
}

export function useKickMember(options: PrivateSpaceActionOptions = {}): KickMemberValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, onProgress, fail } = runner;
  const keys = useSpaceKeyStore(options.keys);
  const logger = options.logger;
  const kick = useCallback<KickMemberValue['kick']>(
    async (request, actor, sink = {}) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        return { success: false, error: client.notConnected, unconfirmed: false };
      }
      let unconfirmed = false;
      const outcome = await run<KickDone | KickFailure>(
        'KickMember',
        KICK_FAILED,
        async () => {
          const done = await kickMember(g.rpc, actor, request, client, { onProgress, isCancelled: sink.isCancelled }, logger);
          if (!done.success) {
            unconfirmed = true;
            throw new Error(KICK_FAILED);
          }
          await keys.load();
          const held = keys.getInfo(request.spaceId);
          if (held) await keys.update(request.spaceId, done.spaceKey, done.keyVersion, held.spaceName === undefined ? request.name : undefined);
          else await keys.store(request.spaceId, done.spaceKey, actor.publicKey, done.keyVersion, request.name);
          return { ...done, success: true as const };
        },
        (message) => ({ success: false, error: message, unconfirmed }),
      );
      if (outcome.success && outcome.leftOut.length > 0) fail(leftOutText(outcome.leftOut));
      return outcome;
    },
    [gate, fail, run, onProgress, client, keys, logger],
  );
  return { kicking: runner.busy, error: runner.error, progress: runner.progress, kick };
}

export interface LeaveSpaceValue {
  leaving: boolean;
  error: string | null;
  leave(spaceId: string, actor: SpaceActor): Promise<boolean>;
}

export function useLeaveSpace(options: PrivateSpaceActionOptions = {}): LeaveSpaceValue {
  const client = usePrivateSpaceOptions();
  const gate = useGate(client, true);
  const runner = useActionRunner(options.logger);
  const { run, fail } = runner;
  const keys = useSpaceKeyStore(options.keys);
  const leave = useCallback(
    async (spaceId: string, actor: SpaceActor) => {
      const g = gate();
      if (!g) {
        fail(client.notConnected);
        return false;
      }
      return run(
        'LeaveSpace',
        'Failed to leave space',
        async () => {
          if (!(await leaveSpace(g.rpc, actor, spaceId))) throw new Error('Failed to leave space');
          await keys.load();
          if (keys.has(spaceId)) await keys.remove(spaceId);
          return true;
        },
        () => false,
      );
    },
    [gate, fail, run, keys, client.notConnected],
  );
  return { leaving: runner.busy, error: runner.error, leave };
}
