// Shared test settings: screens that wait for a real node or the host's
// start delay get more time than Testing Library's one-second default, so
// the suite holds on a loaded machine.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 8_000 });
