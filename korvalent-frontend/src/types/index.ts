export type * from './node';
