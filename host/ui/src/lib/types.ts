// The host's records as its commands return them.

export const NETWORKS = ['mainnet', 'testnet', 'regtest'] as const;
export type Network = (typeof NETWORKS)[number];

export function isNetwork(value: unknown): value is Network {
  return typeof value === 'string' && (NETWORKS as readonly string[]).includes(value);
}

export interface IdentityStatus {
  exists: boolean;
  address: string | null;
}

export interface NodeStatus {
  running: boolean;
  rpc_port: number;
  peer_count: number;
  network: string;
}

export interface AppListEntry {
  id: string;
  name: string;
  icon: string | null;
  version: string;
}
