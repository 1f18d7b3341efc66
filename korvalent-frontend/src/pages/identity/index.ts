// The identity pages, their route guard and the pieces they are made of.
export * from './options';
export * from './invite';
export * from './RequireIdentity';
export * from './IdentityPage';
export * from './BrowserIdentitySection';
export * from './CreateIdentityFlow';
export * from './ImportIdentityForm';
export * from './ManagedIdentityCard';
export * from './NodeIdentityDetails';
