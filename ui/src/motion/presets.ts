// The interface's one way of moving: durations, easings, springs and the
// variant sets (states initial, enter, exit) shared by frame, pages and dialogs.
import type { Transition, Variants } from 'motion/react';

export const MOTION_DURATION = {
  fast: 0.15,
  base: 0.3,
  cinematic: 0.65,
  epic: 0.9,
  orbit: 1.4,
} as const;

// The style sheet defines the same curves as --ease-out-quint, --ease-out-expo, --ease-rift.
export const EASE_OUT_QUINT = [0.22, 1, 0.36, 1] as const;
export const EASE_OUT_EXPO = [0.16, 1, 0.3, 1] as const;
export const EASE_RIFT = [0.76, 0, 0.24, 1] as const;
const EASE_IN_OUT = [0.77, 0, 0.175, 1] as const;

export const SPRING_SNAPPY: Transition = { type: 'spring', stiffness: 460, damping: 32, mass: 0.7 };
export const SPRING_SOFT: Transition = { type: 'spring', stiffness: 190, damping: 26 };

export const SPIN_18S = {
  rotate: [0, 360],
  transition: { duration: 18, ease: 'linear', repeat: Infinity },
} as const;
export const SPIN_26S = {
  rotate: [0, 360],
  transition: { duration: 26, ease: 'linear', repeat: Infinity },
} as const;

export const pageTransition: Variants = {
  initial: { opacity: 0, x: 36, scale: 0.992 },
  enter: {
    opacity: 1,
    x: 0,
    scale: 1,
    transition: { duration: 0.45, ease: EASE_OUT_EXPO, when: 'beforeChildren' },
  },
  exit: { opacity: 0, x: -28, scale: 0.996, transition: { duration: 0.24, ease: EASE_RIFT } },
};

export const pageSweep: Variants = {
  initial: { x: '-130%', opacity: 0 },
  enter: {
    x: '140%',
    opacity: [0, 0.9, 0],
    transition: { duration: MOTION_DURATION.cinematic, ease: EASE_RIFT },
  },
  exit: { opacity: 0, transition: { duration: MOTION_DURATION.fast } },
};

export const staggerGroup: Variants = {
  initial: {},
  enter: { transition: { staggerChildren: 0.075, delayChildren: 0.04 } },
};

export const riseIn: Variants = {
  initial: { opacity: 0, y: 18 },
  enter: { opacity: 1, y: 0, transition: { duration: 0.5, ease: EASE_OUT_EXPO } },
};

export const overlayFade: Variants = {
  initial: { opacity: 0 },
  enter: { opacity: 1, transition: { duration: MOTION_DURATION.base, ease: EASE_OUT_QUINT } },
  exit: { opacity: 0, transition: { duration: MOTION_DURATION.fast, ease: EASE_OUT_QUINT } },
};

export const dialogPop: Variants = {
  initial: { opacity: 0, y: 22, scale: 0.96 },
  enter: { opacity: 1, y: 0, scale: 1, transition: SPRING_SOFT },
  exit: { opacity: 0, y: 14, scale: 0.97, transition: { duration: MOTION_DURATION.fast, ease: EASE_OUT_QUINT } },
};

export const breatheLoop: Variants = {
  breathe: {
    scale: [1, 1.06, 1],
    opacity: [0.75, 1, 0.75],
    transition: { duration: 2.4, ease: EASE_IN_OUT, repeat: Infinity },
  },
};

/** A transition that changes at once, for players who ask for reduced motion. */
export const INSTANT: Transition = { duration: 0 };
