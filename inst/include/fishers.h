// Fisher's noncentral hypergeometric distribution with two colors: exact
// point probabilities, approximate and exact moments, the mode, probability
// ratios and tables of relative probabilities around the mode.
#ifndef BRENVIK_FISHERS_H
#define BRENVIK_FISHERS_H

#include "numeric.h"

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

#endif
