// Random vectors of the multivariate Fisher's and Wallenius' distributions,
// one column per vector. Every check comes before R's random state is read,
// so a refused call leaves .Random.seed as it found it.
#include "interface.h"
#include "random.h"

namespace {

typedef void (StochasticLib3::*MultiSampler)(int *, const int *, const double *, int, int);

SEXP multiRandom(MultiSampler sampler, SEXP rnran, SEXP rm, SEXP rn, SEXP rodds,
                 SEXP rprecision) {
  const int colors = LENGTH(rm);
  checkColorCount(colors);
  checkMultiLengths(rn, rprecision);
  // As rhyper's nn: a longer vector gives the count by its length. An empty
  // one gives no count and is refused below.
  const int nranLength = LENGTH(rnran);
  const int nran = nranLength > 1 ? nranLength : nranLength == 1 ? INTEGER(rnran)[0] : 0;
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  double precision = REAL(rprecision)[0];
  checkNegativeN(n);
  if (nran <= 0) Rf_error("Parameter nran must be positive");
  precision = validPrecision(precision);
  const double *odds = readColorOdds(rodds, colors);
  checkItemsAvailable(n, checkColors(m, odds, colors));
  // The samplers split the items by ratios of the odds of colors with items;
  // a ratio beyond the doubles has no variate to give.
  double wmax = 0., wmin = R_PosInf;
  for (int i = 0; i < colors; i++) {
    if (m[i] == 0 || odds[i] == 0.) continue;
    if (odds[i] > wmax) wmax = odds[i];
    if (odds[i] < wmin) wmin = odds[i];
  }
  if (n > 0 && wmax > 0. && !R_FINITE(wmax / wmin))
    Rf_error("Odds too far apart: the largest over the smallest nonzero odds exceeds the largest double");

  SEXP result = Rf_protect(nran == 1 ? Rf_allocVector(INTSXP, colors)
                                     : Rf_allocMatrix(INTSXP, colors, nran));
  int *out = INTEGER(result);
  StochasticLib3 sto(0);
  sto.SetAccuracy(precision);
  GetRNGstate();
  for (int j = 0; j < nran; j++) {
    // An interrupted call leaves the seed unchanged, as a refused one does.
    if (j % 64 == 63) R_CheckUserInterrupt();
    (sto.*sampler)(out + (R_xlen_t)j * colors, m, odds, n, colors);
  }
  PutRNGstate();
  Rf_unprotect(1);
  return result;
}

}  // namespace

extern "C" SEXP rMFNCHypergeo(SEXP rnran, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  return multiRandom(&StochasticLib3::MultiFishersNCHyp, rnran, rm, rn, rodds, rprecision);
}

extern "C" SEXP rMWNCHypergeo(SEXP rnran, SEXP rm, SEXP rn, SEXP rodds, SEXP rprecision) {
  return multiRandom(&StochasticLib3::MultiWalleniusNCHyp, rnran, rm, rn, rodds, rprecision);
}
