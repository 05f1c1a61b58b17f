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

void checkMultiLengths(SEXP n, SEXP precision) {
  if (LENGTH(n) != 1) Rf_error("Parameter n has wrong length");
  if (LENGTH(precision) != 1) Rf_error("Parameter precision has wrong length");
}

bool oddsAreOnes(SEXP odds) { return LENGTH(odds) == 1 && REAL(odds)[0] == 1.; }

const double *readColorOdds(SEXP odds, int colors) {
  if (oddsAreOnes(odds)) {
    double *ones = (double *)R_alloc(colors, sizeof(double));
    for (int i = 0; i < colors; i++) ones[i] = 1.;
    return ones;
  }
  if (LENGTH(odds) != colors) Rf_error("Length of odds vector must match length of m vector");
  return REAL(odds);
}

void checkColorOdds(double odds, int color) {
  if (!R_finite(odds) || odds < 0.) Rf_error("Invalid value for odds[%i]", color + 1);
}

ColorTotals checkColors(const int *m, const double *odds, int colors) {
  // Each m[i] <= INT_MAX and the total <= 2e9 before it is added, so the
  // 64-bit running sums never wrap.
  long long items = 0, nonzero = 0;
  for (int i = 0; i < colors; i++) {
    if (m[i] < 0) Rf_error("m[%i] < 0", i + 1);
    items += m[i];
    if (odds == nullptr || odds[i] != 0.) nonzero += m[i];
    if (items > 2000000000) Rf_error("Integer overflow");
    if (odds != nullptr) checkColorOdds(odds[i], i);
  }
  return {(int)items, (int)nonzero};
}

void checkNegativeN(int n) {
  if (n < 0) Rf_error("Negative parameter n");
}

void checkItemsAvailable(int n, const ColorTotals &totals) {
  if (n > totals.items) Rf_error("n > sum(m): Taking more items than there are");
  if (n > totals.nonzero) Rf_error("Not enough items with nonzero odds");
}
