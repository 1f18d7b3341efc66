// Content decay through the built WebAssembly core.
import { beforeAll, describe, expect, it } from 'vitest';

import { loadBuiltModule } from './testing/built-module';
import type { KorvalentWasm } from './types';

let wasm: KorvalentWasm;
beforeAll(async () => {
  wasm = await loadBuiltModule();
});

const DAY = 86_400n;
const FLOOR = 172_800n;
const HALF_LIFE = 604_800n;
const NOW = 1_800_000_000n;
const U64_MAX = (1n << 64n) - 1n;

describe('calculate_decay', () => {
  const cases: {
    name: string;
    created: bigint;
    engaged: bigint;
    isProtected: boolean;
    isDecayed: boolean;
    heat: number;
    halfLives: number;
    until: bigint;
    description: string;
  }[] = [
    {
      name: 'one day old, never engaged since',
      created: NOW - DAY,
      engaged: NOW - DAY,
      isProtected: true,
      isDecayed: false,
      heat: 1,
      halfLives: 0,
      until: U64_MAX,
      description: 'Protected (within floor period)',
    },
    {
      name: 'exactly the floor period old (the bound is strict)',
      created: NOW - FLOOR,
      engaged: NOW - FLOOR,
      isProtected: false,
      isDecayed: false,
      heat: 1,
      halfLives: 0,
      until: 4n * HALF_LIFE,
      description: 'Active (100.00% heat after 0.00 half-lives)',
    },
    {
      name: 'engaged 48 hours and 7 days ago',
      created: NOW - 30n * DAY,
      engaged: NOW - FLOOR - HALF_LIFE,
      isProtected: false,
      isDecayed: false,
      heat: 0.5,
      halfLives: 1,
      until: 3n * HALF_LIFE,
      description: 'Active (50.00% heat after 1.00 half-lives)',
    },
    {
      name: 'exactly four half-lives (the threshold is strict)',
      created: NOW - 90n * DAY,
      engaged: NOW - FLOOR - 4n * HALF_LIFE,
      isProtected: false,
      isDecayed: false,
      heat: 0.0625,
      halfLives: 4,
      until: 0n,
      description: 'Active (6.25% heat after 4.00 half-lives)',
    },
    {
      name: 'more than four half-lives',
      created: NOW - 90n * DAY,
      engaged: NOW - FLOOR - 6n * HALF_LIFE,
      isProtected: false,
      isDecayed: true,
      heat: 0.015625,
      halfLives: 6,
      until: 0n,
      description: 'Decayed (1.56% heat, below 6.25% threshold)',
    },
    {
      name: 'now before the creation time',
      created: NOW + 100n,
      engaged: NOW + 100n,
      isProtected: true,
      isDecayed: false,
      heat: 1,
      halfLives: 0,
      until: U64_MAX,
      description: 'Protected (within floor period)',
    },
  ];

  it.each(cases)('$name', (c) => {
    const s = wasm.calculate_decay(c.created, c.engaged, NOW);
    expect(s).toBeInstanceOf(wasm.WasmDecayState);
    expect(s.isProtected).toBe(c.isProtected);
    expect(s.isDecayed).toBe(c.isDecayed);
    expect(s.currentHeat).toBe(c.heat);
    expect(s.halfLivesElapsed).toBe(c.halfLives);
    expect(s.timeUntilDecay()).toBe(c.until);
    expect(s.description()).toBe(c.description);
    expect(s.decayPercent()).toBe((1 - c.heat) * 100);
    s.free();
  });

  it('reports ages as unsigned BigInt and clamps future times to zero', () => {
    const s = wasm.calculate_decay(NOW - 500n, NOW + 7n, NOW);
    expect(s.ageSeconds).toBe(500n);
    expect(s.timeSinceEngagement).toBe(0n);
    s.free();
  });

  it('takes an optional half-life', () => {
    const a = wasm.calculateDecayWithHalfLife(0n, NOW - FLOOR - HALF_LIFE, NOW);
    const b = wasm.calculateDecayWithHalfLife(0n, NOW - FLOOR - HALF_LIFE, NOW, null);
    const c = wasm.calculateDecayWithHalfLife(0n, NOW - FLOOR - DAY, NOW, DAY);
    expect(a.currentHeat).toBe(0.5);
    expect(b.currentHeat).toBe(0.5);
    expect(c.currentHeat).toBe(0.5);
    expect(c.timeUntilDecay()).toBe(3n * DAY);
    for (const s of [a, b, c]) s.free();
  });

  it('lets the page change every field, and the methods read the changed values', () => {
    const s = wasm.calculate_decay(NOW - DAY, NOW - DAY, NOW);
    s.isProtected = false;
    s.currentHeat = 0.25;
    s.halfLivesElapsed = 2;
    s.ageSeconds = U64_MAX;
    s.timeSinceEngagement = 42n;
    expect(s.description()).toBe('Active (25.00% heat after 2.00 half-lives)');
    expect(s.decayPercent()).toBe(75);
    expect(s.timeUntilDecay()).toBe(2n * HALF_LIFE);
    expect(s.ageSeconds).toBe(U64_MAX);
    expect(s.timeSinceEngagement).toBe(42n);
    s.isDecayed = true;
    expect(s.description()).toBe('Decayed (25.00% heat, below 6.25% threshold)');
    expect(s.timeUntilDecay()).toBe(0n);
    s.free();
  });
});
