// Every web suite's setup: the waits of Testing Library get the bound a
// loaded machine needs (its default of one second is shorter than a busy
// stand-in's answer), so a wait ends on what the page shows, not on the clock.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
