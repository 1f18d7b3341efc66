// The sponsorship market's views: offer cards, the claim and create
// dialogs, the status view, the "/sponsorship" page of the forum and the
// feed, and the chat's find-a-sponsor dialog.
export { APPLICATION_MAX } from './shared';
export { SponsorshipOfferCard, type SponsorshipOfferCardProps } from './SponsorshipOfferCard';
export { ClaimOfferModal, type ClaimOfferModalProps } from './ClaimOfferModal';
export { CreateOfferModal, type CreateOfferModalProps } from './CreateOfferModal';
export { SponsorshipStatus, type SponsorshipStatusProps } from './SponsorshipStatus';
export { SponsorshipPage, type SponsorshipPageProps } from './SponsorshipPage';
export { GetSponsoredModal, type GetSponsoredModalProps } from './GetSponsoredModal';
export { CreateInviteLinkModal, type CreateInviteLinkModalProps } from './CreateInviteLinkModal';
