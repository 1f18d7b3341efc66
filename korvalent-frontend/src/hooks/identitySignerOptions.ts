// Where the identity signer takes a browser identity's key from: a client
// profile's identitySigner (its own module, so that the profile's type
// reads it without the hook).
import type { ParentConfigStore } from '../rpc/parentConfig';

export interface IdentitySignerOptions {
  /** Always the node identity, whatever the configuration. */
  nodeOnly?: boolean;
  /**
   * Where browser mode signs: 'stored-keypair' (a key pair kept for the
   * stored seed), 'seed-per-signature' (a key pair made and released for
   * each signature), 'none' (no browser signing).
   */
  browserSource: 'stored-keypair' | 'seed-per-signature' | 'none';
  /** Browser mode counts an identity only with seed, public key and address stored. */
  requireCompleteRecord?: boolean;
  /** Node mode loads until an identity or an error is known; else while loading without one. */
  nodeLoadingUntilSettled?: boolean;
  parentConfigStore?: ParentConfigStore;
}
