// Internal routine that lets the test suite call the multivariate Wallenius'
// engine's methods one by one. Registered, but not exported from the
// namespace. It checks the types and shapes of its arguments and that each
// vector is a possible outcome; the urn's own checks are the engine's.
#include "wallenius.h"

#include <cstring>

// m: integer colors; odds: double colors; n, accuracy: scalars; x: integer
// matrix, one column per vector (ignored by the urn-wide methods).
extern "C" SEXP probeMultiWallenius(SEXP rname, SEXP rm, SEXP rodds, SEXP rn, SEXP raccuracy,
                                    SEXP rx) {
  if (!Rf_isString(rname) || LENGTH(rname) != 1 || !Rf_isInteger(rm) || !Rf_isReal(rodds) ||
      !Rf_isInteger(rn) || LENGTH(rn) != 1 || !Rf_isReal(raccuracy) || LENGTH(raccuracy) != 1 ||
      !Rf_isInteger(rx))
    Rf_error("probeMultiWallenius: wrong argument types or lengths");
  const char *name = CHAR(STRING_ELT(rname, 0));
  int colors = LENGTH(rm);
  if (LENGTH(rodds) != colors || colors < 1 || colors > MAXCOLORS)
    Rf_error("probeMultiWallenius: m and odds must have 1 to MAXCOLORS colors");
  const int *m = INTEGER(rm);
  const double *odds = REAL(rodds);
  int n = INTEGER(rn)[0];
  double accuracy = REAL(raccuracy)[0];
  int vectors = LENGTH(rx) / colors;
  const int *x = INTEGER(rx);
  for (int s = 0; s < vectors; s++) {
    long long sum = 0;
    for (int i = 0; i < colors; i++) {
      int xi = x[(size_t)s * colors + i];
      if (xi < 0 || xi > m[i]) Rf_error("probeMultiWallenius: x outside 0..m");
      sum += xi;
    }
    if (sum != n) Rf_error("probeMultiWallenius: a column of x does not add up to n");
  }
  SEXP result;

  if (!std::strcmp(name, "mean") || !std::strcmp(name, "variance")) {
    CMultiWalleniusNCHypergeometric w(n, m, odds, colors, accuracy);
    result = Rf_protect(Rf_allocVector(REALSXP, colors));
    if (name[0] == 'm') w.mean(REAL(result));
    else w.variance(REAL(result));
  } else if (!std::strcmp(name, "moments")) {
    // means, variances, then the mass summed and the vectors evaluated
    CMultiWalleniusNCHypergeometricMoments w(n, m, odds, colors, accuracy);
    result = Rf_protect(Rf_allocVector(REALSXP, 2 * colors + 2));
    int count = 0;
    double *v = REAL(result);
    v[2 * colors] = w.moments(v, v + colors, &count);
    v[2 * colors + 1] = count;
  } else if (!std::strcmp(name, "findpars")) {
    // per vector: r, r d, peak width, weight ratio, peak curvature
    CMultiWalleniusNCHypergeometric w(n, m, odds, colors, accuracy);
    result = Rf_protect(Rf_allocMatrix(REALSXP, 5, vectors));
    for (int s = 0; s < vectors; s++) {
      w.x = x + (size_t)s * colors;
      w.findpars();
      double v[5] = {w.r, w.rTimesD, w.peakWidth, w.weightRatio, w.peakCurvature};
      std::memcpy(REAL(result) + 5 * (size_t)s, v, sizeof v);
    }
  } else {
    static const char *methods[] = {"probability", "laplace", "integrate", "binoexpand"};
    int which = -1;
    for (int i = 0; i < 4; i++)
      if (!std::strcmp(name, methods[i])) which = i;
    if (which < 0) Rf_error("unknown method %s", name);
    CMultiWalleniusNCHypergeometric w(n, m, odds, colors, accuracy);
    result = Rf_protect(Rf_allocVector(REALSXP, vectors));
    for (int s = 0; s < vectors; s++) {
      const int *xs = x + (size_t)s * colors;
      double v;
      if (which == 0) {
        v = w.probability(xs);
      } else {
        w.x = xs;
        if (which == 3) {
          v = w.binoexpand();
        } else {
          w.findpars();
          v = which == 1 ? w.laplace() : w.integrate();
        }
      }
      REAL(result)[s] = v;
    }
  }
  Rf_unprotect(1);
  return result;
}
