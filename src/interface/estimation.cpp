// Estimators for the univariate distributions: the inverse of the approximate
// mean, for each observed mean on its own. The odds and Fisher's urn contents
// have closed forms; Wallenius' urn contents need Newton-Raphson.
#include "interface.h"

#include <algorithm>
#include <cmath>

// The approximate means are off by a few per cent at worst, so asking for
// more than that can only be answered with a warning. Invalid values do not
// warn.
void warnLowPrecision(double precision, double threshold) {
  if (R_finite(precision) && precision >= 0. && precision <= 1. && precision < threshold)
    Rf_warning("Cannot obtain high precision");
}

namespace {

// What the means of one call met, for the warnings and the error it gives
// once, after every mean.
struct MeanFlags {
  bool zero = false, infinite = false, outside = false, indeterminate = false, conflict = false;
};

// The odds of one observed mean for an urn that passed its checks. An urn
// whose odds are indeterminate raises nothing else.
double oddsFromMean(double x, int m1, int m2, int n, bool wallenius, MeanFlags &f) {
  const int xmin = n > m2 ? n - m2 : 0, xmax = n < m1 ? n : m1;
  if (xmin == xmax) return f.indeterminate = true, R_NaN;
  if (x == xmin) return f.zero = true, 0.;
  if (x == xmax) return f.infinite = true, R_PosInf;
  if (x < xmin || x > xmax) return f.outside = true, R_NaN;
  if (wallenius) {
    // (1 - mu/m1) = (1 - (n - mu)/m2)^odds, solved for the odds; each
    // 1 - a/b from the exact b - a, which near b keeps the digits that
    // 1 - a/b rounds away.
    double y = n - x;
    return log1mx(x / m1, (m1 - x) / m1) / log1mx(y / m2, (m2 - y) / m2);
  }
  // mu (m2 - n + mu) = odds (m1 - mu) (n - mu), solved for the odds.
  return x * ((double)m2 - n + x) / ((n - x) * (m1 - x));
}

void oddsOutcome(const MeanFlags &f) {
  if (f.outside) Rf_error("mu out of range");
  if (f.indeterminate) Rf_warning("odds is indetermined");
  if (f.infinite) Rf_warning("odds is infinite");
  if (f.zero) Rf_warning("odds is zero with no precision");
}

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
  MeanFlags f;
  for (int i = 0; i < k; i++) odds[i] = oddsFromMean(mu[i], m1, m2, n, wallenius, f);
  oddsOutcome(f);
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

void checkItemsUrn(int n, int N, double odds) {
  if (N < 0 || n < 0) Rf_error("Negative parameter");
  if (N > 2000000000) Rf_error("Overflow");
  if (n > N) Rf_error("n > N: Taking more items than there are");
  if (!R_finite(odds) || odds < 0.) Rf_error("Invalid value for odds");
}

// m1 and m2 of one observed mean, into items, for an urn that passed its checks.
void itemsFromMean(double x, int n, int N, double odds, bool wallenius, double *items,
                   MeanFlags &f) {
  double a = R_NaN, b = R_NaN;
  if (n == 0) {
    f.indeterminate = true;
  } else if (odds == 0.) {
    if (x == 0.) f.indeterminate = true;
    else f.conflict = true;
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
    f.outside = true;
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
  items[0] = a, items[1] = b;
}

void itemsOutcome(const MeanFlags &f) {
  if (f.outside) Rf_error("mu out of range");
  if (f.conflict) Rf_warning("Zero odds conflicts with nonzero mean");
  if (f.indeterminate) Rf_warning("odds is indetermined");
}

SEXP numbersFromMeans(SEXP rmu, SEXP rn, SEXP rN, SEXP rodds, SEXP rprecision, bool wallenius) {
  if (LENGTH(rmu) == 0) Rf_error("Parameter has wrong length");
  checkScalarLengths({rn, rN, rodds, rprecision});
  const double *mu = REAL(rmu);
  const int n = INTEGER(rn)[0], N = INTEGER(rN)[0];
  const double odds = REAL(rodds)[0], precision = REAL(rprecision)[0];
  checkItemsUrn(n, N, odds);
  warnLowPrecision(precision, 0.02);

  const int k = LENGTH(rmu);
  SEXP result = Rf_protect(k == 1 ? Rf_allocVector(REALSXP, 2) : Rf_allocMatrix(REALSXP, 2, k));
  double *items = REAL(result);
  MeanFlags f;
  for (int i = 0; i < k; i++) itemsFromMean(mu[i], n, N, odds, wallenius, items + 2 * (R_xlen_t)i, f);
  itemsOutcome(f);
  Rf_unprotect(1);
  return result;
}

// The R functions' routines, every argument recycled as in dhyper, one call
// for all the elements: each element's urn is checked as the entry points
// check theirs (the first to fail ends the call with its message), and each
// warning comes once, after every mean. Counts arrive as integers and the
// rest as doubles, their types and NA already checked.
struct Recycled {
  R_xlen_t len = 0;
  Recycled(std::initializer_list<SEXP> args) {
    for (SEXP a : args) {
      if (XLENGTH(a) == 0) {
        len = 0;
        return;
      }
      len = std::max(len, XLENGTH(a));
    }
  }
  template <class T>
  static T at(const T *v, SEXP a, R_xlen_t i) {
    return v[i % XLENGTH(a)];
  }
};

// The precision warning once, at the first element that asks for more.
struct PrecisionWarning {
  bool given = false;
  void check(double precision, double threshold) {
    if (given || !(precision < threshold)) return;
    warnLowPrecision(precision, threshold);
    given = true;
  }
};

SEXP oddsRecycled(SEXP rmu, SEXP rm1, SEXP rm2, SEXP rn, SEXP rprecision, bool wallenius) {
  const Recycled r({rmu, rm1, rm2, rn, rprecision});
  const double *mu = REAL(rmu), *precision = REAL(rprecision);
  const int *m1 = INTEGER(rm1), *m2 = INTEGER(rm2), *n = INTEGER(rn);
  SEXP result = Rf_protect(Rf_allocVector(REALSXP, r.len));
  double *odds = REAL(result);
  MeanFlags f;
  PrecisionWarning low;
  for (R_xlen_t i = 0; i < r.len; i++) {
    const int a = r.at(m1, rm1, i), b = r.at(m2, rm2, i), c = r.at(n, rn, i);
    checkUnivariateParameters(a, b, c, 1.);
    low.check(r.at(precision, rprecision, i), wallenius ? 0.02 : 0.05);
    odds[i] = oddsFromMean(r.at(mu, rmu, i), a, b, c, wallenius, f);
  }
  oddsOutcome(f);
  Rf_unprotect(1);
  return result;
}

SEXP numbersRecycled(SEXP rmu, SEXP rn, SEXP rN, SEXP rodds, SEXP rprecision, bool wallenius) {
  const Recycled r({rmu, rn, rN, rodds, rprecision});
  const double *mu = REAL(rmu), *odds = REAL(rodds), *precision = REAL(rprecision);
  const int *n = INTEGER(rn), *N = INTEGER(rN);
  SEXP result = Rf_protect(Rf_allocMatrix(REALSXP, 2, r.len));
  double *items = REAL(result);
  MeanFlags f;
  PrecisionWarning low;
  for (R_xlen_t i = 0; i < r.len; i++) {
    const int c = r.at(n, rn, i), total = r.at(N, rN, i);
    const double w = r.at(odds, rodds, i);
    checkItemsUrn(c, total, w);
    low.check(r.at(precision, rprecision, i), 0.02);
    itemsFromMean(r.at(mu, rmu, i), c, total, w, wallenius, items + 2 * i, f);
  }
  itemsOutcome(f);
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

extern "C" SEXP oddsFNCvec(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision) {
  return oddsRecycled(mu, m1, m2, n, precision, false);
}

extern "C" SEXP oddsWNCvec(SEXP mu, SEXP m1, SEXP m2, SEXP n, SEXP precision) {
  return oddsRecycled(mu, m1, m2, n, precision, true);
}

extern "C" SEXP numFNCvec(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersRecycled(mu, n, N, odds, precision, false);
}

extern "C" SEXP numWNCvec(SEXP mu, SEXP n, SEXP N, SEXP odds, SEXP precision) {
  return numbersRecycled(mu, n, N, odds, precision, true);
}
