// Estimators for the univariate distributions: the inverse of the approximate
// mean, for each observed mean on its own. The odds and Fisher's urn contents
// have closed forms; Wallenius' urn contents need Newton-Raphson.
#include "interface.h"

#include <cmath>

// The approximate means are off by a few per cent at worst, so asking for
// more than that can only be answered with a warning. Invalid values do not
// warn.
void warnLowPrecision(double precision, double threshold) {
  if (R_finite(precision) && precision >= 0. && precision <= 1. && precision < threshold)
    Rf_warning("Cannot obtain high precision");
}

namespace {

SEXP oddsFromMeans(SEXP rmu, SEXP rm1, SEXP rm2, SEXP rn, SEXP rprecision, bool wallenius) {
  if (LENGTH(rmu) == 0) Rf_error("Parameter has wrong length");
  checkScalarLengths({rm1, rm2, rn, rprecision});
  const double *mu = REAL(rmu);
  const int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  const double precision = REAL(rprecision)[0];
  // Odds 1 passes every odds test, leaving the sign and size checks.
  checkUnivariateParameters(m1, m2, n, 1.);
  warnLowPrecision(precision, wallenius ? 0.02 : 0.05);

  const int k = LENGTH(rmu);
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *odds = REAL(result);
  const int xmin = n > m2 ? n - m2 : 0, xmax = n < m1 ? n : m1;
  if (xmin == xmax) {
    for (int i = 0; i < k; i++) odds[i] = R_NaN;
    Rf_warning("odds is indetermined");
    Rf_unprotect(1);
    return result;
  }

  bool zero = false, infinite = false, outside = false;
  for (int i = 0; i < k; i++) {
    const double x = mu[i];
    if (x == xmin) {
      odds[i] = 0.;
      zero = true;
    } else if (x == xmax) {
      odds[i] = R_PosInf;
      infinite = true;
    } else if (x < xmin || x > xmax) {
      odds[i] = R_NaN;
      outside = true;
    } else if (wallenius) {
      // (1 - mu/m1) = (1 - (n - mu)/m2)^odds, solved for the odds; each
      // 1 - a/b from the exact b - a, which near b keeps the digits that
      // 1 - a/b rounds away.
      double y = n - x;
      odds[i] = log1mx(x / m1, (m1 - x) / m1) / log1mx(y / m2, (m2 - y) / m2);
    } else {
      // mu (m2 - n + mu) = odds (m1 - mu) (n - mu), solved for the odds.
      odds[i] = x * ((double)m2 - n + x) / ((n - x) * (m1 - x));
    }
  }
  if (outside) Rf_error("mu out of range");
  if (infinite) Rf_warning("odds is infinite");
  if (zero) Rf_warning("odds is zero with no precision");
  Rf_unprotect(1);
  return result;
}

// Wallenius' m1 for 0 < mu < n < N and odds > 0: the root of
// ln(1 - mu/m1) = odds ln(1 - y/m2), y = n - mu, m2 = N - m1. The items
// not taken, F = N - n, are split as f1 = m1 - mu = F / (1 + e^-s) and
// f2 = m2 - y = F / (1 + e^s): each keeps its digits however close the
// root lies to an end of mu < m1 < N - y (within 1e-300 of it, for
// extreme odds), and g(s) = odds ln(1 + y/f2) - ln(1 + mu/f1) rises with s.
// Returns m1 and sets m2, the smaller from its f so that it keeps its digits.
double walleniusItems(double mu, int n, int N, double odds, double &m2) {
  const double y = n - mu, F = (double)N - n;
  auto split = [&](double s, double &f1, double &f2) {
    f1 = F / (1. + std::exp(-s));
    f2 = F / (1. + std::exp(s));
  };
  auto eval = [&](double s, double &dg) {
    double f1, f2;
    split(s, f1, f2);
    // df1/ds = f1 f2 / F = -df2/ds.
    dg = (f2 / F) * mu / (f1 + mu) + odds * (f1 / F) * y / (f2 + y);
    return odds * std::log1p(y / f2) - std::log1p(mu / f1);
  };
  // The start m1 = N mu / n, the root for odds 1: f1 / f2 = mu / y.
  double s = std::log(mu) - std::log(y);
  // Beyond |s| = 800 one of f1, f2 is 0 and g infinite.
  if (!increasingRoot(eval, -800., 800., s, 1e-13, 200)) Rf_error("Convergence problem");
  double f1, f2;
  split(s, f1, f2);
  if (f1 <= f2) {
    m2 = (double)N - (mu + f1);
    return mu + f1;
  }
  m2 = y + f2;
  return (double)N - m2;
}

SEXP numbersFromMeans(SEXP rmu, SEXP rn, SEXP rN, SEXP rodds, SEXP rprecision, bool wallenius) {
  if (LENGTH(rmu) == 0) Rf_error("Parameter has wrong length");
  checkScalarLengths({rn, rN, rodds, rprecision});
  const double *mu = REAL(rmu);
  const int n = INTEGER(rn)[0], N = INTEGER(rN)[0];
  const double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  if (N < 0 || n < 0) Rf_error("Negative parameter");
  if (N > 2000000000) Rf_error("Overflow");
  if (n > N) Rf_error("n > N: Taking more items than there are");
  if (!R_finite(odds) || odds < 0.) Rf_error("Invalid value for odds");
  warnLowPrecision(precision, 0.02);

  const int k = LENGTH(rmu);
  SEXP result = Rf_protect(k == 1 ? Rf_allocVector(REALSXP, 2) : Rf_allocMatrix(REALSXP, 2, k));
  double *items = REAL(result);
  bool indeterminate = false, conflict = false, outside = false;
  for (int i = 0; i < k; i++) {
    const double x = mu[i];
    double a = R_NaN, b = R_NaN;
    if (n == 0) {
      indeterminate = true;
    } else if (odds == 0.) {
      if (x == 0.) indeterminate = true;
      else conflict = true;
    } else if (n == N) {
      a = x;
      b = n - x;
    } else if (x == 0.) {
      a = 0.;
      b = N;
    } else if (x == n) {
      a = N;
      b = 0.;
    } else if (x < 0. || x > n) {
      outside = true;
    } else if (!ISNAN(x)) {
      if (wallenius) {
        a = walleniusItems(x, n, N, odds, b);
      } else {
        // Fisher's mean equation with m2 = N - m1 is linear in m1.
        a = (x * (n - x) + x * ((double)N - n + x) / odds) / ((n - x) + x / odds);
        // Tiny odds overflow x / odds; the same ratio times the odds.
        if (!R_finite(a)) a = (x * (n - x) * odds + x * ((double)N - n + x)) / ((n - x) * odds + x);
        b = N - a;
      }
    }
    items[2 * (R_xlen_t)i] = a;
    items[2 * (R_xlen_t)i + 1] = b;
  }
  if (outside) Rf_error("mu out of range");
  if (conflict) Rf_warning("Zero odds conflicts with nonzero mean");
  if (indeterminate) Rf_warning("odds is indetermined");
  Rf_unprotect(1);
  return result;
}

}  // namespace

extern "C" SEXP oddsFNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision) {
  return oddsFromMeans(mu, m1, m2, n, precision, false);
}

extern "C" SEXP oddsWNCHypergeo(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision) {
  return oddsFromMeans(mu, m1, m2, n, precision, true);
}

extern "C" SEXP numFNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersFromMeans(mu, n, N, odds, precision, false);
}

extern "C" SEXP numWNCHypergeo(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersFromMeans(mu, n, N, odds, precision, true);
}
