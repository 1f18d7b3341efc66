// The runtime's signed actions without its React side
// ("korvalent-frontend/actions"): the action proof of work and the senders of
// signed actions, for scripts such as the benchmarks that run under a module
// runner that loads no style sheets.
export * from './pow/actionPow';
export * from './signing/signedActions';
export * from './profile/profileSave';
export { configureActionPowPool } from './pow/actionPowWorker';
