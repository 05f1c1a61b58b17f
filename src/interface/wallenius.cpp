// R entry points of Wallenius' univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation. The engine's tables hold
// probabilities, so unlike Fisher's they need no normalising sum.
#include "interface.h"
#include "wallenius.h"

#include <cmath>

extern "C" SEXP dWNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int *xs = INTEGER(rx);
  int k = LENGTH(rx);
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CWalleniusNCHypergeometric wnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  int useTable = 0;
  // The engine says whether one recursion for the whole table is cheaper
  // than separate probabilities, whatever the number of x.
  if (k > 1) wnc.MakeTable(nullptr, 0, &useTable, nullptr, 0.);
  if (useTable) {
    ProbabilityTable t = wnc.coveringTable(tableCutoff(precision));
    for (int i = 0; i < k; i++) {
      int x = xs[i];
      if (x >= t.xfirst && x <= t.xlast) out[i] = t.values[x - t.xfirst];
      else out[i] = wnc.probability(x);  // 0 outside the support
    }
  } else {
    for (int i = 0; i < k; i++) out[i] = wnc.probability(xs[i]);
  }
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP pWNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision, rlower});
  int *xs = INTEGER(rx);
  int k = LENGTH(rx);
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  bool lower = LOGICAL(rlower)[0] != 0;
  checkUrn(u);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CWalleniusNCHypergeometric wnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  ProbabilityTable t = wnc.coveringTable(tableCutoff(precision));
  // Compared in double: a mean that is NaN or beyond int must not be cast.
  double xmd = std::trunc(wnc.mean() + 0.5);
  if (!(xmd >= t.xfirst && xmd <= t.xlast)) {
    Rf_error("Inconsistency. mean = %i, lower limit = %i, upper limit = %i",
             std::fabs(xmd) < 2147483647. ? (int)xmd : NA_INTEGER, t.xfirst, t.xlast);
  }
  tailProbabilities(t.values, t.xfirst, t.xlast, (int)xmd, 1., xs, k, lower, out);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP qWNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision, rlower});
  double *ps = REAL(rp);
  int k = LENGTH(rp);
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  bool lower = LOGICAL(rlower)[0] != 0;
  checkUrn(u);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, k));
  int *out = INTEGER(result);
  CWalleniusNCHypergeometric wnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  ProbabilityTable t = wnc.coveringTable(tableCutoff(precision));
  quantilesFromTable(t.values, t.xfirst, t.xlast, 1., ps, k, lower, out);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP momentsWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                                   SEXP rmoment) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  int moment = readMomentSelector(rmoment);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, 1));
  // Its own cache, apart from the Fisher's one: keyed by the urn, odds and
  // precision of the last exact computation.
  static MomentsCache cache = {0, 0, 0, 0., 0., 0., 0.};
  REAL(result)[0] = univariateMoment<CWalleniusNCHypergeometric>(u, precision, moment, cache);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP modeWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
  CWalleniusNCHypergeometric wnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  INTEGER(result)[0] = wnc.mode();
  Rf_unprotect(1);
  return result;
}
