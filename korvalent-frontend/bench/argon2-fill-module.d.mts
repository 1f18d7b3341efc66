export function buildFillModules(): { scalar: string; simd: string };
