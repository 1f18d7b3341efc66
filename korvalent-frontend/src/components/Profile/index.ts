// Avatars, website links, the profile page of the forum and the feed, the
// feed's and the chat's profile cards and the forum's header button.
export { AVATAR_PIXELS, AvatarFace, UserAvatar, useAvatarImage, type AvatarFaceProps, type AvatarSize, type UserAvatarProps } from './avatar';
export { WebsiteLinkView } from './WebsiteLinkView';
export { ProfilePage, profilePageKey, type ProfilePageProps } from './ProfilePage';
export { PROFILE_CARD_HEIGHT, PROFILE_CARD_WIDTH, UserProfileModal, profileCardPosition, useProfileModal, type UserProfileModalProps } from './ProfileCard';
export { ProfileButton, type ProfileButtonProps } from './ProfileButton';
export {
  ANCHORED_CARD_WIDTH,
  CompactUserAvatar,
  AnchoredProfileCard,
  anchoredCardPosition,
  addressShortId,
  type CompactUserAvatarProps,
  type AnchoredProfileCardProps,
} from './AnchoredProfileCard';
