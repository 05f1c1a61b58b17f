// Logarithms of factorials (a table up to 1023, Stirling's series beyond),
// falling factorials, cancellation-free forms of 1 - 2^q and ln(1 - x), and
// erf by its power series below 2.4 and a continued fraction above.
#include "numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Stirling series coefficients: ln sqrt(2 pi), 1/12, -1/360, 1/1260, -1/1680.
const double C0 = 0.9189385332046727;
const double C1 = 0.08333333333333333;
const double C3 = -0.002777777777777778;
const double C5 = 0.0007936507936507937;
const double C7 = -0.0005952380952380953;

const int FAK_LEN = 1024;

// ln(k!) for k < FAK_LEN, filled on first use; each entry is the previous one
// plus ln k, so the table is a running sum.
double fac_table[FAK_LEN];
int fac_table_filled = 0;

// Whole numbers that fit a 32-bit int; anything else cannot be cast without UB.
bool isInt32(double x) {
  return x > -2147483649. && x < 2147483648. && x == (double)(int)x;
}

// 1 - e^x, with e^x in *y; through expm1 near 0, where 1 - e^x cancels.
double oneMinusExp(double x, double *y) {
  if (std::fabs(x) > 0.1) {
    *y = std::exp(x);
    return 1. - *y;
  }
  double em1 = std::expm1(x);
  *y = 1. + em1;
  return -em1;
}

}  // namespace

extern const double NumSDev[13] = {
    4.324919041, 4.621231001, 4.900964208, 5.16657812,  5.419983175,
    5.662697617, 5.895951217, 6.120756286, 6.337957755, 6.548269368,
    6.752300431, 6.950575948, 7.143552034};

void FatalError(const char *message) {
  Rf_error("%s", message);
}

double LnFac(int n) {
  if (n >= FAK_LEN) {
    // Stirling; n * n in double, as n may reach 2e9.
    double dn = n;
    return (dn + 0.5) * std::log(dn) - dn + C0 + (1. / dn) * (C1 + C3 / (dn * dn));
  }
  if (n <= 1) {
    if (n < 0) FatalError("Parameter negative in LnFac function");
    return 0.;
  }
  if (!fac_table_filled) {
    double sum = fac_table[0] = 0.;
    for (int i = 1; i < FAK_LEN; i++) {
      sum += std::log((double)i);
      fac_table[i] = sum;
    }
    fac_table_filled = 1;
  }
  return fac_table[n];
}

double LnFacr(double x) {
  if (isInt32(x)) return LnFac((int)x);
  // Below -2^52 adding 1 no longer moves x and the shift below never ends.
  if (x < -4503599627370496.) return R_NaN;
  double f = 1.;
  while (x < 6.) {
    x += 1.;
    f *= x;
  }
  double r = 1. / x;
  double r2 = r * r;
  double s = (x + 0.5) * std::log(x) - x + C0 + r * (C1 + r2 * (C3 + r2 * (C5 + r2 * C7)));
  if (f != 1.) s -= std::log(f);
  return s;
}

double FallingFactorial(double a, double b) {
  if (b < 30. && isInt32(b) && a < 1E10) {
    if (b <= 0.) return 0.;
    double p = a;
    for (double f = 1.; f < b; f += 1.) p *= a - f;
    return std::log(p);
  }
  // b = 1 belongs here too: beyond a = 1e10, ln a as the difference of two
  // ln Gamma near a ln a loses every digit.
  if (a > 100. * b && b >= 1.) {
    // ln(a!/(a-b)!) by Stirling, with ln(a/(a-b)) summed as a series in b/a
    // to avoid the cancellation of two large logarithms.
    double ba = b / a;
    double sum = ba, term = ba, prev = 0.;
    for (int j = 2; sum != prev; j++) {
      prev = sum;
      term *= ba;
      sum += term / j;
    }
    return (a + 0.5) * sum + b * std::log(a - b) - b + C1 * (1. / a - 1. / (a - b));
  }
  return LnFacr(a) - LnFacr(a - b);
}

CanonicalUrn::CanonicalUrn(int n_, int m, int N, double odds)
    : n(n_), xMin(std::max(0, n_ - (N - m))), xMax(std::min(n_, m)) {
  if (odds == 0.) xMax = xMin;  // nothing of the first color is taken
  swap = odds > 1.;
  w = swap ? 1. / odds : odds;
  m1 = swap ? N - m : m;
  m2 = N - m1;
  cxMin = swap ? n - xMax : xMin;
  cxMax = swap ? n - xMin : xMax;
  degenerate = xMin == xMax || odds == 0.;
  central = odds == 1.;
}

double pow2_1(double q, double *y0) {
  double y, y1 = oneMinusExp(q * 0.6931471805599453, &y);  // ln 2
  if (y0) *y0 = y;
  return y1;
}

double log1mx(double x, double x1) {
  if (std::fabs(x) > 0.03) return std::log(x1);
  return std::log1p(-x);
}

double log1pow(double q, double x) {
  double y, y1 = oneMinusExp(q, &y);
  if (y > 0.1) return x * std::log(y1);
  return x * std::log1p(-y);
}

double Erf(double x) {
  if (x < 0.) return -Erf(-x);
  if (x > 6.) return 1.;
  if (std::isnan(x)) return x;  // the term count below would be (int)NaN
  if (x < 2.4) {
    double term = x, sum = 0., divisor = 1., factor = 2. * x * x;
    for (int i = 0; i <= 50; i++) {
      sum += term;
      if (term <= 1E-13) break;
      divisor += 2.;
      term = term * factor / divisor;
    }
    return sum * std::exp(-x * x) * 1.1283791670955126;  // 2/sqrt(pi)
  }
  // Continued fraction; the coefficients are the single-precision values of
  // 23.4 and 60.84 widened to double, and must stay so.
  int k = (int)(2.25 * x * x - 23.399999618530273 * x + 60.84000015258789);
  if (k <= 0) k = 1;
  double c = k * 0.5, f = x;
  for (; k > 0; k--) {
    f = c / f + x;
    c -= 0.5;
  }
  return 1. - std::exp(-x * x) * 0.5641895835477563 / f;  // 1/sqrt(pi)
}

int FloorLog2(float x) {
  // The exponent field of an IEEE single; memcpy keeps the type pun defined.
  std::int32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits >> 23) - 127;
}

int NumSD(double accuracy) {
  // Two-sided normal tails at (6 + i)/2 standard deviations, 7 digits.
  static const double limits[10] = {
      2.699796e-3, 4.652582e-4, 6.334248e-5, 6.795346e-6, 5.733031e-7,
      3.797912e-8, 1.973175e-9, 8.032001e-11, 2.559625e-12, 6.381783e-14};
  for (int i = 0; i < 10; i++) {
    if (accuracy >= limits[i]) return i + 6;
  }
  return 16;
}
