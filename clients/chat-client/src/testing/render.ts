// The testing library's render and renderHook as under the chat's root:
// every tree gets the chat's profile.
import { renderingAs } from 'korvalent-frontend/testing';

import { chatProfile } from '../profile';

export const { render, renderHook } = renderingAs(chatProfile);
