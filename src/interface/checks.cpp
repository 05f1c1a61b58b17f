// Argument checks shared by the entry points; their order and
// messages are part of the interface that R callers see.
#include "interface.h"

#include <cmath>

void checkScalarLengths(std::initializer_list<SEXP> args) {
  for (SEXP a : args) {
    if (LENGTH(a) != 1) Rf_error("Parameter has wrong length");
  }
}

void checkOddsAndSigns(int m1, int m2, int n, double odds) {
  if (!R_finite(odds) || odds < 0.) Rf_error("Invalid value for odds");
  // NA_INTEGER is INT_MIN, so a missing count ends here too.
  if (m1 < 0 || m2 < 0 || n < 0) Rf_error("Negative parameter");
}

void checkUrnCounts(int m1, int m2, int n, double odds) {
  // Both counts are non-negative here, so the unsigned sum cannot wrap.
  if ((unsigned)m1 + (unsigned)m2 > 2000000000u) Rf_error("Overflow");
  if (n > m1 + m2) Rf_error("n > m1 + m2: Taking more items than there are");
  if (odds == 0. && n > m2) Rf_error("Not enough items with nonzero weight");
}

double validPrecision(double precision) {
  if (!R_finite(precision) || precision < 0. || precision > 1.) return 1E-7;
  return precision;
}

void checkColorCount(int colors) {
  if (colors <= 0) Rf_error("Number of colors too small");
  if (colors > MAXCOLORS)
    Rf_error("Number of colors (%i) exceeds maximum (%i).\nYou may recompile the Brenvik "
             "package with a bigger value of MAXCOLORS in the file Makevars.",
             colors, MAXCOLORS);
}
