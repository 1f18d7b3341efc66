// The runtime's signed actions without its React side
// ("korvalent-frontend/actions"): the action proof of work and the senders of
// signed actions, for scripts such as the benchmarks that run under a module
// runner that loads no style sheets.
export * from './lib/actionPow';
export * from './lib/signedActions';
export * from './lib/profileSave';
