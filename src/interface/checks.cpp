// Argument checks shared by the entry points; their order and
// messages are part of the interface that R callers see.
#include "interface.h"

#include <cmath>

void checkScalarLengths(std::initializer_list<SEXP> args) {
  for (SEXP a : args) {
    if (LENGTH(a) != 1) Rf_error("Parameter has wrong length");
  }
}

const char *oddsAndSignsFault(int m1, int m2, int n, double odds) {
  if (!R_finite(odds) || odds < 0.) return "Invalid value for odds";
  // NA_INTEGER is INT_MIN, so a missing count ends here too.
  if (m1 < 0 || m2 < 0 || n < 0) return "Negative parameter";
  return nullptr;
}

const char *urnCountsFault(int m1, int m2, int n, double odds) {
  // Both counts are non-negative here, so the unsigned sum cannot wrap.
  if ((unsigned)m1 + (unsigned)m2 > 2000000000u) return "Overflow";
  if (n > m1 + m2) return "n > m1 + m2: Taking more items than there are";
  if (odds == 0. && n > m2) return "Not enough items with nonzero weight";
  return nullptr;
}

void checkOddsAndSigns(int m1, int m2, int n, double odds) {
  if (const char *fault = oddsAndSignsFault(m1, m2, n, odds)) Rf_error("%s", fault);
}

void checkUrnCounts(int m1, int m2, int n, double odds) {
  if (const char *fault = urnCountsFault(m1, m2, n, odds)) Rf_error("%s", fault);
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
