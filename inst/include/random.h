// Random variate generation: central hypergeometric variates and the
// univariate Fisher's and Wallenius' noncentral hypergeometric samplers.
// Every uniform number is one unif_rand() and every normal one norm_rand(),
// so R's seed fixes the results; callers bracket the draws between
// GetRNGstate() and PutRNGstate().
#ifndef BRENVIK_RANDOM_H
#define BRENVIK_RANDOM_H

#include "numeric.h"

// The symmetries of the urn: x = factor * x' + offset, where x' is the
// variate of the reduced urn with 0 <= n <= m <= N/2. Reflecting m swaps the
// colors, reflecting n takes the items left behind; factor is -1 after one
// reflection, which also inverts noncentral odds.
struct UrnReduction {
  int factor, offset;
};
UrnReduction reduceUrn(int &n, int &m, int N);

// One candidate of ratio-of-uniforms rejection with hat centre a and width
// h: u > 0 (redrawn while exactly 0) goes to *u, then x = a + h (v - 1/2) / u.
// Returns false when x lies outside [0, 2e9], where no count can be.
inline bool ratioOfUniformsPoint(double a, double h, double *u, int *k) {
  do *u = unif_rand(); while (*u == 0.);
  double x = a + h * (unif_rand() - 0.5) / *u;
  if (!(x >= 0. && x <= 2E9)) return false;
  *k = (int)x;
  return true;
}

// The rounds of a rejection or search loop that starts over until it
// accepts. R may interrupt it every 2^14 rounds, and 2^20 rounds without an
// answer end the call with `message`: a sound hat accepts a round with
// probability far above 1e-4 (below that the chance of so many rounds is
// e^-100), so only probabilities that cannot be had under it get there.
struct RejectionRounds {
  unsigned count = 0;
  void next(const char *message) {
    if ((++count & 0x3FFFu) == 0) {
      R_CheckUserInterrupt();
      if (count >= (1u << 20)) FatalError(message);
    }
  }
};

// One Wallenius' variate for n taken from m1 and m2 items, exact in
// distribution at a set-up cost of a few operations, for urns that change
// with every variate; needs 0 < odds < infinity and n <= m1 + m2. A split
// aims splitBelow standard deviations below n: any value gives the same
// distribution, and 2.5 the least work (one split in 160 overshoots).
int walleniusClockVariate(int n, int m1, int m2, double odds, double splitBelow = 2.5);
// A binomial variate of `count` trials of probability p, exact also where
// R's rbinom alone is not (n p q beyond some 1e8).
int binomialVariate(int count, double p);

class StochasticLib3;
// One Fisher's variate for n taken from N items of which m have color 1,
// for urns that change with every variate: a narrow peak by rejection from
// a geometric envelope about the mode, anything else by sto.FishersNCHyp.
int fishersVariate(StochasticLib3 &sto, int n, int m, int N, double odds);

class StochasticLib1 {
public:
  // The seed has no effect: seeding belongs to R.
  explicit StochasticLib1(int seed);
  // One variate x, max(0, n + m - N) <= x <= min(n, m), of the number of
  // color-1 items among n taken from N of which m have color 1.
  int Hypergeometric(int n, int m, int N);
  // The two methods, for 1 <= n <= m <= N/2 as Hypergeometric reduces to.
  int HypInversionMod(int n, int m, int N);
  int HypRatioOfUnifoms(int n, int m, int N);
  // LnFac(k) + LnFac(m - k) + LnFac(n - k) + LnFac(L + k); with
  // L = N - m - n, minus the log of the central weight of k up to a constant.
  static double fc_lnpk(int k, int L, int m, int n);
};

class StochasticLib3 : public StochasticLib1 {
public:
  explicit StochasticLib3(int seed);
  // Clamped to [0, 0.01].
  void SetAccuracy(double accur);

  int WalleniusNCHyp(int n, int m, int N, double odds);
  int WalleniusNCHypUrn(int n, int m, int N, double odds);
  int WalleniusNCHypInversion(int n, int m, int N, double odds);
  int WalleniusNCHypRatioOfUnifoms(int n, int m, int N, double odds);
  int WalleniusNCHypTable(int n, int m, int N, double odds);

  int FishersNCHyp(int n, int m, int N, double odds);
  int FishersNCHypInversion(int n, int m, int N, double odds);
  int FishersNCHypRatioOfUnifoms(int n, int m, int N, double odds);

  // One vector of the multivariate distributions: destination[i] items of
  // color i among the n taken, for `colors` colors of source[i] items and
  // weight weights[i]. The complementary draw takes the items that the
  // draw with reciprocal weights leaves in the urn.
  void MultiWalleniusNCHyp(int *destination, const int *source, const double *weights, int n,
                           int colors);
  void MultiComplWalleniusNCHyp(int *destination, const int *source, const double *weights,
                                int n, int colors);
  void MultiFishersNCHyp(int *destination, const int *source, const double *weights, int n,
                         int colors);

protected:
  double accuracy;  // handed to the distribution objects the methods build
};

#endif
