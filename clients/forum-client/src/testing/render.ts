// The testing library's render and renderHook as under the forum's root:
// every tree gets the forum's profile.
import { renderingAs } from 'korvalent-frontend/testing';

import { forumProfile } from '../profile';

export const { render, renderHook } = renderingAs(forumProfile);
