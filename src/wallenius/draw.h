// One draw of the urn recursion, shared by the point probability and the
// probability table.
#ifndef BRENVIK_WALLENIUS_DRAW_H
#define BRENVIK_WALLENIUS_DRAW_H

// Near a point mass the sum of two chances rounds a few ulps past 1.
inline double atMostOne(double p) { return p > 1. ? 1. : p; }

// Chance of holding i first-color items after draw nu, from the chances of
// i - 1 (prev) and of i (stay) after draw nu - 1; m and m2 items of the two
// colors at the start.
inline double drawStep(double prev, double stay, int i, int nu, int m, int m2, double odds) {
  double mxo = (double)(m - i + 1) * odds;   // color-1 weight before drawing the i-th
  double m2mxn = (double)(m2 - nu + i + 1);  // color-2 items when i stay
  double d1 = mxo + (double)(m2 - nu + i);
  double d2 = (double)(m - i) * odds + m2mxn;
  double d12 = d1 * d2;
  if (d12 < 1E300 && d12 > 1E-300)
    return atMostOne((prev * mxo * d2 + stay * m2mxn * d1) * (1. / d12));
  // Odds beyond about 1e150 or below 1e-300 take the product of the two
  // weights out of range (0 or NaN for every count): form each chance on its
  // own, with the larger weight scaled to 1.
  double o1 = odds > 1. ? 1. : odds, o2 = odds > 1. ? 1. / odds : 1.;
  double a1 = (double)(m - i + 1) * o1, b1 = (double)(m2 - nu + i) * o2;
  double a2 = (double)(m - i) * o1, b2 = m2mxn * o2;
  return atMostOne(prev * (a1 / (a1 + b1)) + stay * (b2 / (a2 + b2)));
}

#endif
