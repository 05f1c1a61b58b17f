// Internal routines that let the test suite call the Wallenius' engine's
// methods one by one. Registered, but not exported from the namespace.
#include "wallenius.h"
#include "interface.h"

#include <cstring>

namespace {

SEXP realVector(int length) {
  return Rf_protect(Rf_allocVector(REALSXP, length));
}

}  // namespace

// urn = c(n, m, N, odds, accuracy); args as the method needs (see below).
extern "C" SEXP probeWallenius(SEXP rname, SEXP rurn, SEXP rargs) {
  const char *name = probeName(rname);
  const double *u = probeReals(rurn, 5);
  CWalleniusNCHypergeometric w(probeInt(u[0]), probeInt(u[1]), probeInt(u[2]), u[3], u[4]);
  int na = LENGTH(rargs);
  const double *a = probeReals(rargs, 0);
  SEXP result;

  // Methods evaluated at each x of args, on one object in turn.
  int which = -1;
  static const char *perX[] = {"probability", "recursive", "binoexpand", "laplace",
                               "integrate", "lnbico"};
  for (int i = 0; i < 6; i++)
    if (!std::strcmp(name, perX[i])) which = i;
  if (which >= 0) {
    result = realVector(na);
    for (int i = 0; i < na; i++) {
      int xi = probeInt(a[i]);
      double v;
      if (which == 0) {
        v = w.probability(xi);
      } else {
        w.x = xi;
        if (which == 3 || which == 4) w.findpars();
        if (which == 1) v = w.recursive();
        else if (which == 2) v = w.binoexpand();
        else if (which == 3) v = w.laplace();
        else if (which == 4) v = w.integrate();
        else v = w.lnbico();
      }
      REAL(result)[i] = v;
    }
  } else if (!std::strcmp(name, "findpars")) {
    // args = x: r, r d, peak width, weight ratio, curvature
    if (na < 1) Rf_error("findpars needs x");
    w.x = probeInt(a[0]);
    w.findpars();
    result = realVector(5);
    double v[5] = {w.r, w.rTimesD, w.peakWidth, w.weightRatio, w.peakCurvature};
    std::memcpy(REAL(result), v, sizeof v);
  } else if (!std::strcmp(name, "summary")) {
    // mean, variance, exact mean, exact variance, mass summed, mode
    result = realVector(6);
    double *r = REAL(result);
    r[0] = w.mean();
    r[1] = w.variance();
    r[4] = w.moments(r + 2, r + 3);
    r[5] = w.mode();
  } else if (!std::strcmp(name, "MakeTable")) {
    // args = c(maxLength, cutoff): c(returned, xfirst, xlast, table...)
    if (na < 2) Rf_error("MakeTable needs c(maxLength, cutoff)");
    int maxLength = probeInt(a[0]);
    int xfirst = -7, xlast = -7;
    if (maxLength <= 0) {
      int length = w.MakeTable(nullptr, maxLength, &xfirst, &xlast, a[1]);
      result = realVector(2);
      REAL(result)[0] = length;
      REAL(result)[1] = xfirst;
    } else {
      double *table = (double *)R_alloc(maxLength, sizeof(double));
      int done = w.MakeTable(table, maxLength, &xfirst, &xlast, a[1]);
      int used = xlast - xfirst + 1;
      result = realVector(3 + used);
      REAL(result)[0] = done;
      REAL(result)[1] = xfirst;
      REAL(result)[2] = xlast;
      for (int i = 0; i < used; i++) REAL(result)[3 + i] = table[i];
    }
  } else if (!std::strcmp(name, "BernouilliH")) {
    // args = c(x, h, rh1, rh2, ...): one test per rh
    if (na < 2) Rf_error("BernouilliH needs c(x, h, rh...)");
    int bx = probeInt(a[0]);
    result = realVector(na - 2);
    GetRNGstate();
    for (int i = 2; i < na; i++) REAL(result)[i - 2] = w.BernouilliH(bx, a[1], a[i], nullptr);
    PutRNGstate();
  } else if (!std::strcmp(name, "ErfRes")) {
    result = realVector(13 * 48);
    for (int k = 0; k < 13; k++)
      for (int j = 0; j < 48; j++) REAL(result)[k + 13 * j] = ErfRes[k][j];
  } else {
    Rf_error("unknown method %s", name);
  }
  Rf_unprotect(1);
  return result;
}
