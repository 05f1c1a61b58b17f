// Host interface: the R-callable entry points of the noncentral
// hypergeometric family and the argument checks they share.
#ifndef BRENVIK_INTERFACE_H
#define BRENVIK_INTERFACE_H

#include "numeric.h"

#include <initializer_list>

// Ends the call with "Parameter has wrong length" unless every argument is a
// vector of length 1; checked in the order given, before any value is read.
void checkScalarLengths(std::initializer_list<SEXP> args);

// The univariate parameter checks, in their fixed order: odds, signs, the
// 2e9 limit on m1 + m2, n against m1 + m2, and items of nonzero weight. The
// two halves are separate for callers that check something in between.
void checkOddsAndSigns(int m1, int m2, int n, double odds);
void checkUrnCounts(int m1, int m2, int n, double odds);
inline void checkUnivariateParameters(int m1, int m2, int n, double odds) {
  checkOddsAndSigns(m1, m2, n, odds);
  checkUrnCounts(m1, m2, n, odds);
}

// A precision that is not finite, is negative or exceeds 1 becomes 1E-7.
double validPrecision(double precision);

// The cut-off of a probability table relative to its peak.
inline double tableCutoff(double precision) { return precision * 0.001; }

// Fisher's univariate distribution
extern "C" {
SEXP dFNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP pFNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP qFNCHypergeo(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP momentsFNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment);
SEXP modeFNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds);
}

// The multivariate entry points take 1 to MAXCOLORS colors; more ends the
// call with a message that tells how to rebuild for them.
void checkColorCount(int colors);

// Estimators of odds and urn contents from observed means. Their precision
// argument only decides the warning "Cannot obtain high precision".
void warnLowPrecision(double precision, double threshold);
extern "C" {
SEXP oddsFNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP oddsWNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP numFNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
SEXP numWNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
SEXP oddsMFNCHypergeo(SEXP mu, SEXP m, SEXP n, SEXP precision);
SEXP oddsMWNCHypergeo(SEXP mu, SEXP m, SEXP n, SEXP precision);
SEXP numMFNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
SEXP numMWNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
}

// Wallenius' univariate distribution
extern "C" {
SEXP dWNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP pWNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP qWNCHypergeo(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP momentsWNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment);
SEXP modeWNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
}

// Random variates of the univariate distributions
extern "C" {
SEXP rFNCHypergeo(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP rWNCHypergeo(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
}

#endif
