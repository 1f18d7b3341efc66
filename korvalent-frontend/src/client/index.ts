// A client's root ("korvalent-frontend/client"): the provider stack and its
// start, the router with the shell page's route intake, hand-overs to other
// clients, seldom opened pages loaded on their first visit, and the module
// workers. Kept apart from the main entry because it names the worker
// modules, which a client's build then bundles.
export * from './ClientRoot';
export * from './navigation';
export * from './workers';
export * from './mainRegion';
export * from './seldomPage';
