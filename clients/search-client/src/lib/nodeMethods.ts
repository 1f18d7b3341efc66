// The node methods only the search client calls.
import type { NodeMethod } from 'korvalent-frontend';

declare module 'korvalent-frontend' {
  interface NodeMethods {
    search_suggest: NodeMethod<{ prefix: string; limit?: number }, string[]>;
    trending_searches: NodeMethod<{ limit?: number }, string[]>;
  }
}

export {};
