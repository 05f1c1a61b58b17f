// R entry points of the multivariate distributions: the probability of one
// or more complete outcomes (one column of x each), and the mean and
// variance of every color. Fisher's and Wallenius' pairs run the same steps
// and differ only in the engine class.
#include "fishers.h"
#include "interface.h"
#include "wallenius.h"

namespace {

// The urn of a multivariate entry point after the checks of the family.
struct MultiUrn {
  int colors;
  const int *m;
  int n;
  const double *odds;
  double precision;
};

// Probabilities of the outcomes in the columns of x. The engine is built
// once, in transient memory (it holds MAXCOLORS arrays), and shared by all
// samples, so an enumeration behind it runs at most once per call.
template <class Engine>
SEXP multiProbabilities(SEXP rx, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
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
  const int *x = INTEGER(rx);
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  const double precision = validPrecision(REAL(rprecision)[0]);
  const double *odds = readColorOdds(rodds, colors);
  checkItemsTaken(n, checkColors(m, odds, colors));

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
  const int colors = LENGTH(rm);
  checkColorCount(colors);
  checkMultiLengths(rn, rprecision);
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  double precision = REAL(rprecision)[0];
  checkNegativeN(n);
  // Unlike the probabilities: an invalid precision asks for the fast
  // approximation, and values above 1 are kept.
  if (!R_finite(precision) || precision < 0.) precision = 1.;
  const double *odds = readColorOdds(rodds, colors);
  checkItemsAvailable(n, checkColors(m, odds, colors));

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

// Wallenius' multivariate distribution

extern "C" SEXP dMWNCHypergeo(SEXP x, SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiProbabilities<CMultiWalleniusNCHypergeometric>(x, m, n, odds, precision);
}

extern "C" SEXP momentsMWNCHypergeo(SEXP m, SEXP n, SEXP odds, SEXP precision) {
  return multiMoments<CMultiWalleniusNCHypergeometricMoments>(m, n, odds, precision);
}
