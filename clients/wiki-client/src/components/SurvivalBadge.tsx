import type { ReactNode } from 'react';

import { survivalOf } from '../lib/format';

/** The share of a page's survival, in the style of its health. */
export function SurvivalBadge({ decayProbability }: { decayProbability: number }): ReactNode {
  const survival = survivalOf(decayProbability);
  return (
    <span className={`wiki-survival wiki-survival-${survival.tone}`} title={`${survival.label}: ${survival.percent}% survival`}>
      {`${survival.percent}%`}
    </span>
  );
}
