// Every web suite's setup: the waits of Testing Library get the bound a
// loaded machine needs (its default of one second is shorter than a busy
// stand-in's answer), so a wait ends on what the page shows, not on the clock.
// A file in the node environment has no page to wait on: it skips Testing
// Library, and React DOM with it, which would cost it a second's loading.
if (typeof document !== 'undefined') {
  const { configure } = await import('@testing-library/react');
  configure({ asyncUtilTimeout: 10_000 });
}

// A module, for the await above.
export {};
