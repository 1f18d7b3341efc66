// The product's wave mark.
export function Logo({ size = 64, floating = false }: { size?: number; floating?: boolean }) {
  return (
    <svg
      className={floating ? 'logo logo-floating' : 'logo'}
      width={size}
      height={size}
      viewBox="0 0 100 100"
      role="img"
      aria-label="Korvalent logo"
    >
      <title>Korvalent</title>
      <defs>
        <linearGradient id="waveGradient" x1="0%" y1="0%" x2="100%" y2="100%">
          <stop offset="0%" stopColor="#3b82f6" />
          <stop offset="100%" stopColor="#60a5fa" />
        </linearGradient>
      </defs>
      <path
        d="M10,50 Q25,30 40,50 T70,50 T100,50 M10,60 Q25,40 40,60 T70,60 T100,60 M10,70 Q25,50 40,70 T70,70 T100,70"
        fill="none"
        stroke="url(#waveGradient)"
        strokeWidth={6}
        strokeLinecap="round"
      />
    </svg>
  );
}
