export * from './CreatePrivateSpace';
export * from './identity';
export * from './InviteModal';
export * from './JoinPrivateSpace';
export * from './PrivateSpaceList';
export * from './styles';
export * from './options';
