// The notice every client shows while its node cannot be reached: a strip
// fixed along the top edge that takes its own room above the page's header
// (and above the sponsorship banner when both show); it goes as soon as the
// node answers again.
import { type CSSProperties, type ReactNode, useRef } from 'react';

import { NODE_DOWN_NOTICE } from '../rpc/nodeReachability';
import { useNodeDown } from '../providers/RpcProvider';
import { useTopStrip } from './topStrips';

const STYLE: CSSProperties = {
  position: 'fixed',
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
  const down = useNodeDown();
  const box = useRef<HTMLDivElement>(null);
  useTopStrip('node-down', box, down);
  if (!down) return null;
  return (
    <div className="kv-node-down" role="alert" style={STYLE} ref={box}>
      {NODE_DOWN_NOTICE}
    </div>
  );
}
