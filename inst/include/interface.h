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
// The same checks as messages, nullptr when they pass, for callers that
// answer NaN for one element instead of ending the call.
const char *oddsAndSignsFault(int m1, int m2, int n, double odds);
const char *urnCountsFault(int m1, int m2, int n, double odds);
inline const char *univariateParameterFault(int m1, int m2, int n, double odds) {
  const char *fault = oddsAndSignsFault(m1, m2, n, odds);
  return fault ? fault : urnCountsFault(m1, m2, n, odds);
}
inline void checkUnivariateParameters(int m1, int m2, int n, double odds) {
  checkOddsAndSigns(m1, m2, n, odds);
  checkUrnCounts(m1, m2, n, odds);
}

// A precision that is not finite, is negative or exceeds 1 becomes 1E-7.
double validPrecision(double precision);

// The cut-off of a probability table relative to its peak.
inline double tableCutoff(double precision) { return precision * 0.001; }

// The urn of a univariate entry point, read after its lengths are checked;
// checkUrn makes the parameter checks once every value is read.
struct UrnArguments {
  int m1, m2, n;
  double odds;
};
UrnArguments readUrn(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds);
inline void checkUrn(const UrnArguments &u) { checkUnivariateParameters(u.m1, u.m2, u.n, u.odds); }

// Answers P(X <= x) or P(X > x) for each x from a table of relative
// probabilities of xfirst..xlast whose entries times `scale` are
// probabilities. The table becomes tail sums that meet at xm, so that
// neither tail is ever the difference of two numbers close to 1.
void tailProbabilities(double *table, int xfirst, int xlast, int xm, double scale,
                       const int *xs, int k, bool lower, double *out);

// The smallest x of the window xfirst..xlast with P(X <= x) >= q for each
// p (q = p, or 1 - p for the upper tail), from a table whose entries sum to
// `total`; NA for a p that is not a probability. The table becomes its
// running sums.
void quantilesFromTable(double *table, int xfirst, int xlast, double total, const double *ps,
                        int k, bool lower, int *out);

// The one-entry cache of the exact moments of a univariate entry point:
// the last urn, odds and precision computed, reused for the same urn and
// odds when it was computed at least as precisely as now asked.
struct MomentsCache {
  int m1, m2, n;
  double odds, precision, mean, var;
  bool serves(const UrnArguments &u, double prec) const {
    return u.m1 == m1 && u.m2 == m2 && u.n == n && u.odds == odds && precision <= prec;
  }
};

// The mean (moment 1) or variance (2) of an engine: approximate for a
// precision of 0.1 or more, else exact through the entry point's cache. A
// precision that is not finite or is negative becomes 1E-7 (no upper clamp:
// 2 takes the approximate path).
template <class Engine>
double univariateMoment(const UrnArguments &u, double precision, int moment,
                        MomentsCache &cache) {
  if (!R_finite(precision) || precision < 0.) precision = 1E-7;
  Engine engine(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  if (precision >= 0.1) return moment == 1 ? engine.mean() : engine.variance();
  if (!cache.serves(u, precision)) {
    double mean, var;
    engine.moments(&mean, &var);
    // A NaN kept here would be served to later calls that can give a number.
    if (ISNAN(mean) || ISNAN(var)) return moment == 1 ? mean : var;
    cache = {u.m1, u.m2, u.n, u.odds, precision, mean, var};
  }
  return moment == 1 ? cache.mean : cache.var;
}

// Readers for the test probes, which end the call on a malformed argument
// instead of reading past a vector or converting a non-number to int: one
// string; a double vector of at least `length` values; a whole number in
// the int range.
const char *probeName(SEXP r);
const double *probeReals(SEXP r, int length);
int probeInt(double v);

// The moment selector's first element: 1 (mean) or 2 (variance); anything
// else, an empty selector included, ends the call.
int readMomentSelector(SEXP rmoment);

// Fisher's univariate distribution
extern "C" {
SEXP dFNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP pFNCHypergeo(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP qFNCHypergeo(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower_tail);
SEXP momentsFNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment);
SEXP modeFNCHypergeo(SEXP m1, SEXP m2, SEXP n, SEXP odds);
}

// The multivariate checks, each step of their fixed order as one function.
// The multivariate entry points take 1 to MAXCOLORS colors; more ends the
// call with a message that tells how to rebuild for them.
void checkColorCount(int colors);

// n and precision of a multivariate entry point have length 1.
void checkMultiLengths(SEXP n, SEXP precision);

// True for the single odds 1, which stands for equal odds of every color.
bool oddsAreOnes(SEXP odds);

// The odds of `colors` colors: the vector itself, or `colors` ones (in R's
// transient memory) for the single odds 1; any other length ends the call.
const double *readColorOdds(SEXP odds, int colors);

// Totals of a multivariate urn; both stay within 2000000000.
struct ColorTotals {
  int items;    // all colors
  int nonzero;  // colors whose odds are not 0
};

// Color by color: a negative count, the running total beyond 2000000000
// and an odds that is negative or not finite end the call, naming the
// 1-based color. With odds null only the counts are checked and every color
// counts as having nonzero odds.
ColorTotals checkColors(const int *m, const double *odds, int colors);
void checkColorOdds(double odds, int color);  // the odds step alone

// n against the urn: negative, more than all items, more than the items of
// nonzero odds. The first test stands apart for callers that make it earlier.
void checkNegativeN(int n);
void checkItemsAvailable(int n, const ColorTotals &totals);
inline void checkItemsTaken(int n, const ColorTotals &totals) {
  checkNegativeN(n);
  checkItemsAvailable(n, totals);
}

// Multivariate distributions: probabilities of outcomes (columns of x),
// and the mean and variance of every color
extern "C" {
SEXP dMFNCHypergeo(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP momentsMFNCHypergeo(SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP dMWNCHypergeo(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP momentsMWNCHypergeo(SEXP m, SEXP n, SEXP odds, SEXP precision);
}

// Estimators of odds and urn contents from observed means. Their precision
// argument only decides the warning "Cannot obtain high precision".
void warnLowPrecision(double precision, double threshold);
extern "C" {
SEXP oddsFNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP oddsWNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP numFNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
SEXP numWNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
// The same over recycled arguments, for the R functions.
SEXP oddsFNCvec(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP oddsWNCvec(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision);
SEXP numFNCvec(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
SEXP numWNCvec(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision);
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

// The exported univariate R functions: every argument recycled, each element
// checked on its own (NaN or NA and one warning for those that fail), and a
// NULL precision for full accuracy on the log-scale engines.
extern "C" {
SEXP dFNCvec(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP log);
SEXP pFNCvec(SEXP q, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp);
SEXP qFNCvec(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp);
SEXP rFNCvec(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP momentsFNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment);
SEXP momentsMFNCwide(SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP dMFNCwide(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision, SEXP log);
SEXP dMWNClog(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP momentsMWNCrings(SEXP m, SEXP n, SEXP odds, SEXP precision, SEXP budget);
SEXP modeFNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds);
SEXP dWNCvec(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP log);
SEXP pWNCvec(SEXP q, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp);
SEXP qWNCvec(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp);
SEXP rWNCvec(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
SEXP momentsWNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment);
SEXP modeWNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision);
}

// Random variates of the multivariate distributions
extern "C" {
SEXP rMFNCHypergeo(SEXP nran, SEXP m, SEXP n, SEXP odds, SEXP precision);
SEXP rMWNCHypergeo(SEXP nran, SEXP m, SEXP n, SEXP odds, SEXP precision);
}

#endif
