// Fisher's distribution with two colors at full double accuracy, on the log
// scale. With mu the approximate mean (the root of
// mu (m2 - n + mu) = odds (m1 - mu)(n - mu)), f(x) is proportional to
//   b(x; m1, mu/m1) b(n - x; m2, (n - mu)/m2) exp(x delta),
// two binomial terms centred near the mode and a correction delta that is 0
// up to rounding. Loader's form of each term has its error relative to
// ln f(x) - ln f(mode), not to ln choose(m1, x) (1e10 for 2e9 items).
// The normalising sum and the tails sum term ratios outward from the mode,
// with the remainder of a log-concave tail bounded geometrically.
#include "fishers.h"

#include <algorithm>
#include <cmath>

namespace {

// A tail is complete when its remainder bound falls below this part of it.
const double TAIL_TOL = 1E-18;

// The smaller root r of r (r + d) = P for d >= 0 or < 0, without cancellation;
// the other is r + d.
double smallerOfPair(double d, double P) {
  double ad = std::fabs(d);
  return 2. * P / (ad + std::sqrt(ad * ad + 4. * P));
}

}  // namespace

CFishersNCHypergeometricLog::CFishersNCHypergeometricLog(int n_, int m1_, int N_, double odds_)
    : n(n_), xMin(std::max(0, n_ - (N_ - m1_))), xMax(std::min(n_, m1_)) {
  if (odds_ == 0.) xMax = xMin;  // nothing of the first color is taken
  swap = odds_ > 1.;
  // Odds above 1 are odds below 1 for the other color: x' = n - x.
  w = swap ? 1. / odds_ : odds_;
  m1 = swap ? N_ - m1_ : m1_;
  m2 = N_ - m1;
  cxMin = swap ? n - xMax : xMin;
  cxMax = swap ? n - xMin : xMax;
  degenerate = xMin == xMax || odds_ == 0.;
  if (degenerate) return;

  double dn = n, dm1 = m1, dm2 = m2;
  // (1 - w) mu^2 + B mu - w m1 n = 0 with w <= 1; B < 0 only when w < 1.
  double B = w * (dm1 + dn) + dm2 - dn, C = w * dm1 * dn;
  double D = std::sqrt(B * B + 4. * (1. - w) * C);
  double mu = B >= 0. ? 2. * C / (B + D) : (D - B) / (2. * (1. - w));
  // The four factors mu, m1 - mu, n - mu, m2 - n + mu, with
  // mu (m2 - n + mu) = w (m1 - mu)(n - mu). The two that vanish at the end
  // of the support nearest mu come from that product, not by subtraction.
  double a, b, c, d;
  if (mu <= 0.5 * (cxMin + cxMax)) {
    b = dm1 - mu;
    c = dn - mu;
    double P = w * b * c;  // = a d, with d - a = m2 - n
    double diff = dm2 - dn;
    double s = smallerOfPair(diff, P);
    a = diff >= 0. ? s : s - diff;
    d = diff >= 0. ? s + diff : s;
  } else {
    a = mu;
    d = dm2 - dn + mu;
    double P = a * d / w;  // = b c, with b - c = m1 - n
    double diff = dm1 - dn;
    double s = smallerOfPair(diff, P);
    b = diff >= 0. ? s + diff : s;
    c = diff >= 0. ? s : s - diff;
  }
  // Extreme odds may underflow a factor; delta below absorbs any mismatch.
  const double tiny = 1E-300;
  a = std::max(a, tiny), b = std::max(b, tiny), c = std::max(c, tiny), d = std::max(d, tiny);
  p1 = a / dm1, q1 = b / dm1, p2 = c / dm2, q2 = d / dm2;
  delta = std::log(w) - std::log(a) + std::log(b) + std::log(c) - std::log(d);

  // The mode: the largest x with f(x) >= f(x - 1), found from near mu.
  x0 = (int)std::min(std::max(std::floor(a), (double)cxMin), (double)cxMax);
  while (x0 < cxMax && up(x0) >= 1.) x0++;
  while (x0 > cxMin && down(x0) > 1.) x0--;
  lnf0 = 0.;
  lnf0 = lnf(x0);

  // The window of terms that the normalising sum needs, relative to f(x0).
  double sum = 1., t = 1.;
  lo = x0;
  // A term that would leave the normal doubles stays out: beyond the
  // window every tail is summed on the log scale.
  while (lo > cxMin) {
    double r = down(lo);
    if (t * r < 1E-300) break;
    t *= r;
    lo--;
    sum += t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * sum) break;
  }
  hi = x0;
  t = 1.;
  while (hi < cxMax) {
    double r = up(hi);
    if (t * r < 1E-300) break;
    t *= r;
    hi++;
    sum += t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * sum) break;
  }
  lnSum = std::log(sum);
}

void CFishersNCHypergeometricLog::buildTails() {
  // Terms first, then running sums from each end, each with the mass
  // beyond the window, which is small but not negligible for the tails.
  int len = hi - lo + 1;
  below = (double *)R_alloc(len, sizeof(double));
  above = (double *)R_alloc(len, sizeof(double));
  double *term = above;
  term[x0 - lo] = 1.;
  for (int y = x0; y > lo; y--) term[y - 1 - lo] = term[y - lo] * down(y);
  for (int y = x0; y < hi; y++) term[y + 1 - lo] = term[y - lo] * up(y);
  double rlo = lo > cxMin ? term[0] * beyond(lo, false) : 0.;
  double rhi = hi < cxMax ? term[len - 1] * beyond(hi, true) : 0.;
  double s = rlo;
  for (int i = 0; i < len; i++) below[i] = s += term[i];
  s = rhi;
  for (int i = len - 1; i >= 0; i--) above[i] = s += term[i];
}

// One division each: the products of two counts stay below 4e18, exact
// enough in double.
double CFishersNCHypergeometricLog::up(int y) const {
  double dy = y;
  return (m1 - dy) * (n - dy) * w / ((dy + 1.) * ((double)m2 - n + dy + 1.));
}

double CFishersNCHypergeometricLog::down(int y) const {
  double dy = y;
  return dy * ((double)m2 - n + dy) / (((double)m1 - dy + 1.) * ((double)n - dy + 1.) * w);
}

double CFishersNCHypergeometricLog::lnf(int x) const {
  return LnBinomialTerm(x, m1)(p1, q1) + LnBinomialTerm((double)n - x, m2)(p2, q2) +
         ((double)x - x0) * delta - lnf0;
}

double CFishersNCHypergeometricLog::beyond(int x, bool upward) const {
  // The sum over y beyond x (x excluded) of f(y) / f(x), by term ratios.
  double sum = 0., t = 1.;
  int y = x;
  while (upward ? y < cxMax : y > cxMin) {
    double r = upward ? up(y) : down(y);
    t *= r;
    y += upward ? 1 : -1;
    sum += t;
    if (t == 0. || (r < 1. && t * r <= TAIL_TOL * (1. - r) * (1. + sum))) break;
  }
  return sum;
}

double CFishersNCHypergeometricLog::lnTailCanonical(int x, bool lower) {
  // The tail holding less than half the mass is summed; the other is its
  // complement, which on the log scale keeps the accuracy that a sum
  // rounded near 1 has lost, and keeps q(p(x)) = x where both are near 1.
  double direct = std::min(lnTailSummed(x, lower), 0.);
  if (direct <= -M_LN2) return direct;
  return std::log1p(-std::exp(std::min(lnTailSummed(x, !lower), 0.)));
}

double CFishersNCHypergeometricLog::lnTailSummed(int x, bool lower) {
  if (lower) {
    if (x < cxMin) return R_NegInf;
    if (x >= cxMax) return 0.;
    if (x >= lo && x <= hi) {
      if (!below) buildTails();
      return std::log(below[x - lo]) - lnSum;
    }
    if (x < lo) return lnf(x) + std::log1p(beyond(x, false)) - lnSum;
    // The rest lies beyond the window, below 1e-18 of the whole: its
    // complement is exact in double.
    return std::log1p(-std::exp(lnTailSummed(x, false)));
  }
  if (x < cxMin) return 0.;
  if (x >= cxMax) return R_NegInf;
  if (x + 1 >= lo && x + 1 <= hi) {
    if (!below) buildTails();
    return std::log(above[x + 1 - lo]) - lnSum;
  }
  if (x + 1 > hi) return lnf(x + 1) + std::log1p(beyond(x + 1, true)) - lnSum;
  return std::log1p(-std::exp(lnTailSummed(x, true)));
}

double CFishersNCHypergeometricLog::lnProbability(int x) const {
  if (x < xMin || x > xMax) return R_NegInf;
  if (degenerate) return x == xMin ? 0. : R_NegInf;
  return std::min(lnf(swap ? n - x : x) - lnSum, 0.);  // next to 1 it may round above
}

double CFishersNCHypergeometricLog::lnTail(int x, bool lower) {
  if (x < xMin) return lower ? R_NegInf : 0.;
  if (x >= xMax) return lower ? 0. : R_NegInf;
  if (degenerate) return lower ? (x >= xMin ? 0. : R_NegInf) : (x >= xMin ? R_NegInf : 0.);
  // P(X <= x) = P(X' > n - x - 1) with X' = n - X.
  return swap ? lnTailCanonical(n - x - 1, !lower) : lnTailCanonical(x, lower);
}
