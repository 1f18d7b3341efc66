// Which identity the identity context presents: a client profile's
// identitySource (its own module, so that the profile's type reads it
// without the provider).
export interface IdentitySourceOptions {
  /** The node identity is presented always, only in node mode, or never. */
  presentsNode: 'always' | 'inNodeMode' | 'never';
  /** The stored identity is presented with the identity mode. */
  storedCarriesMode: boolean;
  /** The node identity's record is dated now (else 0). */
  datesNodeRecord: boolean;
  /** Attempts to change the node identity are logged as a warning. */
  warnsOnChange: boolean;
  /** The node identity counts as valid only with a public key. */
  validNeedsKey: boolean;
}

/** The stored identity only, as most clients present it (and a tree without a client profile). */
export const DEFAULT_IDENTITY_SOURCE: Readonly<IdentitySourceOptions> = {
  presentsNode: 'never',
  storedCarriesMode: false,
  datesNodeRecord: false,
  warnsOnChange: false,
  validNeedsKey: false,
};
