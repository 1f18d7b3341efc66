// The testing library's render and renderHook as under the search client's root:
// every tree gets the search client's profile.
import { renderingAs } from 'korvalent-frontend/testing';

import { searchProfile } from '../profile';

export const { render, renderHook } = renderingAs(searchProfile);
