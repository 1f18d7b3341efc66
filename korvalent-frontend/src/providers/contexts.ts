// The contexts of the runtime's node-facing providers, apart from the
// providers themselves, so that the testing entry can hand a test its own
// connection, node identity or sponsorship state without mocking modules.
// Not part of the runtime's public entry.
import { createContext } from 'react';

import type { NodeIdentityContextValue } from './NodeIdentityProvider';
import type { RpcContextValue } from './RpcProvider';
import type { SponsorshipContextValue } from './SponsorshipProvider';

export const RpcContext = createContext<RpcContextValue | null>(null);
export const NodeIdentityContext = createContext<NodeIdentityContextValue | null>(null);
export const SponsorshipContext = createContext<SponsorshipContextValue | null>(null);
