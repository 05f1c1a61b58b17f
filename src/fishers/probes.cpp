// Internal routine that lets the test suite reach the members of the
// univariate Fisher's engine that no entry point exposes on their own.
// Registered, but not exported from the namespace.
#include "fishers.h"
#include "interface.h"

#include <cstring>

// probeFishers(name, c(n, m, N, odds, accuracy), extra) where extra holds
// the member's own arguments:
//   "size"    MakeTable's size query, extra = cutoff
//   "table"   a fill into extra[0] slots with cut-off extra[1]:
//             c(xfirst, xlast, sum, table[0 .. xlast - xfirst])
//   "ratio"   probabilityRatio(extra[0], extra[1])
//   "mode", "mean", "variance", "moments" (c(mean, var, mass))
//   "lanes"   fishersWalkLanes(extra[0]), whatever the urn
extern "C" SEXP probeFishers(SEXP rname, SEXP rpar, SEXP rextra) {
  const char *name = probeName(rname);
  if (LENGTH(rpar) != 5) Rf_error("probeFishers needs c(n, m, N, odds, accuracy)");
  const double *p = probeReals(rpar, 5), *e = probeReals(rextra, 0);
  int ne = LENGTH(rextra);
  if (!std::strcmp(name, "lanes") && ne >= 1)
    return Rf_ScalarInteger(fishersWalkLanes(probeInt(e[0])));
  CFishersNCHypergeometric fnc(probeInt(p[0]), probeInt(p[1]), probeInt(p[2]), p[3], p[4]);
  if (!std::strcmp(name, "size") && ne >= 1)
    return Rf_ScalarReal(fnc.MakeTable(nullptr, 0, nullptr, nullptr, e[0]));
  if (!std::strcmp(name, "table") && ne >= 2) {
    int len = probeInt(e[0]);
    if (len < 1) Rf_error("probeFishers: a fill needs a table of at least one entry");
    double *table = (double *)R_alloc(len, sizeof(double));
    int xfirst = 0, xlast = -1;
    double sum = fnc.MakeTable(table, len, &xfirst, &xlast, e[1]);
    int count = xlast - xfirst + 1;
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, 3 + count));
    REAL(out)[0] = xfirst;
    REAL(out)[1] = xlast;
    REAL(out)[2] = sum;
    for (int i = 0; i < count; i++) REAL(out)[3 + i] = table[i];
    Rf_unprotect(1);
    return out;
  }
  if (!std::strcmp(name, "ratio") && ne >= 2)
    return Rf_ScalarReal(fnc.probabilityRatio(probeInt(e[0]), probeInt(e[1])));
  if (!std::strcmp(name, "mode")) return Rf_ScalarReal(fnc.mode());
  if (!std::strcmp(name, "mean")) return Rf_ScalarReal(fnc.mean());
  if (!std::strcmp(name, "variance")) return Rf_ScalarReal(fnc.variance());
  if (!std::strcmp(name, "moments")) {
    double mean, var;
    double mass = fnc.moments(&mean, &var);
    SEXP out = Rf_protect(Rf_allocVector(REALSXP, 3));
    REAL(out)[0] = mean;
    REAL(out)[1] = var;
    REAL(out)[2] = mass;
    Rf_unprotect(1);
    return out;
  }
  Rf_error("probeFishers: unknown member %s or missing arguments", name);
}
