// R entry points of the multivariate distributions: the probability of one
// or more complete outcomes (one column of x each), and the mean and
// variance of every color. Fisher's and Wallenius' pairs run the same steps
// and differ only in the engine class.
#include "fishers.h"
#include "interface.h"
#include "wallenius.h"

#include <algorithm>
#include <cmath>

namespace {

// The urn of a multivariate entry point after the checks of the family.
struct MultiUrn {
  int colors;
  const int *m;
  int n;
  const double *odds;
  double precision;
};

// The outcomes in the columns of x and their urn, after the checks of the
// family in their order.
struct MultiOutcomes : MultiUrn {
  int samples;
  const int *x;
};

MultiOutcomes checkOutcomes(SEXP rx, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const int colors = LENGTH(rm);
  checkColorCount(colors);
  checkMultiLengths(rn, rprecision);
  int samples = 1;
  if (Rf_isMatrix(rx)) {
    if (Rf_nrows(rx) != colors)
      Rf_error("matrix x must have one row for each color and one column for each sample");
    samples = Rf_ncols(rx);
  } else if (LENGTH(rx) != colors) {
    Rf_error("Length of vectors x, m, and odds must be the same");
  }
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  const double precision = validPrecision(REAL(rprecision)[0]);
  const double *odds = readColorOdds(rodds, colors);
  checkItemsTaken(n, checkColors(m, odds, colors));
  return {{colors, m, n, odds, precision}, samples, INTEGER(rx)};
}

// The urn of the moments after the same checks. Unlike the probabilities:
// an invalid precision asks for the fast approximation, and values above 1
// are kept.
MultiUrn checkMomentsUrn(SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const int colors = LENGTH(rm);
  checkColorCount(colors);
  checkMultiLengths(rn, rprecision);
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  double precision = REAL(rprecision)[0];
  checkNegativeN(n);
  if (!R_finite(precision) || precision < 0.) precision = 1.;
  const double *odds = readColorOdds(rodds, colors);
  checkItemsAvailable(n, checkColors(m, odds, colors));
  return {colors, m, n, odds, precision};
}

// Probabilities of the outcomes in the columns of x. The engine is built
// once, in transient memory (it holds MAXCOLORS arrays), and shared by all
// samples, so an enumeration behind it runs at most once per call.
template <class Engine>
SEXP multiProbabilities(SEXP rx, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const MultiOutcomes o = checkOutcomes(rx, rm, rn, rodds, rprecision);
  const int colors = o.colors, samples = o.samples, n = o.n;
  const int *x = o.x, *m = o.m;
  const double *odds = o.odds, precision = o.precision;

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, samples));
  Engine *engine = transientObject<Engine>(n, m, odds, colors, precision);
  for (int s = 0; s < samples; s++) {
    const int *xs = x + (R_xlen_t)s * colors;
    // In 64 bits: a column of large or NA counts may add up beyond int.
    long long sum = 0;
    for (int i = 0; i < colors; i++) sum += xs[i];
    if (sum != n) {
      if (samples == 1) Rf_error("sum(x) = %lld must be equal to n = %i", sum, n);
      Rf_error("sum(x[,%i]) = %lld must be equal to n = %i", s + 1, sum, n);
    }
    REAL(result)[s] = engine->probability(xs);
  }
  Rf_unprotect(1);
  return result;
}

// Mean (column 1) and variance (column 2) of every color: approximate for
// a precision of 0.1 or more, exact by enumeration below it.
template <class Engine>
SEXP multiMoments(SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const MultiUrn u = checkMomentsUrn(rm, rn, rodds, rprecision);
  const int colors = u.colors, n = u.n;
  const int *m = u.m;
  const double *odds = u.odds, precision = u.precision;

  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, colors, 2));
  double *mean = REAL(result), *var = REAL(result) + colors;
  Engine *engine = transientObject<Engine>(n, m, odds, colors, precision);
  if (precision >= 0.1) engine->variance(var, mean);
  else engine->moments(mean, var, nullptr);
  Rf_unprotect(1);
  return result;
}

}  // namespace

extern "C" SEXP dMFNCHypergeo(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiProbabilities<CMultiFishersNCHypergeometric>(x, m, n, odds, precision);
}

extern "C" SEXP momentsMFNCHypergeo(SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiMoments<CMultiFishersNCHypergeometric>(m, n, odds, precision);
}

// The exact moments of a wide urn, where the enumeration would sum the
// product of the counts' spreads; NULL where the urn is not wide or the
// approximation is asked for, for the entry point above. The same checks
// first, so that their messages are the same.
extern "C" SEXP momentsMFNCwide(SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const MultiUrn u = checkMomentsUrn(rm, rn, rodds, rprecision);
  if (!(u.precision < 0.1)) return R_NilValue;
  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, u.colors, 2));
  bool done = wideFishersMoments(u.m, u.odds, u.colors, u.n, REAL(result), REAL(result) + u.colors);
  Rf_unprotect(1);
  return done ? result : R_NilValue;
}

// The probabilities of the outcomes in the columns of x from the normalising
// sum above, or their logs, to full accuracy where the enumeration's
// factorials keep 1e-6 at 1e8 items and its logs stop at the double range;
// NULL where the urn does not serve, for the entry point.
extern "C" SEXP dMFNCwide(SEXP rx, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision, SEXP rlog) {
  const MultiOutcomes o = checkOutcomes(rx, rm, rn, rodds, rprecision);
  const int colors = o.colors, samples = o.samples, n = o.n;
  const int *x = o.x, *m = o.m;
  const double *odds = o.odds;
  for (int s = 0; s < samples; s++) {
    const int *xs = x + (R_xlen_t)s * colors;
    long long sum = 0;
    for (int i = 0; i < colors; i++) sum += xs[i];
    if (sum != n) return R_NilValue;  // the entry point's message
  }
  double *p = (double *)R_alloc(4 * (size_t)colors, sizeof(double)), *q = p + colors;
  double *dp = q + colors, *dq = dp + colors;
  double lnP = wideFishersLnP(m, odds, colors, n, p, q, dp, dq);
  if (std::isnan(lnP)) return R_NilValue;
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, samples));
  for (int s = 0; s < samples; s++) {
    const int *xs = x + (R_xlen_t)s * colors;
    double l = -lnP;
    for (int i = 0; i < colors && l > R_NegInf; i++) {
      if (xs[i] < 0 || xs[i] > m[i]) l = R_NegInf;
      else if (p[i] == 0.) l = xs[i] == 0 ? l : R_NegInf;
      // Loader's form is the binomial at p / (p + q): from there to the
      // exact chances, ln of their ratios.
      else l += LnBinomialTerm(xs[i], m[i])(p[i], q[i]) + xs[i] * (dp[i] / p[i] - dp[i] - dq[i]) +
                ((double)m[i] - xs[i]) * (dq[i] / q[i] - dp[i] - dq[i]);
    }
    REAL(result)[s] = LOGICAL(rlog)[0] ? l : std::exp(l);
  }
  Rf_unprotect(1);
  return result;
}

// Wallenius' multivariate distribution

// The logs of the probabilities of the outcomes in the columns of x by the
// integral on the log scale, for those whose probability the entry point
// gives as 0 or subnormal: NaN where the integral does not serve.
extern "C" SEXP dMWNClog(SEXP rx, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  const MultiOutcomes o = checkOutcomes(rx, rm, rn, rodds, rprecision);
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, o.samples));
  for (int s = 0; s < o.samples; s++)
    REAL(result)[s] = multiWalleniusLnP(o.x + (R_xlen_t)s * o.colors, o.m, o.odds, o.colors);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP dMWNCHypergeo(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiProbabilities<CMultiWalleniusNCHypergeometric>(x, m, n, odds, precision);
}

extern "C" SEXP momentsMWNCHypergeo(SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiMoments<CMultiWalleniusNCHypergeometricMoments>(m, n, odds, precision);
}

// The exact moments from the ring times' integrals, where the enumeration
// sums over every outcome that matters: NULL where they do not serve or the
// approximation is asked for, for the entry point above. The same checks
// first, so that their messages are the same. `budget` (multiply-adds)
// NULL for the enumeration's expected cost.
extern "C" SEXP momentsMWNCrings(SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision, SEXP rbudget) {
  const MultiUrn u = checkMomentsUrn(rm, rn, rodds, rprecision);
  if (!(u.precision < 0.1)) return R_NilValue;
  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, u.colors, 2));
  double *mean = REAL(result), *var = mean + u.colors;
  double budget = Rf_isNull(rbudget) ? R_NaN : Rf_asReal(rbudget);
  if (std::isnan(budget)) {
    // The enumeration's cost from the approximate spreads: some 10 standard
    // deviations of every count but the widest, which the others fix, at
    // about 2.5 us an outcome; the integrals' multiply-adds take 0.5 ns.
    auto *approx = transientObject<CMultiWalleniusNCHypergeometricMoments>(u.n, u.m, u.odds,
                                                                            u.colors, u.precision);
    approx->variance(var, mean);
    std::sort(var, var + u.colors);
    double outcomes = 1.;
    for (int i = 0; i + 1 < u.colors; i++) outcomes *= 10.6 * std::sqrt(std::max(var[i], 0.)) + 1.;
    budget = outcomes * 5000.;
  }
  bool done = ringWalleniusMoments(u.m, u.odds, u.colors, u.n, budget, mean, var);
  Rf_unprotect(1);
  return done ? result : R_NilValue;
}
