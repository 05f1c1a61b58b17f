// Internal routines that let the test suite reach engine functions no entry
// point exposes on their own. Registered, but not exported from the namespace.
#include "interface.h"

#include <cmath>
#include <cstring>

// Type and length are tested before the element is read, and NA is refused because CHAR would turn
// it into the ordinary text "NA". The result points into R's string, so it is valid only while r
// is.
const char *probeName(SEXP r) {
  if (!Rf_isString(r) || LENGTH(r) != 1 || STRING_ELT(r, 0) == NA_STRING)
    Rf_error("the probe's name must be one string");
  return CHAR(STRING_ELT(r, 0));
}

// Gives R's own data without a copy; a longer vector passes, and its extra values are the caller's
// to ignore.
const double *probeReals(SEXP r, int length) {
  if (!Rf_isReal(r) || LENGTH(r) < length)
    Rf_error("the probe needs a double vector of at least %d values", length);
  return REAL(r);
}

// The range test is negated so that NaN fails it too, and it precedes the cast, which is undefined
// for doubles outside int. So 3 passes, while 2.5 and 2147483648 are refused.
int probeInt(double v) {
  if (!(v >= -2147483648. && v <= 2147483647.) || v != std::floor(v))
    Rf_error("the probe needs whole numbers in the int range");
  return (int)v;
}

// Both arguments must be numbers even where the named function reads only a. Rf_error does not
// return, so value is set whenever the end is reached.
extern "C" SEXP probeNumeric(SEXP rname, SEXP ra, SEXP rb) {
  const char *name = probeName(rname);
  for (SEXP r : {ra, rb})
    if (!Rf_isNumeric(r) || LENGTH(r) < 1) Rf_error("the probe needs a number in each argument");
  double a = Rf_asReal(ra), b = Rf_asReal(rb);
  double value;
  if (!std::strcmp(name, "LnFac")) value = LnFac(probeInt(a));
  else if (!std::strcmp(name, "LnFacr")) value = LnFacr(a);
  else if (!std::strcmp(name, "FallingFactorial")) value = FallingFactorial(a, b);
  else if (!std::strcmp(name, "pow2_1")) value = pow2_1(a, nullptr);
  else if (!std::strcmp(name, "pow2_1.y0")) pow2_1(a, &value);
  else if (!std::strcmp(name, "log1mx")) value = log1mx(a, b);
  else if (!std::strcmp(name, "log1pow")) value = log1pow(a, b);
  else if (!std::strcmp(name, "Erf")) value = Erf(a);
  else if (!std::strcmp(name, "FloorLog2")) {
    // Defined for positive normal floats only.
    if (!(a >= 1.1754943508222875e-38 && a <= 3.4028234663852886e38))
      Rf_error("FloorLog2 needs a positive normal float");
    value = FloorLog2((float)a);
  }
  else if (!std::strcmp(name, "NumSD")) value = NumSD(a);
  else if (!std::strcmp(name, "NumSDev")) {
    int i = probeInt(a);
    if (i < 0 || i > 12) Rf_error("NumSDev has entries 0 to 12 only");
    value = NumSDev[i];
  }
  else Rf_error("unknown function %s", name);
  return Rf_ScalarReal(value);
}
