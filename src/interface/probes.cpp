// Internal routines that let the test suite reach engine functions no entry
// point exposes on their own. Registered, but not exported from the namespace.
#include "interface.h"

#include <cstring>

extern "C" SEXP probeNumeric(SEXP rname, SEXP ra, SEXP rb) {
  const char *name = CHAR(STRING_ELT(rname, 0));
  double a = Rf_asReal(ra), b = Rf_asReal(rb);
  double value;
  if (!std::strcmp(name, "LnFac")) value = LnFac(Rf_asInteger(ra));
  else if (!std::strcmp(name, "LnFacr")) value = LnFacr(a);
  else if (!std::strcmp(name, "FallingFactorial")) value = FallingFactorial(a, b);
  else if (!std::strcmp(name, "pow2_1")) value = pow2_1(a, nullptr);
  else if (!std::strcmp(name, "pow2_1.y0")) pow2_1(a, &value);
  else if (!std::strcmp(name, "log1mx")) value = log1mx(a, b);
  else if (!std::strcmp(name, "log1pow")) value = log1pow(a, b);
  else if (!std::strcmp(name, "Erf")) value = Erf(a);
  else if (!std::strcmp(name, "FloorLog2")) value = FloorLog2((float)a);
  else if (!std::strcmp(name, "NumSD")) value = NumSD(a);
  else if (!std::strcmp(name, "NumSDev")) value = NumSDev[Rf_asInteger(ra)];
  else Rf_error("unknown function %s", name);
  return Rf_ScalarReal(value);
}
