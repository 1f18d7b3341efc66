// The testing library's render and renderHook with a client's profile
// around every tree, as that client's root provides it: a client's tests
// take theirs from here, so that no test has to place the profile itself.
import {
  render as renderTree,
  renderHook as renderHookTree,
  type RenderHookOptions,
  type RenderHookResult,
  type RenderOptions,
  type RenderResult,
} from '@testing-library/react';
import type { JSXElementConstructor, ReactNode } from 'react';

import type { ClientProfile } from '../client/profile';
import { TestClientProfile } from './providers';

type Wrapper = JSXElementConstructor<{ children: ReactNode }>;

function underProfile(profile: ClientProfile, Inner: Wrapper | undefined): Wrapper {
  return function ProfileRoot({ children }) {
    return <TestClientProfile profile={profile}>{Inner ? <Inner>{children}</Inner> : children}</TestClientProfile>;
  };
}

export interface ProfileRendering {
  render(ui: ReactNode, options?: Omit<RenderOptions, 'queries'>): RenderResult;
  renderHook<Result, Props>(hook: (props: Props) => Result, options?: RenderHookOptions<Props>): RenderHookResult<Result, Props>;
}

/** render and renderHook that give every tree `profile` (outside any wrapper a test names). */
export function renderingAs(profile: ClientProfile): ProfileRendering {
  return {
    render: (ui, options) => renderTree(ui, { ...options, wrapper: underProfile(profile, options?.wrapper as Wrapper | undefined) }),
    renderHook: (hook, options) => renderHookTree(hook, { ...options, wrapper: underProfile(profile, options?.wrapper as Wrapper | undefined) }),
  };
}
