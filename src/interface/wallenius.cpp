// R entry points of Wallenius' univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation. The engine's tables hold
// probabilities, so unlike Fisher's they need no normalising sum.
#include "interface.h"
#include "wallenius.h"

#include <cmath>

namespace {

// Probability table of the two-call protocol, from transient memory.
struct Table {
  double *values;
  int xfirst, xlast;
};

// A table that reaches the cut-off on both sides of the mean, or covers the
// whole support. The length from the size query spans NumSD(precision)
// approximate standard deviations, but the fill runs down from the mean to
// the cut-off first and may use up most of that length, cutting the upper
// tail off well above the precision, or even before the rounded mean.
// The size query also gives 0 when the approximate variance collapses to 0
// (extreme odds, over 200 values in the support) while the mass may still
// spread over a few values. So a fill that reports a cut run is repeated
// with twice the length.
Table makeTable(CWalleniusNCHypergeometric &wnc, double cutoff) {
  Table t;
  int support = wnc.xMax - wnc.xMin + 1;
  int len = wnc.MakeTable(nullptr, 0, nullptr, nullptr, cutoff);
  if (len < 1) len = support < 16 ? support : 16;
  for (;;) {
    t.values = (double *)R_alloc(len, sizeof(double));
    if (wnc.MakeTable(t.values, len, &t.xfirst, &t.xlast, cutoff) || len >= support) return t;
    len = len > support / 2 ? support : 2 * len;
  }
}

}  // namespace

extern "C" SEXP dWNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int *xs = INTEGER(rx);
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  int k = LENGTH(rx);
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CWalleniusNCHypergeometric wnc(n, m1, m1 + m2, odds, precision);
  int useTable = 0, len = 0;
  // The engine says whether one recursion for the whole table is cheaper
  // than separate probabilities, whatever the number of x.
  if (k > 1) len = wnc.MakeTable(nullptr, 0, &useTable, nullptr, 0.);
  if (useTable) {
    Table t;
    t.values = (double *)R_alloc(len, sizeof(double));
    wnc.MakeTable(t.values, len, &t.xfirst, &t.xlast, tableCutoff(precision));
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
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  bool lower = LOGICAL(rlower)[0] != 0;
  int k = LENGTH(rx);
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CWalleniusNCHypergeometric wnc(n, m1, m1 + m2, odds, precision);
  Table t = makeTable(wnc, tableCutoff(precision));
  int xm = (int)(wnc.mean() + 0.5);
  if (xm < t.xfirst || xm > t.xlast)
    Rf_error("Inconsistency. mean = %i, lower limit = %i, upper limit = %i", xm, t.xfirst, t.xlast);
  // Tail sums that meet at the mean, so that neither tail is ever the
  // difference of two numbers close to 1.
  double *c = t.values;  // c[x - xfirst] belongs to x
  int im = xm - t.xfirst, ilast = t.xlast - t.xfirst;
  for (int i = 1; i <= im; i++) c[i] += c[i - 1];
  for (int i = ilast - 1; i > im; i--) c[i] += c[i + 1];
  for (int i = 0; i < k; i++) {
    int x = xs[i];
    double p;
    if (x <= xm) {
      double below = x < t.xfirst ? 0. : c[x - t.xfirst];  // P(X <= x)
      p = lower ? below : (x < t.xfirst ? 1. : 1. - below);
    } else {
      double above = x >= t.xlast ? 0. : c[x + 1 - t.xfirst];  // P(X > x)
      p = lower ? (x >= t.xlast ? 1. : 1. - above) : above;
    }
    out[i] = p;
  }
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP qWNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision, rlower});
  double *ps = REAL(rp);
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  bool lower = LOGICAL(rlower)[0] != 0;
  int k = LENGTH(rp);
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, k));
  int *out = INTEGER(result);
  CWalleniusNCHypergeometric wnc(n, m1, m1 + m2, odds, precision);
  Table t = makeTable(wnc, tableCutoff(precision));
  int count = t.xlast - t.xfirst + 1;
  for (int i = 1; i < count; i++) t.values[i] += t.values[i - 1];
  for (int j = 0; j < k; j++) {
    double p = ps[j];
    if (!R_finite(p) || p < 0. || p > 1.) {
      out[j] = NA_INTEGER;
      continue;
    }
    double target = lower ? p : 1. - p;
    // First index whose running sum reaches the target; the sums may end a
    // rounding error below 1, hence the clamp to xlast.
    int lo = 0, hi = count;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (t.values[mid] < target) lo = mid + 1;
      else hi = mid;
    }
    out[j] = lo < count ? t.xfirst + lo : t.xlast;
  }
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP momentsWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                                   SEXP rmoment) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  // Only the selector's first element counts; an empty one selects neither
  // moment and is refused below like any other.
  int moment = LENGTH(rmoment) > 0 ? INTEGER(rmoment)[0] : 0;
  checkUnivariateParameters(m1, m2, n, odds);
  if (moment != 1 && moment != 2) Rf_error("Only moments 1 and 2 supported");

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, 1));
  if (!R_finite(precision) || precision < 0.) precision = 1E-7;
  CWalleniusNCHypergeometric wnc(n, m1, m1 + m2, odds, precision);
  if (precision >= 0.1) {
    REAL(result)[0] = moment == 1 ? wnc.mean() : wnc.variance();
    Rf_unprotect(1);
    return result;
  }
  // The last exact result, keyed by the urn and odds; reused when it was
  // computed at least as precisely as now asked. R asks for the mean and
  // then the variance of the same distribution.
  static struct {
    int m1, m2, n;
    double odds, precision, mean, var;
  } cache = {0, 0, 0, 0., 0., 0., 0.};
  if (!(m1 == cache.m1 && m2 == cache.m2 && n == cache.n && odds == cache.odds &&
        cache.precision <= precision)) {
    double mean, var;
    wnc.moments(&mean, &var);
    cache = {m1, m2, n, odds, precision, mean, var};
  }
  REAL(result)[0] = moment == 1 ? cache.mean : cache.var;
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP modeWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
  CWalleniusNCHypergeometric wnc(n, m1, m1 + m2, odds, precision);
  INTEGER(result)[0] = wnc.mode();
  Rf_unprotect(1);
  return result;
}
