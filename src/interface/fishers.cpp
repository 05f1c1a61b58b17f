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
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  int k = LENGTH(rx);
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CFishersNCHypergeometric fnc(n, m1, m1 + m2, odds, precision);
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
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  bool lower = LOGICAL(rlower)[0] != 0;
  int k = LENGTH(rx);
  checkUnivariateParameters(m1, m2, n, odds);
  precision = validPrecision(precision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  CFishersNCHypergeometric fnc(n, m1, m1 + m2, odds, precision);
  double cutoff = tableCutoff(precision);
  Table t = makeTable(fnc, tableLength(fnc, cutoff), cutoff);
  double f = 1. / t.sum;
  double xmd = std::trunc(fnc.mean() + 0.5);
  if (!(xmd >= t.xfirst && xmd <= t.xlast)) {
    Rf_error("Inconsistency. mean = %i, lower limit = %i, upper limit = %i",
             std::fabs(xmd) < 2147483647. ? (int)xmd : NA_INTEGER, t.xfirst, t.xlast);
  }
  int xm = (int)xmd;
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
      double below = x < t.xfirst ? 0. : c[x - t.xfirst] * f;  // P(X <= x)
      p = lower ? below : (x < t.xfirst ? 1. : 1. - below);
    } else {
      double above = x >= t.xlast ? 0. : c[x + 1 - t.xfirst] * f;  // P(X > x)
      p = lower ? (x >= t.xlast ? 1. : 1. - above) : above;
    }
    out[i] = p;
  }
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP qFNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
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
  CFishersNCHypergeometric fnc(n, m1, m1 + m2, odds, precision);
  double cutoff = tableCutoff(precision);
  Table t = makeTable(fnc, tableLength(fnc, cutoff), cutoff);
  int count = t.xlast - t.xfirst + 1;
  for (int i = 1; i < count; i++) t.values[i] += t.values[i - 1];
  for (int j = 0; j < k; j++) {
    double p = ps[j];
    if (!R_finite(p) || p < 0. || p > 1.) {
      out[j] = NA_INTEGER;
      continue;
    }
    double q = lower ? p : 1. - p;
    if (q >= 1.) {
      // The running sums reach t.sum in floating point before the window
      // ends when its last terms are below its rounding.
      out[j] = t.xlast;
      continue;
    }
    double target = q * t.sum;
    // First index whose running sum reaches the target; the running sums
    // may end a rounding error below t.sum, hence the clamp to xlast.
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

extern "C" SEXP momentsFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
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
  CFishersNCHypergeometric fnc(n, m1, m1 + m2, odds, precision);
  if (precision >= 0.1) {
    REAL(result)[0] = moment == 1 ? fnc.mean() : fnc.variance();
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
    fnc.moments(&mean, &var);
    cache = {m1, m2, n, odds, precision, mean, var};
  }
  REAL(result)[0] = moment == 1 ? cache.mean : cache.var;
  Rf_unprotect(1);
  return result;
}

extern "C" SEXP modeFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds) {
  checkScalarLengths({rm1, rm2, rn, rodds});
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0];
  checkUnivariateParameters(m1, m2, n, odds);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
  CFishersNCHypergeometric fnc(n, m1, m1 + m2, odds, 1E-8);
  INTEGER(result)[0] = fnc.mode();
  Rf_unprotect(1);
  return result;
}
