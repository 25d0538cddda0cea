// The game-memory recommendation from the machine's RAM.

export type RamCompatibility = 'incompatible' | 'warning' | 'compatible';

export interface RamPolicy {
  physicalGib: number;
  compatibility: RamCompatibility;
  recommendedMib: number | null;
  minimumMib: number;
  maximumMib: number;
}

const GIB = 1024 ** 3;

export function computeRamPolicy(ramBytes: number): RamPolicy {
  // Thresholds are taken on the rounded figure: 15.6 GiB counts as 16.
  const physicalGib = Math.max(0, Math.floor(ramBytes / GIB + 0.5));
  let compatibility: RamCompatibility = 'compatible';
  let recommendedMib: number | null;
  if (physicalGib <= 5) {
    compatibility = 'incompatible';
    recommendedMib = null;
  } else if (physicalGib <= 7) {
    compatibility = 'warning';
    recommendedMib = 4096;
  } else if (physicalGib <= 11) {
    compatibility = 'warning';
    recommendedMib = 5120;
  } else if (physicalGib === 12) {
    recommendedMib = 6144;
  } else if (physicalGib <= 14) {
    recommendedMib = 7168;
  } else if (physicalGib <= 16) {
    recommendedMib = 8192;
  } else {
    recommendedMib = 12288;
  }
  return {
    physicalGib,
    compatibility,
    recommendedMib,
    minimumMib: 4096,
    maximumMib: Math.max(4, physicalGib - 2) * 1024,
  };
}
