// Internal routine that lets the test suite reach Imhof's single-point
// functions, which no .C routine exposes. Registered, not exported.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "quadform.h"

// theta, rho and the integrand at u for the weights, degrees of freedom,
// point and noncentralities given; the three double vectors share one length.
extern "C" SEXP probeImhof(SEXP ru, SEXP rlambda, SEXP rh, SEXP rx, SEXP romega) {
  double u = Rf_asReal(ru), x = Rf_asReal(rx);
  int m = LENGTH(rlambda);
  if (LENGTH(rh) != m || LENGTH(romega) != m) Rf_error("Parameter has wrong length");
  if (!Rf_isReal(rlambda) || !Rf_isReal(rh) || !Rf_isReal(romega))
    Rf_error("probeImhof needs double vectors");
  SEXP out = PROTECT(Rf_allocVector(REALSXP, 3));
  REAL(out)[0] = theta(&u, REAL(rlambda), &m, REAL(rh), &x, REAL(romega));
  REAL(out)[1] = rho(&u, REAL(rlambda), &m, REAL(rh), REAL(romega));
  REAL(out)[2] = imhoffunc(&u, REAL(rlambda), &m, REAL(rh), &x, REAL(romega));
  UNPROTECT(1);
  return out;
}
