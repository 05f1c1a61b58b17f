// R entry points of Fisher's univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation.
#include "fishers.h"
#include "interface.h"

#include <cmath>

namespace {

// Probability table of the two-call protocol, from transient memory.
struct Table {
  double *values;
  int xfirst, xlast;
  double sum;
};

// The size query; it returns 0 when the approximate variance collapses for
// extreme odds, and one entry at the mode is where such a table starts.
int tableLength(CFishersNCHypergeometric &fnc, double cutoff) {
  int len = (int)fnc.MakeTable(nullptr, 0, nullptr, nullptr, cutoff);
  return len < 1 ? 1 : len;
}

// Whether the table leaves out a tail that matters at the object's accuracy.
// The size query spans NumSD standard deviations, which holds the mass it
// should for near-normal shapes but not for skewed ones of small variance
// near an end of the support. A window cut by the buffer rather than by the
// cut-off bounds its tail geometrically, as f(x)/f(x - 1) falls with x.
bool missesTail(const Table &t, const CFishersNCHypergeometric &fnc, double cutoff) {
  if (fnc.odds == 0.) return false;  // all of it sits at x = 0
  int count = t.xlast - t.xfirst + 1;
  double tolerated = std::fmax(fnc.accuracy, 1E-16) * t.sum;
  auto beyond = [&](double edge, double inner) {
    if (edge < cutoff) return false;  // the fill stopped at the cut-off
    if (count < 2) return true;
    double ratio = edge / inner;
    return ratio >= 1. || edge * ratio / (1. - ratio) > tolerated;
  };
  if (t.xfirst > fnc.xMin && beyond(t.values[0], t.values[1 % count])) return true;
  if (t.xlast < fnc.xMax && beyond(t.values[count - 1], t.values[count > 1 ? count - 2 : 0]))
    return true;
  return false;
}

// A table of at least len entries, doubled until no tail that matters is cut.
Table makeTable(CFishersNCHypergeometric &fnc, int len, double cutoff) {
  int support = fnc.xMax - fnc.xMin + 1;
  for (;;) {
    Table t;
    t.values = (double *)R_alloc(len, sizeof(double));
    t.sum = fnc.MakeTable(t.values, len, &t.xfirst, &t.xlast, cutoff);
    if (len >= support || !missesTail(t, fnc, cutoff)) return t;
    len = len > support / 2 ? support : 2 * len;
  }
}

}  // namespace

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
  bool direct = k <= 1;
  int len = 0;
  if (!direct) {
    double cutoff = tableCutoff(precision);
    len = tableLength(fnc, cutoff);
    // For few x one normalising sum and one term each beat a whole table.
    direct = k <= len / 32;
  }
  if (direct) {
    for (int i = 0; i < k; i++) out[i] = fnc.probability(xs[i]);
  } else {
    Table t = makeTable(fnc, len, tableCutoff(precision));
    double f = 1. / t.sum;
    for (int i = 0; i < k; i++) {
      int x = xs[i];
      if (x >= t.xfirst && x <= t.xlast) out[i] = t.values[x - t.xfirst] * f;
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
  Table t = makeTable(fnc, tableLength(fnc, cutoff), cutoff);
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
  Table t = makeTable(fnc, tableLength(fnc, cutoff), cutoff);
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
