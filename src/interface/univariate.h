// The steps that the Fisher's and Wallenius' univariate entry points run
// alike, written once over the engine class. What differs between the two
// is passed in: whether a table holds relative values, which its sum
// normalises (Fisher's), or probabilities (Wallenius').
#ifndef BRENVIK_INTERFACE_UNIVARIATE_H
#define BRENVIK_INTERFACE_UNIVARIATE_H

#include "interface.h"

#include <algorithm>
#include <cmath>

enum class TableValues { Relative, Probabilities };

// The urn, precision and (where rlower is given) lower tail of an entry
// point whose lengths are checked, read and then checked in the fixed order.
struct UrnCall {
  UrnArguments urn;
  double precision;
  bool lower;
};

inline UrnCall readUrnCall(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                           SEXP rlower = nullptr) {
  UrnCall c;
  c.urn = readUrn(rm1, rm2, rn, rodds);
  c.precision = REAL(rprecision)[0];
  c.lower = rlower && LOGICAL(rlower)[0] != 0;
  checkUrn(c.urn);
  c.precision = validPrecision(c.precision);
  return c;
}

template <class Engine>
Engine engineFor(const UrnCall &c) {
  const UrnArguments &u = c.urn;
  return Engine(u.n, u.m1, u.m1 + u.m2, u.odds, c.precision);
}

// P(X = x) for each x, from one table where tableServes(engine, k, cutoff)
// says it is cheaper than evaluating each x, else directly.
template <class Engine, class TableServes>
SEXP densityEntry(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                  TableValues values, TableServes tableServes) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  int *xs = INTEGER(rx);
  int k = LENGTH(rx);
  UrnCall c = readUrnCall(rm1, rm2, rn, rodds, rprecision);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  Engine engine = engineFor<Engine>(c);
  double cutoff = tableCutoff(c.precision);
  if (tableServes(engine, k, cutoff)) {
    ProbabilityTable t = engine.coveringTable(cutoff);
    bool relative = values == TableValues::Relative;
    double f = relative ? 1. / t.sum : 1.;
    for (int i = 0; i < k; i++) {
      int x = xs[i];
      if (x < t.xfirst || x > t.xlast) {
        out[i] = engine.probability(x);  // 0 outside the support
      } else {
        double v = t.values[x - t.xfirst];
        // A value that is the whole sum must not round above 1.
        out[i] = relative ? std::min(1., v * f) : v;
      }
    }
  } else {
    for (int i = 0; i < k; i++) out[i] = engine.probability(xs[i]);
  }
  Rf_unprotect(1);
  return result;
}

// P(X <= x), or P(X > x), for each x, from one table.
template <class Engine>
SEXP cumulativeEntry(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                     SEXP rlower, TableValues values) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision, rlower});
  int *xs = INTEGER(rx);
  int k = LENGTH(rx);
  UrnCall c = readUrnCall(rm1, rm2, rn, rodds, rprecision, rlower);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, k));
  double *out = REAL(result);
  Engine engine = engineFor<Engine>(c);
  ProbabilityTable t = engine.coveringTable(tableCutoff(c.precision));
  // Compared in double: a mean that is NaN or beyond int must not be cast.
  double xmd = std::trunc(engine.mean() + 0.5);
  if (!(xmd >= t.xfirst && xmd <= t.xlast)) {
    Rf_error("Inconsistency. mean = %i, lower limit = %i, upper limit = %i",
             std::fabs(xmd) < 2147483647. ? (int)xmd : NA_INTEGER, t.xfirst, t.xlast);
  }
  double scale = values == TableValues::Relative ? 1. / t.sum : 1.;
  tailProbabilities(t.values, t.xfirst, t.xlast, (int)xmd, scale, xs, k, c.lower, out);
  Rf_unprotect(1);
  return result;
}

// The quantile of each p, from one table.
template <class Engine>
SEXP quantileEntry(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                   SEXP rlower, TableValues values) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision, rlower});
  double *ps = REAL(rp);
  int k = LENGTH(rp);
  UrnCall c = readUrnCall(rm1, rm2, rn, rodds, rprecision, rlower);

  SEXP result = Rf_protect(Rf_allocVector(INTSXP, k));
  int *out = INTEGER(result);
  Engine engine = engineFor<Engine>(c);
  ProbabilityTable t = engine.coveringTable(tableCutoff(c.precision));
  double total = values == TableValues::Relative ? t.sum : 1.;
  quantilesFromTable(t.values, t.xfirst, t.xlast, total, ps, k, c.lower, out);
  Rf_unprotect(1);
  return result;
}

// The mean or variance, through the entry point's own cache.
template <class Engine>
SEXP momentsEntry(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision, SEXP rmoment,
                  MomentsCache &cache) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  double precision = REAL(rprecision)[0];
  checkUrn(u);
  int moment = readMomentSelector(rmoment);

  SEXP result = Rf_protect(Rf_allocVector(REALSXP, 1));
  REAL(result)[0] = univariateMoment<Engine>(u, precision, moment, cache);
  Rf_unprotect(1);
  return result;
}

// The mode of an urn whose checks are made.
template <class Engine>
SEXP modeResult(const UrnCall &c) {
  SEXP result = Rf_protect(Rf_allocVector(INTSXP, 1));
  Engine engine = engineFor<Engine>(c);
  INTEGER(result)[0] = engine.mode();
  Rf_unprotect(1);
  return result;
}

#endif
