// Fisher's distribution with two colors at full double accuracy, on the log
// scale. With mu the approximate mean (the root of
// mu (m2 - n + mu) = odds (m1 - mu)(n - mu)), f(x) is proportional to
//   b(x; m1, mu/m1) b(n - x; m2, (n - mu)/m2) exp(x delta),
// two binomial terms centred near the mode and a correction delta that is 0
// up to rounding. Loader's form of each term has its error relative to
// ln f(x) - ln f(mode), not to ln choose(m1, x) (1e10 for 2e9 items).
// The normalising sum and the tails sum term ratios outward from the mode,
// with the remainder of a log-concave tail bounded geometrically. Inside
// that window a probability is its ratio term over the sum; the binomial
// form serves only beyond it, where terms fall below 1e-17 of the mode's.
#include "fishers.h"

#include <algorithm>
#include <cmath>

namespace {

// A tail is complete when its remainder bound falls below this part of it.
const double TAIL_TOL = 1E-17;

// The smaller root r of r (r + d) = P for d >= 0 or < 0, without cancellation;
// the other is r + d.
double smallerOfPair(double d, double P) {
  double ad = std::fabs(d);
  return 2. * P / (ad + std::sqrt(ad * ad + 4. * P));
}

}  // namespace

// Ratios of neighbouring terms f(y + 1) / f(y) and f(y - 1) / f(y), from
// copies of the urn that a loop keeps in registers. One division each: the
// products of two counts stay below 4e18, exact enough in double.
struct CFishersNCHypergeometricLog::Ratios {
  double m1, m2n, n, w;  // m2n = m2 - n
  double up(double y) const { return (m1 - y) * (n - y) * w / ((y + 1.) * (m2n + y + 1.)); }
  double down(double y) const { return y * (m2n + y) / ((m1 - y + 1.) * (n - y + 1.) * w); }
};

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
  mu = B >= 0. ? 2. * C / (B + D) : (D - B) / (2. * (1. - w));

  // The mode: the largest x with f(x) >= f(x - 1), one step or two from mu.
  x0 = (int)std::min(std::max(std::floor(mu), (double)cxMin), (double)cxMax);
  while (x0 < cxMax && up(x0) >= 1.) x0++;
  while (x0 > cxMin && down(x0) > 1.) x0--;

  // The normalising sum: terms outward from the mode until the geometric
  // bound on the rest (ratios only fall further out) is below TAIL_TOL of
  // the sum. A term that would leave the normal doubles stays out: beyond
  // the window every value is taken on the log scale. A small window keeps
  // its terms; a large one recomputes them, by the same products, when asked.
  const Ratios R = ratios();
  double *store = inlineTerms;
  store[0] = 1.;
  double s = 1., t = 1., y = x0;
  int k = 0;
  while (y > cxMin) {
    double r = R.down(y), next = t * r;
    if (next < 1E-300) break;
    t = next, y -= 1., k++;
    if (k < INLINE_TERMS) store[k] = t;
    s += t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * s) break;
  }
  lo = x0 - k;
  tLo = t;
  t = 1., y = x0;
  int j = 0;
  while (y < cxMax) {
    double r = R.up(y), next = t * r;
    if (next < 1E-300) break;
    t = next, y += 1., j++;
    if (k + j < INLINE_TERMS) store[k + j] = t;
    s += t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * s) break;
  }
  hi = x0 + j;
  tHi = t;
  terms = k + j < INLINE_TERMS ? inlineTerms : nullptr;
  sum = s;
  lnSum = std::log(s);
}

CFishersNCHypergeometricLog::Ratios CFishersNCHypergeometricLog::ratios() const {
  return {(double)m1, (double)m2 - n, (double)n, w};
}

double CFishersNCHypergeometricLog::walk(int y) const {
  // The products of the constructor, in its order, so the value is the term it summed.
  const Ratios R = ratios();
  double t = 1.;
  for (double z = x0; z > y; z -= 1.) t = t * R.down(z);
  for (double z = x0; z < y; z += 1.) t = t * R.up(z);
  return t;
}

void CFishersNCHypergeometricLog::storeTerms() {
  const Ratios R = ratios();
  int k = x0 - lo;
  terms = (double *)R_alloc(hi - lo + 1, sizeof(double));
  terms[0] = 1.;
  double t = 1., z = x0;
  for (int i = 1; i <= k; i++, z -= 1.) terms[i] = t = t * R.down(z);
  t = 1., z = x0;
  for (int i = 1; i <= hi - x0; i++, z += 1.) terms[k + i] = t = t * R.up(z);
}

double CFishersNCHypergeometricLog::term(int y) {
  if (!terms) {
    // A few values by products from the mode; more pay for the whole window.
    if (++walks <= 4) return walk(y);
    storeTerms();
  }
  return terms[y <= x0 ? x0 - y : (x0 - lo) + (y - x0)];
}

void CFishersNCHypergeometricLog::prepareLn() {
  lnReady = true;
  double dn = n, dm1 = m1, dm2 = m2;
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
  lnf0 = 0.;
  lnf0 = lnf(x0);
}

void CFishersNCHypergeometricLog::prepareEdges() {
  // Ratios only fall further out, so each end's first ratio outward bounds
  // every term beyond it, and the rest by a geometric series.
  edgesReady = true;
  rLo = lo > cxMin ? down(lo) : 0.;
  rHi = hi < cxMax ? up(hi) : 0.;
  lnRLo = std::log(rLo), lnRHi = std::log(rHi);
  lnTLo = std::log(tLo), lnTHi = std::log(tHi);
  boundLo = rLo < 1. ? tLo * rLo / (1. - rLo) : R_PosInf;
  boundHi = rHi < 1. ? tHi * rHi / (1. - rHi) : R_PosInf;
}
double CFishersNCHypergeometricLog::windowSum(int y, bool lower) {
  // From the end of the window on that side, with the mass beyond it, which
  // is small but not negligible for the tails. The running sums of
  // buildTails add in the same order, so a value does not depend on which
  // of the two gave it.
  if (below) return lower ? below[y - lo] : above[y - lo];
  if (!terms) storeTerms();
  if (++tailsAsked > 4) {
    buildTails();
    return windowSum(y, lower);
  }
  if (lower) {
    double s = restBeyond(false);
    for (int z = lo; z <= y; z++) s += term(z);
    return s;
  }
  double s = restBeyond(true);
  for (int z = hi; z >= y; z--) s += term(z);
  return s;
}

double CFishersNCHypergeometricLog::restBeyond(bool upward) {
  double &rest = upward ? restHi : restLo;
  if (rest < 0.) {
    int end = upward ? hi : lo;
    rest = end == (upward ? cxMax : cxMin) ? 0. : (upward ? tHi : tLo) * beyond(end, upward);
  }
  return rest;
}

void CFishersNCHypergeometricLog::buildTails() {
  int len = hi - lo + 1;
  below = (double *)R_alloc(len, sizeof(double));
  above = (double *)R_alloc(len, sizeof(double));
  double s = restBeyond(false);
  if (!terms) storeTerms();
  for (int z = lo; z <= hi; z++) below[z - lo] = s += term(z);
  s = restBeyond(true);
  for (int z = hi; z >= lo; z--) above[z - lo] = s += term(z);
}

double CFishersNCHypergeometricLog::up(int y) const { return ratios().up(y); }

double CFishersNCHypergeometricLog::down(int y) const { return ratios().down(y); }

double CFishersNCHypergeometricLog::lnf(int x) {
  if (!lnReady) prepareLn();
  return LnBinomialTerm(x, m1)(p1, q1) + LnBinomialTerm((double)n - x, m2)(p2, q2) +
         ((double)x - x0) * delta - lnf0;
}

double CFishersNCHypergeometricLog::lnBeyondWindow(int y) {
  if (!edgesReady) prepareEdges();
  return y < lo ? lnTLo + (double)(lo - y) * lnRLo : lnTHi + (double)(y - hi) * lnRHi;
}

double CFishersNCHypergeometricLog::beyond(int x, bool upward) const {
  // The sum over y beyond x (x excluded) of f(y) / f(x), by term ratios.
  const Ratios R = ratios();
  double sum = 0., t = 1., y = x;
  while (upward ? y < cxMax : y > cxMin) {
    double r = upward ? R.up(y) : R.down(y);
    t *= r;
    y += upward ? 1. : -1.;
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
    if (x >= lo && x <= hi) return std::log(windowSum(x, true)) - lnSum;
    if (x < lo) return lnf(x) + std::log1p(beyond(x, false)) - lnSum;
    // The rest lies beyond the window, below 1e-17 of the whole: its
    // complement is exact in double.
    return std::log1p(-std::exp(lnTailSummed(x, false)));
  }
  if (x < cxMin) return 0.;
  if (x >= cxMax) return R_NegInf;
  if (x + 1 >= lo && x + 1 <= hi) return std::log(windowSum(x + 1, false)) - lnSum;
  if (x + 1 > hi) return lnf(x + 1) + std::log1p(beyond(x + 1, true)) - lnSum;
  return std::log1p(-std::exp(lnTailSummed(x, true)));
}

int CFishersNCHypergeometricLog::tailShortcut(int x, bool lower) {
  // exp() gives 0 below about -745.1; 1 - e is 1 in double for e below
  // 2^-54 = 5.6e-17, and the window leaves less than 1e-17 outside.
  const double LN_ZERO = -746., NEAR_ONE = 1.4E-17;
  if (!edgesReady) prepareEdges();
  if (lower) {
    if (x < lo) return lnBeyondWindow(x) - std::log1p(-rLo) - lnSum < LN_ZERO ? 0 : -1;
    if (x >= hi && boundHi < NEAR_ONE * sum) return 1;
  } else {
    if (x + 1 > hi) return lnBeyondWindow(x + 1) - std::log1p(-rHi) - lnSum < LN_ZERO ? 0 : -1;
    if (x + 1 <= lo && boundLo < NEAR_ONE * sum) return 1;
  }
  return -1;
}

double CFishersNCHypergeometricLog::lnProbability(int x) {
  if (x < xMin || x > xMax) return R_NegInf;
  if (degenerate) return x == xMin ? 0. : R_NegInf;
  int y = swap ? n - x : x;
  // Next to 1 the logarithm may round above 0.
  if (y >= lo && y <= hi) return std::min(std::log(term(y)) - lnSum, 0.);
  return std::min(lnf(y) - lnSum, 0.);
}

double CFishersNCHypergeometricLog::probability(int x) {
  if (x < xMin || x > xMax) return 0.;
  if (degenerate) return x == xMin ? 1. : 0.;
  int y = swap ? n - x : x;
  if (y >= lo && y <= hi) return std::min(term(y) / sum, 1.);
  // Below the smallest subnormal by the bound, the binomial form is not needed.
  if (lnBeyondWindow(y) - lnSum < -746.) return 0.;
  return std::exp(std::min(lnf(y) - lnSum, 0.));
}

double CFishersNCHypergeometricLog::lnTail(int x, bool lower) {
  if (x < xMin) return lower ? R_NegInf : 0.;
  if (x >= xMax) return lower ? 0. : R_NegInf;
  if (degenerate) return lower ? (x >= xMin ? 0. : R_NegInf) : (x >= xMin ? R_NegInf : 0.);
  // P(X <= x) = P(X' > n - x - 1) with X' = n - X.
  return swap ? lnTailCanonical(n - x - 1, !lower) : lnTailCanonical(x, lower);
}

double CFishersNCHypergeometricLog::tail(int x, bool lower) {
  if (!degenerate && x >= xMin && x < xMax) {
    int s = swap ? tailShortcut(n - x - 1, !lower) : tailShortcut(x, lower);
    if (s >= 0) return s;
  }
  return std::exp(lnTail(x, lower));
}
