import type { ReactNode } from 'react';

import { survivalOf } from '../lib/format';

/** The share of a page's survival, in the style of its health. */
export function SurvivalBadge({ decayProbability, withLabel = false }: { decayProbability: number; withLabel?: boolean }): ReactNode {
  const survival = survivalOf(decayProbability);
  return (
    <span className={`wiki-survival wiki-survival-${survival.tone}`} title={`${survival.label}: ${survival.percent}% survival`}>
      {withLabel ? `${survival.label} · ${survival.percent}%` : `${survival.percent}%`}
    </span>
  );
}
