// The benchmark's page in headless Chromium: reads its configuration from
// the address and leaves the figures on the window.
import { measureAggregation } from './aggregate-suite';
import type { AggregateConfig, AggregateFigures } from './shape';

declare global {
  interface Window {
    __bench?: AggregateFigures | { error: string };
  }
}

const config = JSON.parse(decodeURIComponent(location.hash.slice(1))) as AggregateConfig;
measureAggregation(config).then(
  (figures) => (window.__bench = figures),
  (error: unknown) => (window.__bench = { error: error instanceof Error ? error.message : String(error) }),
);
