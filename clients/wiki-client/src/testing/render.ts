// The testing library's render and renderHook as under the wiki's root:
// every tree gets the wiki's profile.
import { renderingAs } from 'korvalent-frontend/testing';

import { wikiProfile } from '../profile';

export const { render, renderHook } = renderingAs(wikiProfile);
