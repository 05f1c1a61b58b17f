// Steps that the Fisher's and Wallenius' univariate entry points share:
// reading the urn, answering tails and quantiles from a table, and the
// moment selector.
#include "interface.h"

#include <algorithm>

UrnArguments readUrn(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds) {
  return {INTEGER(rm1)[0], INTEGER(rm2)[0], INTEGER(rn)[0], REAL(rodds)[0]};
}

void tailProbabilities(double *c, int xfirst, int xlast, int xm, double scale, const int *xs,
                       int k, bool lower, double *out) {
  int im = xm - xfirst, ilast = xlast - xfirst;  // c[x - xfirst] belongs to x
  for (int i = 1; i <= im; i++) c[i] += c[i - 1];
  for (int i = ilast - 1; i > im; i--) c[i] += c[i + 1];
  // P(X > xm) from its own sum bounds every P(X <= x) at or below xm, so
  // that rounding cannot make the two sides of xm overlap, and no value
  // leaves [0, 1].
  double aboveMean = im < ilast ? std::min(1., c[im + 1] * scale) : 0.;
  for (int i = 0; i < k; i++) {
    int x = xs[i];
    double p;
    if (x < xfirst) {
      p = lower ? 0. : 1.;
    } else if (x >= xlast) {
      p = lower ? 1. : 0.;
    } else if (x <= xm) {
      double below = std::min(1. - aboveMean, c[x - xfirst] * scale);  // P(X <= x)
      p = lower ? below : std::max(aboveMean, 1. - below);
    } else {
      double above = std::min(aboveMean, c[x + 1 - xfirst] * scale);  // P(X > x)
      p = lower ? 1. - above : above;
    }
    out[i] = p;
  }
}

void quantilesFromTable(double *c, int xfirst, int xlast, double total, const double *ps, int k,
                        bool lower, int *out) {
  int count = xlast - xfirst + 1;
  for (int i = 1; i < count; i++) c[i] += c[i - 1];
  for (int j = 0; j < k; j++) {
    double p = ps[j];
    if (!R_finite(p) || p < 0. || p > 1.) {
      out[j] = NA_INTEGER;
      continue;
    }
    double q = lower ? p : 1. - p;
    if (q >= 1.) {
      // The running sums reach the total in floating point before the
      // window ends when its last terms are below its rounding.
      out[j] = xlast;
      continue;
    }
    double target = q * total;
    // First index whose running sum reaches the target; the sums may end a
    // rounding error below the total, hence the clamp to xlast.
    int lo = 0, hi = count;
    while (lo < hi) {
      int mid = lo + (hi - lo) / 2;
      if (c[mid] < target) lo = mid + 1;
      else hi = mid;
    }
    out[j] = lo < count ? xfirst + lo : xlast;
  }
}

int readMomentSelector(SEXP rmoment) {
  int moment = LENGTH(rmoment) > 0 ? INTEGER(rmoment)[0] : 0;
  if (moment != 1 && moment != 2) Rf_error("Only moments 1 and 2 supported");
  return moment;
}
