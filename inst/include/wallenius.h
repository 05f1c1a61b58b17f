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

#endif
