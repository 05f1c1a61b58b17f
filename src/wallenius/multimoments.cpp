// Exact mean and variance of the multivariate Wallenius' distribution: the
// vectors x that hold all but the accuracy of the mass are enumerated color
// by color, each color starting at its approximate mean and walking up,
// then down, until the subtree sums fall below a stop.
#include "wallenius.h"

#include <climits>
#include <cstdint>

namespace {

// Work between checks for an interrupt: a leaf weighs its colors plus 200
// for the integration behind its probability (some 20 microseconds for a
// few colors), so that a check comes every 10 to 50 milliseconds.
const std::int64_t INTERRUPT_WORK = 200000;
const std::int64_t LEAF_WORK = 200;

}  // namespace

CMultiWalleniusNCHypergeometricMoments::CMultiWalleniusNCHypergeometricMoments(
    int n_, const int *m_, const double *odds_, int colors_, double accuracy_)
    : CMultiWalleniusNCHypergeometric(n_, m_, odds_, colors_, accuracy_) {
  // In R's transient memory rather than in the object: for MAXCOLORS colors
  // the object would take 280 KB of the caller's C stack.
  size_t c = colors > 0 ? (size_t)colors : 1;
  xCurrent = (int *)R_alloc(c, sizeof(int));
  xStart = (int *)R_alloc(c, sizeof(int));
  itemsAfter = (int *)R_alloc(c, sizeof(int));
  sumX = (double *)R_alloc(c, sizeof(double));
  sumXX = (double *)R_alloc(c, sizeof(double));
  nVectors = 0;
  stopBelow = accuracy;
}

double CMultiWalleniusNCHypergeometricMoments::moments(double *mu, double *var, int *vectorCount) {
  if (colors <= 0) {  // the empty vector, of probability 1
    if (vectorCount) *vectorCount = 1;
    return 1.;
  }
  if (n == 0) {
    for (int i = 0; i < colors; i++) sumX[i] = 0.;
  } else {
    mean(sumX);
  }
  for (int i = 0; i < colors; i++) xStart[i] = (int)(sumX[i] + 0.4999999);
  itemsAfter[colors - 1] = 0;
  for (int i = colors - 2; i >= 0; i--) itemsAfter[i] = itemsAfter[i + 1] + m[i + 1];
  // A walk stops at a subtree sum below stopBelow, but the mass left out
  // adds up over the many walks of the inner colors: stopping at the
  // accuracy itself left out 30 times the accuracy with 3 colors and 3600
  // times with 10. So the walks start at a stop 100 k^2 times lower, for k
  // colors that can be taken (one round then sufficed from 3 to 10 colors
  // at 1e-7, where 100 times lower took two rounds from 8 colors on), and
  // the enumeration is repeated with a lower one until it holds all but the
  // accuracy of the mass, at most twice: where the probabilities themselves
  // err by more, a lower stop cannot help.
  double k = 0.;
  for (int i = 0; i < colors; i++) k += m[i] > 0 && odds[i] != 0.;
  stopBelow = 0.01 * accuracy / (k > 1. ? k * k : 1.);
  nVectors = 0;
  double S;
  for (int round = 0;; round++) {
    for (int i = 0; i < colors; i++) sumX[i] = sumXX[i] = 0.;
    S = loop(n, 0);
    if (!(1. - S > accuracy) || stopBelow == 0. || round == 2) break;
    double lower = 0.5 * accuracy / (1. - S);
    stopBelow *= lower < 0.01 ? lower : 0.01;
  }
  for (int i = 0; i < colors; i++) {
    // sumX and sumXX hold moments about xStart: a color whose count never
    // moves from its start gets that count and variance 0 exactly, and the
    // variance is not a difference of two squares of the whole count.
    double d = sumX[i] / S;
    mu[i] = xStart[i] + d;
    var[i] = sumXX[i] / S - d * d;
    if (var[i] < 0.) var[i] = 0.;  // rounding, for a count that hardly moves
  }
  if (vectorCount) *vectorCount = nVectors;
  return S;
}

double CMultiWalleniusNCHypergeometricMoments::loop(int itemsLeft, int color) {
  // The recursion over colors, unrolled onto per-level arrays so that 10000
  // colors take no C stack: at level c the count x of color c walks up from
  // its start to xmax, then down from start - 1 to xmin, and a walk ends at
  // a subtree sum that is below the accuracy and below the one before it.
  const int last = colors - 1;
  size_t levels = last > color ? (size_t)(last - color) : 1;
  int *left = (int *)R_alloc(levels, sizeof(int));
  int *lo = (int *)R_alloc(levels, sizeof(int));
  int *hi = (int *)R_alloc(levels, sizeof(int));
  int *start = (int *)R_alloc(levels, sizeof(int));
  bool *down = (bool *)R_alloc(levels, sizeof(bool));
  double *sum = (double *)R_alloc(levels, sizeof(double));
  double *previous = (double *)R_alloc(levels, sizeof(double));
  std::int64_t work = 0;

  // P(x) of the completed vector, added into the moments.
  auto leaf = [&]() {
    double p = probability(xCurrent);
    for (int i = 0; i < colors; i++) {
      double pd = p * (xCurrent[i] - xStart[i]);
      sumX[i] += pd;
      sumXX[i] += pd * (xCurrent[i] - xStart[i]);
    }
    if (nVectors < INT_MAX) nVectors++;
    work += colors + LEAF_WORK;
    if (work >= INTERRUPT_WORK) {
      work = 0;
      R_CheckUserInterrupt();
    }
    return p;
  };
  // Starts color c with k items left. When the items left fix every count
  // from c on (none left, or all of them), the subtree is that one vector
  // and its sum is its probability: it is evaluated at once, without
  // walking the remaining colors one level each. Returns true when the
  // subtree is done and its sum is in *value.
  auto enter = [&](int c, int k, double *value) {
    if (c == last) {
      xCurrent[c] = k;
      *value = leaf();
      return true;
    }
    if (k == 0 || k == m[c] + itemsAfter[c]) {
      for (int i = c; i <= last; i++) xCurrent[i] = k == 0 ? 0 : m[i];
      *value = leaf();
      return true;
    }
    int l = c - color;
    int xmin = k - itemsAfter[c];
    if (xmin < 0) xmin = 0;
    int xmax = m[c] < k ? m[c] : k;
    int x0 = xStart[c];
    if (x0 < xmin) x0 = xmin;
    if (x0 > xmax) x0 = xmax;
    left[l] = k;
    lo[l] = xmin;
    hi[l] = xmax;
    start[l] = x0;
    down[l] = false;
    sum[l] = 0.;
    previous[l] = 0.;
    xCurrent[c] = x0;
    return false;
  };

  double value;
  if (enter(color, itemsLeft, &value)) return value;
  int c = color;  // the level whose current count is being explored
  for (;;) {
    // Descend from level c with its current count until a subtree is done.
    int k = left[c - color] - xCurrent[c];
    int child = c + 1;
    while (!enter(child, k, &value)) {
      c = child;
      k = left[c - color] - xCurrent[c];
      child = c + 1;
    }
    // Hand the subtree sum up, level by level, as long as levels finish.
    for (;;) {
      int l = c - color;
      sum[l] += value;
      bool stop = value < stopBelow && value < previous[l];
      if (!stop) previous[l] = value;
      bool next = false;
      if (!down[l]) {
        if (!stop && xCurrent[c] < hi[l]) {
          xCurrent[c]++;
          next = true;
        } else {
          // previous carries over into the downward walk
          down[l] = true;
          if (start[l] - 1 >= lo[l]) {
            xCurrent[c] = start[l] - 1;
            next = true;
          }
        }
      } else if (!stop && xCurrent[c] > lo[l]) {
        xCurrent[c]--;
        next = true;
      }
      if (next) break;
      value = sum[l];
      if (c == color) return value;
      c--;
    }
  }
}
