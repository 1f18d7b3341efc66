// The host's records as its commands return them.

export const NETWORKS = ['mainnet', 'testnet', 'regtest'] as const;
export type Network = (typeof NETWORKS)[number];

export function isNetwork(value: unknown): value is Network {
  return typeof value === 'string' && (NETWORKS as readonly string[]).includes(value);
}

export type { AppListEntry, IdentityStatus, NodeStatus } from '@korvalent/webframe-bridge';
