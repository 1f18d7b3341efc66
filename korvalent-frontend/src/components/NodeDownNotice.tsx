// The notice every client shows while its node cannot be reached: a fixed
// strip along the top edge, over the page, so that no layout moves; it goes
// as soon as the node answers again.
import type { CSSProperties, ReactNode } from 'react';

import { NODE_DOWN_NOTICE } from '../lib/nodeReachability';
import { useNodeDown } from '../providers/RpcProvider';

const STYLE: CSSProperties = {
  position: 'fixed',
  top: 0,
  left: 0,
  right: 0,
  zIndex: 10000,
  padding: '6px 16px',
  textAlign: 'center',
  fontFamily: 'var(--kv-font, system-ui, sans-serif)',
  fontSize: 13,
  lineHeight: 1.5,
  color: '#fff',
  background: '#7f1d1d',
  borderBottom: '1px solid var(--kv-error, #ef4444)',
};

export function NodeDownNotice(): ReactNode {
  if (!useNodeDown()) return null;
  return (
    <div className="kv-node-down" role="alert" style={STYLE}>
      {NODE_DOWN_NOTICE}
    </div>
  );
}
