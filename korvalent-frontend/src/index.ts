// The shared client runtime: node transport, node records, the WebAssembly
// core, the client logger, the start-up pieces every client mounts, the
// node connection and the identities a client acts as.
export * from './lib/rpc';
export * from './client/profile';
export * from './lib/rpcErrors';
export * from './lib/rpcError';
export * from './lib/time';
export * from './lib/native';
export * from './lib/embedding';
export * from './lib/reveal';
export * from './lib/encoding';
export * from './lib/logger';
export * from './lib/records';
export * from './lib/wasm';
export * from './lib/bootstrap';
export * from './lib/protectionKey';
export * from './lib/identityStore';
export * from './lib/parentConfig';
export * from './lib/identityMode';
export * from './providers/KorvalentProvider';
export * from './hooks/useKorvalent';
export * from './providers/RpcProvider';
export * from './providers/IdentityProvider';
export * from './providers/NodeIdentityProvider';
export * from './hooks/useNetworkStatus';
export * from './hooks/useSyncStatus';
export * from './hooks/useNodePoll';
export * from './hooks/useNodePages';
export * from './hooks/useNodeQuery';
export * from './hooks/useHostNodeStatus';
export * from './hooks/useStoredKeypair';
export * from './hooks/useIdentitySigner';
export * from './hooks/useRemoteSigner';
export * from './hooks/clientIdentity';
export * from './components/LoadingScreen';
export * from './components/AddressDisplay';
export * from './components/IdentityCard';
export * from './components/PowProgress';
export * from './lib/miningEstimate';
export * from './components/WaveLoader';
export * from './hooks/usePow';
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
} from './lib/identifiers';
export type { AppNamespace, OfferType, ClaimPowSolution, ClaimPowOptions } from './lib/identifiers';
export * from './lib/invite';
export * from './lib/inviteLinks';
export * from './lib/actionPow';
export * from './lib/actionPowWorker';
export * from './hooks/useActionPow';
export * from './lib/events';
export * from './lib/encryption';
export * from './lib/encryptionWorker';
export * from './lib/passphraseStore';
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
} from './lib/x25519';
export type { X25519KeyPair } from './lib/x25519';
export * from './lib/dm';
export * from './lib/dmRegistry';
export * from './lib/dmChatForms';
export * from './lib/signedActions';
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
export * from './lib/linkify';
export * from './lib/blocklist';
export * from './hooks/useBlocklist';
export * from './components/Blocklist';
export * from './lib/sponsorship';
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
} from './lib/media';
export type {
  ImageType,
  MediaRefView,
  MediaRpc,
  CompressionStep,
  CompressionStyle,
  ImageEncoder,
  MediaClientOptions,
} from './lib/media';
export * from './lib/mediaCache';
export * from './hooks/useMediaUpload';
export * from './components/ImageGallery';
export * from './components/korvalentStyles';
export * from './components/icons';
export * from './components/ErrorBoundary';
export * from './components/Toasts';
export * from './components/StatusBar';
export * from './components/NodeDownNotice';
export * from './lib/nodeReachability';
export * from './components/DebugPanel';
// Private spaces: id forms, sealed key stores, operations and views.
export * from './lib/spaceIds';
export * from './lib/userIds';
export * from './lib/spaceKeyStore';
export * from './lib/privateSpaces';
export * from './hooks/usePrivateSpaceKeys';
export * from './hooks/usePrivateSpaceLists';
export * from './hooks/usePrivateSpaceActions';
export * from './hooks/useCurrentSpaceKey';
export * from './components/privateSpaces';
// Shared features: profiles, reports and spam status, the sponsorship market.
export * from './lib/profile';
export * from './lib/profileSave';
export * from './hooks/useUserProfile';
export * from './components/Profile';
export * from './lib/spam';
export * from './hooks/useSpamStatus';
export * from './components/SpamReport';
export * from './components/StartDMButton';
export * from './components/keepInWindow';
export * from './lib/market';
export * from './lib/profileOptions';
export * from './lib/marketOptions';
export * from './hooks/useSponsorshipMarket';
export * from './components/SponsorshipMarket';
// One read layer: the cache of node reads, the view records and the reading hooks.
export * from './lib/nodeQueries';
export * from './lib/quietReread';
export * from './lib/content/records';
export * from './lib/content/options';
export * from './hooks/content';
export * from './lib/nodeMethods';
export * from './components/useWindowedRows';
