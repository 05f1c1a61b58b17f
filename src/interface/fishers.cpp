// R entry points of Fisher's univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation.
#include "fishers.h"
#include "interface.h"

#include <algorithm>
#include <cmath>

extern "C" SEXP dFNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int *xs = INTEGER(rx);
  int k = LENGTH(rx);
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CFishersNCHypergeometric fnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  double cutoff = tableCutoff(precision);
  // For few x one normalising sum and one term each beat a whole table.
  bool direct = k <= 1 || k <= (int)fnc.MakeTable(nullptr, 0, nullptr, nullptr, cutoff) / 32;
  if (direct) {
    for (int i = 0; i < k; i++) out[i] = fnc.probability(xs[i]);
  } else {
    ProbabilityTable t = fnc.coveringTable(cutoff);
    double f = 1. / t.sum;
    for (int i = 0; i < k; i++) {
      int x = xs[i];
      // A value that is the whole sum must not round above 1.
      if (x >= t.xfirst && x <= t.xlast) out[i] = std::min(1., t.values[x - t.xfirst] * f);
      else out[i] = fnc.probability(x);  // 0 outside the support
    }
  }
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP pFNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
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
  CFishersNCHypergeometric fnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  double cutoff = tableCutoff(precision);
  ProbabilityTable t = fnc.coveringTable(cutoff);
  double xmd = std::trunc(fnc.mean() + 0.5);
  if (!(xmd >= t.xfirst && xmd <= t.xlast)) {
    Rf_error("Inconsistency. mean = %i, lower limit = %i, upper limit = %i",
             std::fabs(xmd) < 2147483647. ? (int)xmd : NA_INTEGER, t.xfirst, t.xlast);
  }
  tailProbabilities(t.values, t.xfirst, t.xlast, (int)xmd, 1. / t.sum, xs, k, lower, out);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP qFNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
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
  CFishersNCHypergeometric fnc(u.n, u.m1, u.m1 + u.m2, u.odds, precision);
  double cutoff = tableCutoff(precision);
  ProbabilityTable t = fnc.coveringTable(cutoff);
  quantilesFromTable(t.values, t.xfirst, t.xlast, t.sum, ps, k, lower, out);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP momentsFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                                   SEXP rmoment) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  int moment = readMomentSelector(rmoment);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, 1));
  // Keyed by the urn, odds and precision of the last exact computation; R
  // asks for the mean and then the variance of the same distribution.
  static MomentsCache cache = {0, 0, 0, 0., 0., 0., 0.};
  REAL(result)[0] = univariateMoment<CFishersNCHypergeometric>(u, precision, moment, cache);
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP modeFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds) {
  checkScalarLengths({rm1, rm2, rn, rodds});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  checkUrn(u);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
  CFishersNCHypergeometric fnc(u.n, u.m1, u.m1 + u.m2, u.odds, 1E-8);
  INTEGER(result)[0] = fnc.mode();
  Rf_unprotect(1);
  return result;
}
