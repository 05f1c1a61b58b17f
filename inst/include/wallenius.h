// Wallenius' noncentral hypergeometric distribution: items are drawn one at a
// time, each draw choosing among the items left with probability proportional
// to their weights.
#ifndef BRENVIK_WALLENIUS_H
#define BRENVIK_WALLENIUS_H

#include "numeric.h"

class StochasticLib1;

// ErfRes[k][j] = (1/(2j)!) * integral over |t| < L_k of t^(2j) exp(-t^2) dt,
// with erf(L_k) = 1 - 2^-(16 + 2k): the Gaussian moments of Laplace's series.
extern const double ErfRes[13][48];

// Two colors: m items of weight odds, N - m of weight 1; x counts the first
// color among the n taken. Plain class on the caller's stack, owns no memory.
class CWalleniusNCHypergeometric {
public:
  CWalleniusNCHypergeometric(int n, int m, int N, double odds, double accuracy);
  void SetParameters(int n, int m, int N, double odds);  // keeps accuracy
  double probability(int x);                             // P(X = x)
  int MakeTable(double *table, int maxLength, int *xfirst, int *xlast, double cutoff);
  // A table by MakeTable with cut-off `cutoff` (a probability), grown until
  // it covers the distribution to the accuracy; its values are
  // probabilities. The memory is the caller's buffer when the table fits its
  // capacity, else R_alloc's.
  ProbabilityTable coveringTable(double cutoff, double *buffer = nullptr, int capacity = 0);
  double mean();                  // approximate
  double variance();              // approximate
  double moments(double *mean, double *var);  // exact by summation; returns the mass summed
  int mode();
  int modeAndPeak(double *peak);  // the mode, and its probability in *peak
  double lnbico();                // ln(choose(m, x) choose(N - m, n - x))
  void findpars();                // substitution scale and peak of the integrand at x
  double recursive();             // P(x) draw by draw
  double binoexpand();            // P(x) by products, for x or n - x at most 1
  double laplace();               // P(x) by Laplace's method; needs findpars
  double integrate();             // P(x) by Gauss-Legendre steps; needs findpars
  double integrate_step(double ta, double tb);
  double search_inflect(double t_from, double t_to);
  int BernouilliH(int x, double h, double rh, StochasticLib1 *sto);

  double odds;
  int n, m, N;
  int x;
  int xMin, xMax;
  double accuracy;
  int bicoLastX;        // x for which lnFacX holds; -99 none
  double lnBico;
  double lnFacM;
  double lnFacX;
  double r;             // kept between findpars calls as the next start value
  double rTimesD;
  double peakWidth;
  double invPeakWidth;
  double weightRatio;
  double peakCurvature;
  int parsLastX;        // x for which r ... peakCurvature hold; -99 none
};

// p = 1 - e^-u and q = e^-u, the chances of an item's ring by time u at
// rate 1: the smaller from its own form, the larger as 1 less it, exact to
// its rounding, with one exponential for the pair.
inline void ringChances(double u, double *p, double *q) {
  if (u < M_LN2) *p = -std::expm1(-u), *q = 1. - *p;
  else *q = std::exp(-u), *p = 1. - *q;
}

// ln(p(s) / p(s0)) for a chance p(s) = 1 - e^(-r s), from d = s - s0 and
// qp0 = 1 / expm1(r s0), the odds q / p at s0: the ratio is
// 1 - expm1(-r d) qp0, whose ln keeps its digits where those of ln p(s) and
// ln p(s0) would cancel; toward s = 0, where it nears 0, the ratio itself,
// p(s) (1 + qp0).
inline double lnChanceRatio(double r, double s, double d, double qp0) {
  double delta = -std::expm1(-r * d) * qp0;
  return delta > -0.5 ? std::log1p(delta) : std::log(-std::expm1(-r * s) * (1. + qp0));
}

// An integrand on s > 0 as exp(g) times *factor (1 where g holds it all:
// a factor from 1/2 to some 1e3 spares a node its logarithm), log-concave in
// ln s and near 1 at `peak`, the peak in ln s; integrateLnConcave gives its
// integral by the point integral's trapezoid rule (with its own step at a
// narrow peak), given the width in s of that peak.
struct LnConcave {
  virtual double g(double s, double *factor) const = 0;
 protected:
  ~LnConcave() = default;
};
double integrateLnConcave(const LnConcave &f, double peak, double width);

// ln P(x) of the multivariate Wallenius' distribution by its integral on the
// log scale, for x whose probability leaves the double range: -Inf outside
// the support, NaN where the integral does not serve (no weight left).
double multiWalleniusLnP(const int *x, const int *m, const double *odds, int colors);

// The exact means and variances of the multivariate Wallenius' distribution
// from integrals over the ring times of single items and of pairs; false
// where they do not serve (fewer than 3 colors that can be taken, n at
// either end, a variance that would be a difference of near equals, or
// more than `budget` multiply-adds, or the memory), for the enumeration.
bool ringWalleniusMoments(const int *m, const double *odds, int colors, int n, double budget,
                          double *mean, double *var);

// The same distribution at full double accuracy on the log scale, far below
// the double range: point probabilities by the integral around its peak and
// each tail as one integral (sums of the recursion's values in small urns).
// Built once per urn and odds; it keeps the
// probabilities it has computed, in memory from R_alloc.
class CWalleniusNCHypergeometricLog : public CanonicalUrn {
 public:
  CWalleniusNCHypergeometricLog(int n, int m, int N, double odds);
  double lnProbability(int x);        // ln P(X = x), -Inf outside the support
  double lnTail(int x, bool lower);   // ln P(X <= x), or ln P(X > x)
  double tail(int x, bool lower);     // exp(lnTail(x, lower)), bit for bit

 private:
  double integral(int x) const;       // ln P(x), in the odds <= 1 orientation
  double lnP(int x);                  // the same through the cache
  bool integrable(int x) const;       // whether integral(x) keeps its accuracy
  double lnBeyond(int x, bool upward, int budget, bool window = false);
  void buildWindow();
  void runRecursion();
  double lnPWindow(int x);  // ln P from the recursion where it ran, else lnP
  double lnTailCanonical(int x, bool lower);
  double lnTailSummed(int x, bool lower);
  double lnTailIntegral(int x, bool lower) const;  // one integral; see logtails.cpp
  double lnTailBound(int x, bool lower, double &u) const;  // an upper bound on lnTailSummed
  int tailEdge(bool lower, bool zero);  // where tail(x, lower) is exactly 0 or 1; see tail
  bool tailsIntegrable() const;
  void prepareTails();      // the approximate moments and the cache, on first need
  double gridIntegral(int x);  // ln P(x) on the urn's shared grid; NaN where it does not serve
  void gridNode(int j, double *node);  // s_j, ln(p1(s_j) / (w s_j)), ln(p2(s_j) / s_j)

  bool windowBuilt = false, prepared = false;
  double gridS = 0., gridH = 0.;  // the grid s_j = gridS e^(j gridH); gridH 0 unset, < 0 none
  double gridLnS = 0., gridLnW = 0.;  // ln gridS, ln w
  static const int GRID_BLOCK = 16;
  double gridPowers[GRID_BLOCK];  // e^(i gridH), from the binary powers
  int gridBlock = -2147483647;    // the block whose first node's s is gridBase; none yet
  double gridBase = 0.;
  int gridCalls = 0, gridLo = 0, gridLen = 0;
  int gridLastPeak = 0;  // the peak node of the last x that kept its nodes, if gridHasPeak
  bool gridHasPeak = false;
  double *gridNodes = nullptr;  // gridNode(gridLo + i) at 3 i, NaN until computed
  unsigned long gridClaim = 0;  // the claim on the shared scratch, when gridNodes is it
  double *recursion = nullptr;  // P(x) by the recursion, for recursionLo..recursionHi
  int recursionLo = 0, recursionHi = -1;
  int cacheLo = 0, cacheLen = 0, xPeak = 0;
  double approxMean = 0., approxSd = 0.;
  double sideMean = R_NaN;  // the approximate mean, for which tail to form first
  int linearTails = 0;      // tail() calls so far, which make the edges worth finding
  int edges[4] = {0, 0, 0, 0};  // tailEdge(lower, zero) at 2 lower + zero, once known
  bool edgeKnown[4] = {false, false, false, false};
  double *cache = nullptr;  // ln P(cacheLo + i), NaN until computed
  int lo = 0, hi = 0;       // the window that carries all but 1e-18 of the mass
  double lnPeak = 0.;
  double *below = nullptr, *above = nullptr;  // sums of P / P(mode) to and from each x of it
};

// Any number of colors up to MAXCOLORS: m[i] items of weight odds[i]. The
// object refers to the caller's m and odds arrays (and to the x of the last
// probability call), which must outlive it; weights beyond 3e150 or below
// 3e-151 are scaled into a copy in R's transient memory. Its per-color work
// arrays are static scratch in multiwallenius.cpp, so only one call at a
// time uses them.
class CMultiWalleniusNCHypergeometric {
public:
  CMultiWalleniusNCHypergeometric(int n, const int *m, const double *odds, int colors,
                                  double accuracy);
  void SetParameters(int n, const int *m, const double *odds, int colors);  // keeps accuracy
  void mean(double *mu);                    // approximate
  void variance(double *var, double *mu = nullptr);  // approximate; mu may be null
  double probability(const int *x);         // P(x), sum of x equal to n
  double lnbico();                          // sum of ln choose(m[i], x[i])
  void findpars();                          // substitution scale and peak at x
  double binoexpand();                      // P(x) when one color has every item taken
  double laplace();                         // P(x) by Laplace's method; needs findpars
  double integrate();                       // P(x) by Gauss-Legendre steps; needs findpars
  double integrate_step(double ta, double tb);
  double search_inflect(double t_from, double t_to);

  const double *odds;
  double accuracy;
  int n, N;
  const int *m;
  const int *x;
  int colors;
  double r;             // in the weights' own units; kept as the next start value
  double rTimesD;
  double peakWidth;
  double invPeakWidth;
  double weightRatio;
  double peakCurvature;
  double lnBico;
};

// Exact mean and variance of every color count, by summing P(x) x_i and
// P(x) x_i^2 over the vectors x whose probability is not negligible. Its
// per-color arrays come from R_alloc, so an object lives within one R call.
class CMultiWalleniusNCHypergeometricMoments : public CMultiWalleniusNCHypergeometric {
public:
  CMultiWalleniusNCHypergeometricMoments(int n, const int *m, const double *odds, int colors,
                                         double accuracy);
  // Returns the probability summed, within the accuracy of 1 where the
  // probabilities allow; vectorCount (may be null) gets the number of vectors
  // evaluated.
  double moments(double *mu, double *var, int *vectorCount = nullptr);
  double loop(int itemsLeft, int color);

  int *xCurrent;        // the vector being built
  int *xStart;          // per color, where its enumeration starts
  int *itemsAfter;      // per color i, the items of the colors after i
  double *sumX;         // per color, sum of P(x) x_i
  double *sumXX;        // per color, sum of P(x) x_i^2
  int nVectors;         // vectors evaluated, over all rounds of moments
  double stopBelow;     // subtree sum below which a walk may stop
};

#endif
