// Fisher's noncentral hypergeometric distribution with two colors: exact
// point probabilities, approximate and exact moments, the mode, probability
// ratios and tables of relative probabilities around the mode.
#ifndef BRENVIK_FISHERS_H
#define BRENVIK_FISHERS_H

#include "numeric.h"

#include <climits>

// The approximate variance of an urn's count whose approximate mean is mu:
// Fisher's with its own mean, and Wallenius' with its.
double varianceFromMean(double mu, int n, int m, int N);

// An urn of N items, m of the first color with weight `odds` relative to the
// rest; n items are taken and x counts the first-color items among them.
// Built with all its parameters; caches its normalising sum on first use.
class CFishersNCHypergeometric {
 public:
  CFishersNCHypergeometric(int n, int m, int N, double odds, double accuracy);
  int mode();
  double mean();
  double variance();
  double probabilityRatio(int x, int x0);  // f(x) / f(x0)
  // Relative probabilities around the mode. With maxLength <= 0 it returns
  // the length to allocate; else it fills table[0..], sets the window
  // *xfirst..*xlast and returns the sum of the values stored.
  double MakeTable(double *table, int maxLength, int *xfirst, int *xlast, double cutoff);
  // A table by MakeTable with cut-off `cutoff` (relative to the mode), grown
  // until it covers the distribution to the accuracy; its values are
  // relative and sum to `sum`. The memory is the caller's buffer when the
  // table fits its capacity, else R_alloc's.
  ProbabilityTable coveringTable(double cutoff, double *buffer = nullptr, int capacity = 0);
  double lng(int x);                        // ln f(x) - lnScale
  double probability(int x);
  double moments(double *mean, double *var);  // exact; returns the mass summed

  double odds;
  double lnOdds;
  double accuracy;
  int n;
  int m;
  int N;
  int xMin;
  int xMax;
  int lngLastX;
  double lnFacM;
  double lnFacX;
  double lnScale;
  double invSum;
  int needsInit;
};

// Lanes of the log-scale walk: 4 where the machine has AVX2 and the build
// allows them, else 2; both give the same bits. A nonzero `lanes` sets them
// (at most the machine's) and returns those in use; 0 returns the machine's.
int fishersWalkLanes(int lanes);

// The same distribution at full double accuracy on the log scale, far below
// the double range: point probabilities and both tails, each tail summed on
// its own side. Built once per urn and odds; its tables come from R_alloc.
class CFishersNCHypergeometricLog : public CanonicalUrn {
 public:
  // keepTerms: tails will be asked, which read the whole window. want: an
  // x whose point probability will be asked, or with keepTerms the one x
  // whose tails will be; NO_X for none.
  static const int NO_X = INT_MIN;
  CFishersNCHypergeometricLog(int n, int m, int N, double odds, bool keepTerms = false,
                              int want = NO_X);
  // The object points into itself: it stays where it was built.
  CFishersNCHypergeometricLog(const CFishersNCHypergeometricLog &) = delete;
  CFishersNCHypergeometricLog &operator=(const CFishersNCHypergeometricLog &) = delete;
  double lnProbability(int x);       // ln P(X = x), -Inf outside the support
  double probability(int x);         // P(X = x), without a logarithm where it can
  double lnTail(int x, bool lower);  // ln P(X <= x), or ln P(X > x)
  double tail(int x, bool lower);    // exp(lnTail(x, lower)) off odds 1, at once where 0 or 1

  struct Ratios;  // the ratios of neighbouring terms, for the walks

 private:
  Ratios ratios() const;
  double up(int y) const;    // f(y + 1) / f(y), in the odds <= 1 orientation
  double down(int y) const;  // f(y - 1) / f(y)
  void fillSide(bool upward, double *out, int steps) const;
  double term(int y);          // f(y) / f(x0) for y in the window
  int index(int y) const;      // where term y is stored
  double walk(int y) const;    // the same by products from the mode
  void storeTerms();           // the whole window's terms, for many values
  void prepareLn();          // the binomial form of lnf, on its first use
  void prepareEdge(bool upward);  // the bounds beyond one end, on their first use
  double lnf(int x);         // ln f(x) / f(x0)
  double logSum();           // ln sum, on its first use
  double lnBeyondWindow(int y);  // a bound on ln f(y) / f(x0) for y outside the window
  double extended(int y);        // f(y) / f(x0) by products past the window's end, or 0
  double lnOutside(int y);       // ln f(y) / f(x0) outside the window
  double beyond(int x, bool upward) const;
  double windowSum(int y, bool lower);  // sum of f / f(x0) to y from the end of that side
  void splitSums(int y, const double *down, const double *up, int nDown, int nUp);
  double withRest(double s, bool upward);  // s plus the mass beyond that end
  double restBound(bool upward);           // a bound on that mass, relative to f(x0)
  double restBeyond(bool upward);       // the mass beyond one end, relative to f(x0)
  void buildTails();  // the window's running sums, once several tails are asked
  double lnTailCanonical(int x, bool lower);
  double lnTailSummed(int x, bool lower);
  int tailShortcut(int x, bool lower);  // 0 or 1 where the tail is that in double, else -1

  bool lnReady = false, edgeLoReady = false, edgeHiReady = false;
  double mu = 0.;
  double p1 = 0., q1 = 0., p2 = 0., q2 = 0., delta = 0., lnf0 = 0.;
  double sum = 1., lnSum = -1.;  // lnSum < 0 until asked
  int x0 = 0, lo = 0, hi = 0;  // mode and the window of the normalising sum
  // The window's terms: f(x0 - k) at k for k <= x0 - lo, then f(x0 + k)
  // at x0 - lo + k. Small windows stay in the object; null until stored.
  static const int INLINE_TERMS = 256;
  double *terms = nullptr;
  int walks = 0;
  double tLo = 1., tHi = 1.;  // the terms at the ends of the window
  int blocksDown = 0, blocksUp = 0;  // the walk's blocks of four steps on each side
  int wantY = NO_X;                  // the term kept from the walk, if any
  double wantTerm = 0.;
  // The window's two parts either side of one x, lowerSum to it and
  // upperSum from it on, when that x's tails were asked ahead.
  int splitY = NO_X;
  double splitLower = 0., splitUpper = 0.;
  // At odds 1: the binomial terms' p and q, and the urn's term in both scales.
  double pCentral = 0., qCentral = 0., urnTerm = 1., lnUrnTerm = 0.;
  double rLo = 0., rHi = 0.;     // the first ratios outward beyond the window
  // The terms 16 k steps past each end (k < knownLo, knownHi), as values
  // past the window ask them.
  static const int EXTENDED_STEPS = 256;
  double endsLo[EXTENDED_STEPS / 16 + 1], endsHi[EXTENDED_STEPS / 16 + 1];
  int knownLo = 0, knownHi = 0;
  double lnRLo = 0., lnRHi = 0.;  // their logarithms, and those of the edge terms
  double lnTLo = 0., lnTHi = 0.;
  double boundLo = -1., boundHi = -1.;  // geometric bounds on the mass beyond each end; -1 until asked
  double restLo = -1., restHi = -1.;  // that mass summed, relative to f(x0); -1 until asked
  int tailsAsked = 0;
  double *below = nullptr, *above = nullptr;  // sums of f / f(x0) to and from each x of it
  double inlineTerms[INLINE_TERMS];
};

// An urn of up to MAXCOLORS colors, m[j] items of color j with weight
// odds[j]; n items are taken. Colors without items or weight are removed at
// construction; one or two used colors go through the two-color class. The
// object holds about 0.5 MB of per-color arrays: build it where that fits,
// e.g. transientObject<CMultiFishersNCHypergeometric>(...), not on the stack.
class CMultiFishersNCHypergeometric {
 public:
  CMultiFishersNCHypergeometric(int n, const int *m, const double *odds, int nColors,
                                double accuracy);
  void mean1(double *mu);                    // approximate, used colors
  void mean(double *mu);                     // approximate, given colors
  void variance(double *var, double *mean);  // approximate; mean may be null
  double probability(const int *x);
  // Exact mean and variance by the enumeration; combinations may be null.
  double moments(double *mean, double *var, int *combinations);
  void SumOfAll();
  double loop(int nRemaining, int color);  // the enumeration, run by SumOfAll
  double lng(const int *x);  // ln of the unnormalised probability - lnScale

  double odds[MAXCOLORS];
  double lnOdds[MAXCOLORS];
  int m[MAXCOLORS];
  int colorUsed[MAXCOLORS];
  int n;
  int N;
  int NUsed;
  int nColors;
  int reductionFlags;  // 1: a color was removed; 2: all used odds are equal
  int nUsed;
  double lnFacSum;
  double lnScale;
  double invSum;
  double accuracy;
  int xCurrent[MAXCOLORS];
  int xStart[MAXCOLORS];
  int itemsAfter[MAXCOLORS];
  double sumX[MAXCOLORS];
  double sumXX[MAXCOLORS];
  int combinations;  // outcomes enumerated; 0 until the enumeration has run
};

// Exact means and variances of the multivariate Fisher's distribution
// from its characteristic function, to some 1e-13, in urns of three or
// more colors that can be taken whose counts are not nearly fixed (a total
// of sd 1 or more in the binomial form). False elsewhere.
bool wideFishersMoments(const int *m, const double *odds, int colors, int n, double *mean,
                        double *var);
// ln P(S = n) of the same urn as independent binomial counts of chances
// p[i] + dp[i] (q[i] + dq[i] = 1 - that), which it fills with p and q the
// nearest doubles: P(x) = prod_i b(x_i; m_i, p_i) over its exponential. NaN
// where the moments above are false, but for equal odds, which it takes.
double wideFishersLnP(const int *m, const double *odds, int colors, int n, double *p, double *q,
                      double *dp, double *dq);

#endif
