// The testing library's render and renderHook as under the feed's root:
// every tree gets the feed's profile.
import { renderingAs } from 'korvalent-frontend/testing';

import { feedProfile } from '../profile';

export const { render, renderHook } = renderingAs(feedProfile);
