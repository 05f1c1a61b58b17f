// Binomial probabilities on the log scale by Loader's saddle-point form:
// ln(choose(m, x) p^x q^(m - x)) = stirlerr(m) - stirlerr(x) - stirlerr(m - x)
//   - bd0(x, m p) - bd0(m - x, m q) - ln(2 pi x (m - x) / m) / 2,
// where every part is small near the mean, so the error stays relative to
// the result even for m near 2e9 (ln choose(m, x) alone has 1e-6 of rounding).
// C. Loader (2000), Fast and accurate computation of binomial probabilities.
#include "numeric.h"

#include <cmath>

namespace {

const double LN_2PI = 1.837877066409345483560659472811;  // ln(2 pi)
const double LN_SQRT_2PI = 0.918938533204672741780329736406;
const double TWO_PI = 6.283185307179586476925286766559;

// StirlingError(k) for k = 1 ... 15, from 50-digit arithmetic.
const double STIRLING_ERROR_SMALL[15] = {
    0.081061466795327258219670263594382, 0.041340695955409294093822081407118,
    0.027677925684998339148789292746245, 0.020790672103765093111522771767849,
    0.016644691189821192163194865373593, 0.013876128823070747998745727023763,
    0.011896709945891770095055724117659, 0.010411265261972096497478567132535,
    0.009255462182712732917728636633100, 0.008330563433362871256469318659629,
    0.007573675487951840794972024211595, 0.006942840107209529865664152663475,
    0.006408994188004207068439631082978, 0.005951370112758847735624416046469,
    0.005554733551962801371038689959792};

}  // namespace

double StirlingError(double k) {
  // ln(k!) - ln(sqrt(2 pi k) (k/e)^k); below 16 the series is not yet
  // accurate: whole k take their exact values, others lgamma, whose
  // absolute error there is near 1e-15.
  if (k <= 15.) {
    if (k <= 0.) return 0.;
    if (k == std::floor(k)) return STIRLING_ERROR_SMALL[(int)k - 1];
    return std::lgamma(k + 1.) - (k + 0.5) * std::log(k) + k - LN_SQRT_2PI;
  }
  const double S0 = 1. / 12., S1 = 1. / 360., S2 = 1. / 1260., S3 = 1. / 1680., S4 = 1. / 1188.;
  double k2 = k * k;
  if (k > 500.) return (S0 - S1 / k2) / k;
  if (k > 80.) return (S0 - (S1 - S2 / k2) / k2) / k;
  if (k > 35.) return (S0 - (S1 - (S2 - S3 / k2) / k2) / k2) / k;
  return (S0 - (S1 - (S2 - (S3 - S4 / k2) / k2) / k2) / k2) / k;
}

double DevianceTerm(double x, double M) {
  // x ln(x / M) + M - x; near M as a series in v = (x - M) / (x + M),
  // where the direct form would cancel.
  if (std::fabs(x - M) < 0.1 * (x + M)) {
    double v = (x - M) / (x + M), v2 = v * v;
    double s = (x - M) * v, ej = 2. * x * v;
    for (int j = 1; j < 1000; j++) {
      ej *= v2;
      double s1 = s + ej / (2 * j + 1);
      if (s1 == s) return s1;
      s = s1;
    }
    return s;
  }
  return x * std::log(x / M) + M - x;
}

LnBinomialTerm::LnBinomialTerm(double x_, double m_) : x(x_), m(m_), base(0.) {
  // ln(2 pi x (m - x) / m) from m - x, which is exact: near x = m, 1 - x / m
  // keeps only the rounding of x / m (1e-8 of it at m = 5e8, m - x = 4).
  if (x > 0. && x < m)
    base = StirlingError(m) - StirlingError(x) - StirlingError(m - x) -
           0.5 * std::log(TWO_PI * x * ((m - x) / m));
}

double LnBinomialTerm::loaderForm(double p, double q) const {
  return base - DevianceTerm(x, m * p) - DevianceTerm(m - x, m * q);
}

// ln p and ln q from whichever of the pair is accurate near 1.
double LnBinomialTerm::operator()(double p, double q) const {
  if (loader(p, q)) return loaderForm(p, q);
  return operator()(p, q, q < 0.5 ? std::log1p(-q) : std::log(p),
                    p < 0.5 ? std::log1p(-p) : std::log(q));
}

double LnBinomialTerm::operator()(double p, double q, double lnq) const {
  if (loader(p, q)) return loaderForm(p, q);
  return operator()(p, q, q < 0.5 ? std::log1p(-q) : std::log(p), lnq);
}

double LnBinomialTerm::operator()(double p, double q, double lnp, double lnq) const {
  if (loader(p, q)) return loaderForm(p, q);
  if (x <= 0.) return m == 0. ? 0. : m * lnq;
  if (x >= m) return m * lnp;
  // Where p or q has left the normal doubles, m p or m q no longer carries
  // its ulps; ln p and ln q still do, and the result is then far from 0.
  return Rf_lchoose(m, x) + x * lnp + (m - x) * lnq;
}
