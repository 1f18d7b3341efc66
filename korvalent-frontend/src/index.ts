// The shared client runtime: node transport, node records, the WebAssembly
// core, the client logger, the start-up pieces every client mounts, the
// node connection and the identities a client acts as.
export * from './rpc/rpc';
export * from './client/profile';
export * from './rpc/rpcErrors';
export * from './rpc/rpcError';
export * from './shared/time';
export * from './rpc/native';
export * from './shared/embedding';
export * from './shared/reveal';
export * from './shared/encoding';
export * from './shared/logger';
export * from './shared/records';
export * from './wasm/instance';
export * from './client/bootstrap';
export * from './encryption/protectionKey';
export * from './identity/identityStore';
export * from './rpc/parentConfig';
export * from './identity/identityMode';
export * from './providers/KorvalentProvider';
export * from './hooks/useKorvalent';
export * from './providers/RpcProvider';
export * from './providers/IdentityProvider';
export * from './providers/NodeIdentityProvider';
export * from './hooks/useNetworkStatus';
export * from './hooks/useSyncStatus';
export * from './reads/useNodePoll';
export * from './reads/useNodePages';
export * from './reads/useNodeQuery';
export * from './hooks/useHostNodeStatus';
export * from './hooks/useStoredKeypair';
export * from './hooks/useIdentitySigner';
export * from './hooks/useRemoteSigner';
export * from './hooks/clientIdentity';
export * from './components/LoadingScreen';
export * from './components/AddressDisplay';
export * from './components/IdentityCard';
export * from './components/PowProgress';
export * from './pow/miningEstimate';
export * from './components/WaveLoader';
export * from './pow/usePow';
export {
  SpaceClass,
  CONTENT_ID_PREFIX,
  toContentId,
  contentIdToHash,
  applyClass,
  getProfileSpaceId,
  spaceClassOf,
  isClosedSpaceId,
  parseAppNamespace,
  isAppSpace,
  buildClaimRecord,
  buildOfferRecord,
  buildCancelRecord,
  buildDecisionRecord,
  buildListRecord,
  CLAIM_POW_MAX_ATTEMPTS,
  CLAIM_POW_PROGRESS_EVERY,
  claimTarget,
  claimPuzzleInput,
  leadingZeroBits,
  mineClaimPow,
} from './ids/identifiers';
export type { AppNamespace, OfferType, ClaimPowSolution, ClaimPowOptions } from './ids/identifiers';
export * from './sponsorship/invite';
export * from './sponsorship/inviteLinks';
export * from './pow/actionPow';
export * from './pow/actionPowWorker';
export * from './pow/useActionPow';
export * from './rpc/events';
export * from './encryption/encryption';
export * from './encryption/encryptionWorker';
export * from './encryption/passphraseStore';
export * from './components/EncryptedContent';
export * from './hooks/usePrivateContent';
export type * from './types';
export { loadKorvalentWasm, bindKorvalentWasm } from './wasm';
export type { KorvalentWasm, WasmKeypair, WasmPowSolution, WasmDecayState } from './wasm';
// The key exchange's strict hex reader (it throws on odd or non-hex input)
// would clash with the root's hexToBytes; it is offered there as
// x25519HexToBytes. The fixed-nonce box is for known-answer tests only and
// stays internal.
export {
  ed25519PublicToX25519,
  ed25519PrivateToX25519,
  deriveX25519Keys,
  x25519SharedSecret,
  x25519Box,
  x25519Unbox,
  generateSpaceKey,
  encryptSpaceKeyForRecipient,
  decryptSpaceKey,
  hexToBytes as x25519HexToBytes,
  KEY_BOX_NONCE_BYTES,
  KEY_BOX_TAG_BYTES,
  KEY_BOX_OVERHEAD,
  SPACE_KEY_BYTES,
} from './encryption/x25519';
export type { X25519KeyPair } from './encryption/x25519';
export * from './dm/dm';
export * from './dm/dmRegistry';
export * from './signing/signedActions';
export * from './hooks/signedActionRunner';
export * from './hooks/usePostSubmit';
export * from './hooks/useReplySubmit';
export * from './hooks/usePoolContribution';
export * from './hooks/useSpamReport';
export * from './hooks/useIdentityName';
export * from './hooks/useSpaceHiding';
export * from './components/BackupPromptModal';
export * from './components/DeleteConfirmModal';
export * from './components/DisplayNameCard';
export * from './components/useCopyFeedback';
export * from './components/useDialogFocus';
export * from './components/ImageCompressionPrompt';
export * from './pages/identity';
// Shared features: autolinks, blocklist, sponsorship state, images and caches.
export * from './shared/linkify';
export * from './blocklist/blocklist';
export * from './hooks/useBlocklist';
export * from './components/Blocklist';
export * from './sponsorship/sponsorship';
export * from './providers/SponsorshipProvider';
export * from './providers/IdentitySponsorshipProvider';
export * from './providers/KeyboardNavigationProvider';
export * from './components/Sponsorship';
export * from './components/SponsorshipBanner';
export {
  MAX_MEDIA_BYTES,
  COMPRESSION_TARGET_BYTES,
  ENCRYPTED_MEDIA_PREFIX,
  IMAGE_TYPES,
  isImageType,
  uploadMedia,
  getMedia,
  mediaDataUrl,
  plainTypeOf,
  isEncryptedMedia,
  fileToBase64,
  compressionSteps,
  compressImage,
  canvasEncoder,
} from './media/media';
export type {
  ImageType,
  MediaRefView,
  MediaRpc,
  CompressionStep,
  CompressionStyle,
  ImageEncoder,
  MediaClientOptions,
} from './media/media';
export * from './media/mediaCache';
export * from './hooks/useMediaUpload';
export * from './components/ImageGallery';
export * from './components/korvalentStyles';
export * from './components/icons';
export * from './components/ErrorBoundary';
export * from './components/Toasts';
export * from './components/StatusBar';
export * from './components/NodeDownNotice';
export * from './rpc/nodeReachability';
export * from './components/DebugPanel';
// Private spaces: id forms, sealed key stores, operations and views.
export * from './ids/spaceIds';
export * from './profile/userIds';
export * from './privateSpaces/spaceKeyStore';
export * from './privateSpaces/privateSpaces';
export * from './hooks/usePrivateSpaceKeys';
export * from './hooks/usePrivateSpaceLists';
export * from './hooks/usePrivateSpaceActions';
export * from './hooks/useCurrentSpaceKey';
export * from './components/privateSpaces';
// Shared features: profiles, reports and spam status, the sponsorship market.
export * from './profile/profile';
export * from './profile/profileSave';
export * from './hooks/useUserProfile';
export * from './components/Profile';
export * from './spam/spam';
export * from './hooks/useSpamStatus';
export * from './components/SpamReport';
export * from './components/StartDMButton';
export * from './components/keepInWindow';
export * from './sponsorship/market';
export * from './profile/profileOptions';
export * from './sponsorship/marketOptions';
export * from './hooks/useSponsorshipMarket';
export * from './components/SponsorshipMarket';
// One read layer: the cache of node reads, the view records and the reading hooks.
export * from './reads/nodeQueries';
export * from './reads/quietReread';
export * from './content/records';
export * from './content/options';
export * from './content/replyPages';
export * from './hooks/content';
export * from './rpc/nodeMethods';
export * from './components/useWindowedRows';
