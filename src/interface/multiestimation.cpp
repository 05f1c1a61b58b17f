// Estimators for the multivariate distributions: the inverse of the
// approximate means, one sample (column of mu) at a time. The odds relative
// to a reference color have closed forms; the urn contents come from Newton's
// method on the one parameter that makes them add up to N.
#include "interface.h"

#include <cmath>

namespace {

// The shrink step for t does not count as a Newton step. Dividing any finite
// t by 8 takes it to zero in fewer than 720 steps, and at zero (or at an
// infinite t) no shrink can help, so a longer run can only be endless.
const int MaxShrinks = 720;

SEXP oddsFromMultiMeans(SEXP rmu, SEXP rm, SEXP rn, SEXP rprecision, bool wallenius) {
  const int c = LENGTH(rm);
  checkColorCount(c);
  const bool isMatrix = Rf_isMatrix(rmu);
  int samples = 1;
  if (isMatrix) {
    if (Rf_nrows(rmu) != c)
      Rf_error("matrix mu must have one row for each color and one column for each sample");
    samples = Rf_ncols(rmu);
  } else if (LENGTH(rmu) != c) {
    Rf_error("Length of vectors mu and m must be the same");
  }
  // Only the first elements are used, but there has to be one.
  if (LENGTH(rn) < 1) Rf_error("Parameter n has wrong length");
  if (LENGTH(rprecision) < 1) Rf_error("Parameter precision has wrong length");
  const double *mu = REAL(rmu);
  const int *m = INTEGER(rm);
  const int n = INTEGER(rn)[0];
  const double precision = REAL(rprecision)[0];

  const long long total = checkColors(m, nullptr, c).items;
  double sumOfMeans = 0.;
  for (int i = 0; i < c && samples > 0; i++) sumOfMeans += mu[i];
  checkNegativeN(n);
  bool sumOff = false;
  if (n > 0) {
    if (samples > 0 && std::fabs(sumOfMeans - n) / n > 0.1) sumOff = true;
    checkItemsAvailable(n, {(int)total, (int)total});
  }
  warnLowPrecision(precision, wallenius ? 0.02 : 0.05);

  SEXP result = Rf_protect(samples == 1 ? Rf_allocVector(REALSXP, c)
                                        : Rf_allocMatrix(REALSXP, c, samples));
  // The possible range of color i's count: the others hold total - m[i].
  auto lowest = [&](int i) {
    const long long lo = (long long)m[i] + n - total;
    return (double)(lo > 0 ? lo : 0);
  };
  auto highest = [&](int i) { return (double)(m[i] < n ? m[i] : n); };
  bool allIndeterminate = false, indeterminate = false, infinite = false, zero = false,
       outside = false;
  for (int s = 0; s < samples; s++) {
    const double *x = mu + (R_xlen_t)s * c;
    double *odds = REAL(result) + (R_xlen_t)s * c;
    // The reference is the color whose mean lies deepest inside its range.
    int r = -1;
    double best = 0.;
    for (int i = 0; i < c; i++) {
      const double above = x[i] - lowest(i), below = highest(i) - x[i];
      const double room = below < above ? below : above;
      if (room > best) {
        best = room;
        r = i;
      }
    }
    if (r < 0) {
      for (int i = 0; i < c; i++) odds[i] = R_NaN;
      allIndeterminate = true;
      continue;
    }
    for (int l = 0; l < c; l++) {
      const double lo = lowest(l), hi = highest(l);
      if (l == r) {
        odds[l] = 1.;
      } else if (lo == hi) {
        odds[l] = R_NaN;
        indeterminate = true;
      } else if (x[l] == lo) {
        odds[l] = 0.;
        zero = true;
      } else if (x[l] == hi) {
        odds[l] = R_PosInf;
        infinite = true;
      } else if (x[l] < lo || x[l] > hi) {
        odds[l] = R_NaN;
        outside = true;
      } else if (wallenius) {
        // mu_i = m_i (1 - e^(odds_i t)) for a common t.
        odds[l] = std::log1p(-x[l] / m[l]) / std::log1p(-x[r] / m[r]);
      } else {
        // mu_i / (m_i - mu_i) = odds_i r for a common r.
        odds[l] = (m[r] - x[r]) * x[l] / (x[r] * (m[l] - x[l]));
      }
    }
  }

  if (allIndeterminate) {
    Rf_warning("All odds are indetermined");
  } else {
    if (outside) Rf_error("mu out of range");
    if (indeterminate) {
      Rf_warning("odds is indetermined");
    } else {
      if (infinite) Rf_warning("odds is infinite");
      if (zero) Rf_warning("odds is zero with no precision");
    }
  }
  if (sumOff) Rf_warning("Sum of means should be equal to n");
  Rf_unprotect(1);
  return result;
}

// Fisher's: m_i = v_i (1 + 1/(odds_i r)) with r > 0 such that sum m_i = N.
double fishersParameter(const double *v, const double *odds, bool ones, int c, int N) {
  double r = 1.;
  for (int step = 1;; step++) {
    if (step > 200) Rf_error("Convergence problem");
    double sum = 0., dg = 0.;
    for (int i = 0; i < c; i++) {
      // Through q = v/(w r): 1/(w r) can overflow, and w r r underflow,
      // where q is fine.
      const double q = v[i] / ((ones ? 1. : odds[i]) * r);
      sum += v[i] + q;
      dg -= q / r;
    }
    const double g = sum - N;
    double rnew = r - g / dg;
    if (rnew <= 0.) rnew = rnew >= -r ? r / 2. : r / 8.;
    if (std::fabs(rnew - r) <= 1E-8 * rnew) return rnew;
    r = rnew;
  }
}

// Wallenius': m_i = v_i / (1 - e^(odds_i t)) with t < 0 such that sum m_i = N.
double walleniusParameter(const double *v, const double *odds, bool ones, int c, int N) {
  double t = -1.;
  for (int step = 1;; step++) {
    if (step > 200) Rf_error("Convergence problem");
    double sum, dg;
    for (int shrinks = 0;; shrinks++) {
      sum = 0.;
      dg = 0.;
      bool inside = true;
      for (int i = 0; i < c && inside; i++) {
        const double w = ones ? 1. : odds[i];
        // expm1 keeps 1 - e accurate when odds_i t is small.
        const double e = std::exp(w * t), e1 = -std::expm1(w * t);
        if (e1 <= 0. || e <= 0.) {
          inside = false;
        } else {
          // As (v/e1)(w e/e1): e1 * e1 underflows for small odds_i t.
          const double term = v[i] / e1;
          sum += term;
          dg += term * (w * e / e1);
        }
      }
      if (inside) break;
      if (shrinks == MaxShrinks) Rf_error("Convergence problem");
      t /= 8.;
    }
    const double g = sum - N;
    double tnew = t - g / dg;
    if (tnew >= 0.) tnew = tnew <= -t ? t / 2. : t / 8.;
    if (std::fabs(tnew - t) <= 1E-8 * std::fabs(tnew)) return tnew;
    t = tnew;
  }
}

SEXP numbersFromMultiMeans(SEXP rmu, SEXP rn, SEXP rN, SEXP rodds, SEXP rprecision,
                           bool wallenius) {
  checkScalarLengths({rn, rN, rprecision});
  const bool isMatrix = Rf_isMatrix(rmu);
  const int c = isMatrix ? Rf_nrows(rmu) : LENGTH(rmu);
  const int samples = isMatrix ? Rf_ncols(rmu) : 1;
  checkColorCount(c);
  const double *mu = REAL(rmu);
  const int n = INTEGER(rn)[0], N = INTEGER(rN)[0];
  const double precision = REAL(rprecision)[0];
  // A single odds of exactly 1 stands for c equal odds.
  const bool ones = oddsAreOnes(rodds);
  if (!ones && LENGTH(rodds) != c)
    Rf_error(isMatrix ? "matrix mu must have one row for each color and one column for each sample"
                      : "Length of vectors mu and odds must be the same");
  const double *odds = REAL(rodds);
  auto weight = [&](int i) { return ones ? 1. : odds[i]; };
  if (N < 0 || n < 0) Rf_error("Negative parameter");
  if (N > 2000000000) Rf_error("Overflow");
  if (n > N) Rf_error("n > N: Taking more items than there are");
  warnLowPrecision(precision, wallenius ? 0.02 : 0.05);
  int positive = 0;
  for (int i = 0; i < c; i++) {
    checkColorOdds(weight(i), i);
    if (weight(i) > 0.) positive++;
  }

  SEXP result = Rf_protect(samples == 1 ? Rf_allocVector(REALSXP, c)
                                        : Rf_allocMatrix(REALSXP, c, samples));
  // With a color of zero odds, or a single color, the means do not tie the
  // numbers of items to N through the odds.
  const bool zeroCase = c > positive || c <= 1;
  bool conflict = false, indeterminate = false, sumOff = false;
  for (int s = 0; s < samples; s++) {
    const double *x = mu + (R_xlen_t)s * c;
    double *items = REAL(result) + (R_xlen_t)s * c;
    for (int i = 0; i < c; i++) items[i] = R_NaN;
    if (n == 0) {
      indeterminate = true;
      continue;
    }
    double sum = 0.;
    for (int i = 0; i < c; i++) sum += x[i];
    if (sum <= 0.) Rf_error("Mean is out of range");
    const bool off = std::fabs(sum - n) > 0.02 * n;
    const double scale = n / sum;
    // A count cannot be negative or exceed n; with n = N too, where the
    // scaled means are the answer.
    auto checkRange = [&]() {
      for (int i = 0; i < c; i++) {
        const double v = x[i] * scale;
        if (v < 0. || v > n) Rf_error("Mean is out of range");
      }
    };
    if (n == N) {
      checkRange();
      for (int i = 0; i < c; i++) {
        const double v = x[i] * scale;
        if (weight(i) == 0. && v != 0.) conflict = true;
        else items[i] = v;
      }
      continue;
    }
    if (zeroCase) {
      for (int i = 0; i < c; i++) {
        if (weight(i) != 0.) {
          if (positive == 1) items[i] = N;
        } else if (x[i] * scale == 0.) {
          indeterminate = true;
        } else {
          conflict = true;
        }
      }
      continue;
    }
    checkRange();
    // The scaled means wait in the result column until the numbers replace them.
    for (int i = 0; i < c; i++) items[i] = x[i] * scale;
    if (wallenius) {
      const double t = walleniusParameter(items, odds, ones, c, N);
      for (int i = 0; i < c; i++) items[i] /= -std::expm1(weight(i) * t);
    } else {
      const double r = fishersParameter(items, odds, ones, c, N);
      for (int i = 0; i < c; i++) {
        // v times (w r + 1) first: 1/(w r) can overflow where v/(w r) does not.
        const double wr = weight(i) * r;
        items[i] = items[i] * (wr + 1.) / wr;
      }
    }
    if (off) sumOff = true;
  }

  if (conflict) Rf_warning("Zero odds conflicts with nonzero mean");
  if (indeterminate) Rf_warning("Number of items is indetermined");
  if (sumOff) Rf_warning("Sum of means is not equal to n");
  Rf_unprotect(1);
  return result;
}

}  // namespace

extern "C" SEXP oddsMFNCHypergeo(SEXP mu, SEXP m, SEXP n, SEXP precision) {
  return oddsFromMultiMeans(mu, m, n, precision, false);
}

extern "C" SEXP oddsMWNCHypergeo(SEXP mu, SEXP m, SEXP n, SEXP precision) {
  return oddsFromMultiMeans(mu, m, n, precision, true);
}

extern "C" SEXP numMFNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersFromMultiMeans(mu, n, N, odds, precision, false);
}

extern "C" SEXP numMWNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersFromMultiMeans(mu, n, N, odds, precision, true);
}
