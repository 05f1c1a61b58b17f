// Estimators for the multivariate distributions: the inverse of the
// approximate means, one sample (column of mu) at a time. The odds relative
// to a reference color have closed forms; the urn contents come from the one
// parameter that makes them add up to N, closed for Fisher's and by Newton's
// method for Wallenius'.
#include "interface.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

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

// q_i = (v_i / odds_i) / sum_j v_j / odds_j, each to a few ulps: the
// quotients are scaled by powers of 2 (exactly), as v_i / odds_i
// overflows for subnormal odds. The shares of colors with v_i = 0 are 0.
void meanOverOddsShares(const double *v, const double *odds, bool ones, int c, double *q) {
  int top = INT_MIN;
  for (int i = 0; i < c; i++) {
    if (!(v[i] > 0.)) continue;
    int ev, ew = 0;
    std::frexp(v[i], &ev);
    if (!ones) std::frexp(odds[i], &ew);
    top = std::max(top, ev - ew);
  }
  double sum = 0.;
  for (int i = 0; i < c; i++) {
    q[i] = 0.;
    if (!(v[i] > 0.)) continue;
    int ev, ew = 0;
    const double fv = std::frexp(v[i], &ev), fw = ones ? 1. : std::frexp(odds[i], &ew);
    q[i] = std::ldexp(fv / fw, ev - ew - top);
    sum += q[i];
  }
  for (int i = 0; i < c; i++) q[i] /= sum;
}

// Fisher's: m_i = v_i (1 + 1/(odds_i r)) with r > 0 such that sum m_i = N.
// The sum is n + (sum_i v_i / odds_i) / r, so m_i = v_i + (N - n) q_i in
// closed form: Newton's steps from r = 1 crawl, doubling, towards a root
// at 1e300.
void fishersNumbers(double *v, const double *q, int c, int N, int n) {
  for (int i = 0; i < c; i++) v[i] += ((double)N - n) * q[i];
}

// Wallenius': m_i = v_i / (1 - e^(odds_i t)) with t < 0 such that sum m_i = N.
// With t = -e^u / A, A = sum_i v_i / odds_i, x_i = odds_i e^u / A =
// (v_i / q_i) e^u, and the sum falls with u. Since x / (1 + x) <=
// 1 - e^-x <= x it lies between sum v_i / x_i = e^-u and n + e^-u: the
// root u lies within -ln N .. -ln(N - n), and Newton's steps on the plain
// t crawl there from t = -1 (t is -1e300 for odds 1e-300).
void walleniusNumbers(double *v, const double *q, int c, int N, int n) {
  auto term = [&](int i, double u, double &slope) {
    const double x = v[i] / q[i] * std::exp(u);
    const double t = v[i] / -std::expm1(-x);
    // d/du v / (1 - e^-x) = -t x / (e^x - 1), which vanishes for large x.
    slope = std::isinf(x) ? 0. : t * (x / std::expm1(x));
    return t;
  };
  auto eval = [&](double u, double &dg) {  // N - sum m_i, rising with u
    double sum = 0., slope;
    dg = 0.;
    for (int i = 0; i < c; i++) {
      // A share that underflowed (or v_i = 0) belongs to a color whose
      // items are all taken: m_i = v_i.
      if (q[i] == 0.) {
        sum += v[i];
        continue;
      }
      sum += term(i, u, slope);
      dg += slope;
    }
    return N - sum;
  };
  const double lo = -std::log((double)N), hi = -std::log((double)N - n);
  double u = 0.5 * (lo + hi);
  if (!increasingRoot(eval, lo - 1., hi + 1., u, 1e-14, 200)) Rf_error("Convergence problem");
  double slope;
  for (int i = 0; i < c; i++)
    if (q[i] > 0.) v[i] = term(i, u, slope);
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
  double *shares = (double *)R_alloc(c, sizeof(double));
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
    meanOverOddsShares(items, odds, ones, c, shares);
    if (wallenius) walleniusNumbers(items, shares, c, N, n);
    else fishersNumbers(items, shares, c, N, n);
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
