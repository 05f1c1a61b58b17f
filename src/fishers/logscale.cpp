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
// At odds 1 the values are R's central hypergeometric ones.
#include "fishers.h"

#include <algorithm>
#include <cmath>

namespace {

// A tail is complete when its remainder bound falls below this part of it.
const double TAIL_TOL = 1E-17;


}  // namespace

// Ratios of neighbouring terms f(y + 1) / f(y) and f(y - 1) / f(y), from
// copies of the urn that a loop keeps in registers. The products of two
// counts stay below 4e18, exact enough in double.
struct CFishersNCHypergeometricLog::Ratios {
  double m1, m2n, n, w;  // m2n = m2 - n
  double num(double y, bool upward) const {
    return upward ? (m1 - y) * (n - y) * w : y * (m2n + y);
  }
  double den(double y, bool upward) const {
    return upward ? (y + 1.) * (m2n + y + 1.) : (m1 - y + 1.) * (n - y + 1.) * w;
  }
  double ratio(double y, bool upward) const { return num(y, upward) / den(y, upward); }
  double up(double y) const { return ratio(y, true); }
  double down(double y) const { return ratio(y, false); }
};

namespace {

// Four steps outward from y by one division: with a_i / b_i the ratios of
// the steps, step j is t a_0..a_j b_j+1..b_3 / (b_0..b_3), and the four
// sum by Horner's rule. Counts of 2e9 keep every product of four within
// the doubles, and odds of at least BLOCK_ODDS keep those with odds in them
// normal.
const double BLOCK_ODDS = 1E-70;

struct Block {
  double a0, a1, a2, a3, c0, c1, c2, inv;  // c_j = b_j+1 .. b_3
  inline __attribute__((always_inline))
  Block(const CFishersNCHypergeometricLog::Ratios &R, double y, bool upward) {
    double d = upward ? 1. : -1.;
    a0 = R.num(y, upward), a1 = R.num(y + d, upward);
    a2 = R.num(y + 2. * d, upward), a3 = R.num(y + 3. * d, upward);
    double b0 = R.den(y, upward), b1 = R.den(y + d, upward);
    double b2 = R.den(y + 2. * d, upward), b3 = R.den(y + 3. * d, upward);
    c2 = b3, c1 = b2 * c2, c0 = b1 * c1;
    inv = 1. / (b0 * c0);
  }
  // f at step j + 1 over f at y.
  double ratio(int j) const {
    switch (j) {
      case 0: return a0 * c0 * inv;
      case 1: return a0 * a1 * c1 * inv;
      case 2: return a0 * a1 * a2 * c2 * inv;
      default: return a0 * a1 * a2 * a3 * inv;
    }
  }
  double sum() const { return a0 * (c0 + a1 * (c1 + a2 * (c2 + a3))) * inv; }
};

// One side of the window from the mode x0 toward `end`: blocks of four
// while they stay inside the support and the doubles, then single steps;
// the first ratio of a block bounds its last. Returns the steps taken and
// adds their terms to s. Everything in locals, so that the loop carries
// its sum in a register. With `out`, the terms go there too, as
// fillSide computes them, while they fit in `room`.
template <bool UP, bool STORE = false>
int walkSide(const CFishersNCHypergeometricLog::Ratios R, int x0, int end, bool useBlocks,
             double &sum, int &blocks, double &last, double *out = nullptr, int room = 0) {
  const double d = UP ? 1. : -1., e = end;
  double y = x0, t = 1., s = sum;
  int k = 0, q = 0;
  bool done = false;
  if (useBlocks) {
    while (UP ? y + 4. <= e : y - 4. >= e) {
      Block B(R, y, UP);
      double next = t * B.ratio(3);
      if (next < 1E-300) break;
      if (STORE && k + 4 <= room)
        out[k] = t * B.ratio(0), out[k + 1] = t * B.ratio(1), out[k + 2] = t * B.ratio(2),
        out[k + 3] = next;
      s += t * B.sum();
      t = next, y += 4. * d, k += 4, q++;
      double r = B.ratio(0);
      if (r < 1. && t * r <= TAIL_TOL * (1. - r) * s) {
        done = true;
        break;
      }
    }
  }
  while (!done && (UP ? y < e : y > e)) {
    double r = R.ratio(y, UP), next = t * r;
    if (next < 1E-300) break;
    if (STORE && k < room) out[k] = next;
    t = next, y += d, k++;
    s += t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * s) break;
  }
  sum = s, blocks = q, last = t;
  return k;
}

}  // namespace

CFishersNCHypergeometricLog::CFishersNCHypergeometricLog(int n_, int m1_, int N_, double odds_,
                                                         bool keepTerms)
    : CanonicalUrn(n_, m1_, N_, odds_) {
  // At odds 1 the distribution is the central one, whose values R has
  // without a normalising sum.
  if (degenerate || central) return;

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
  // the window every value is taken on the log scale. The terms are not
  // kept: a value recomputes its own by the same products, and many values
  // store the window once.
  double s = 1.;
  if (keepTerms) {
    // Tails read every term of a side: keep a small window as it is walked.
    const Ratios R = ratios();
    bool useBlocks = w >= BLOCK_ODDS;
    int room = INLINE_TERMS - 1;
    int k = walkSide<false, true>(R, x0, cxMin, useBlocks, s, blocksDown, tLo, inlineTerms + 1, room);
    room = std::max(room - k, 0);
    int j = walkSide<true, true>(R, x0, cxMax, useBlocks, s, blocksUp, tHi, inlineTerms + 1 + k, room);
    lo = x0 - k, hi = x0 + j;
    if (k + j < INLINE_TERMS) {
      inlineTerms[0] = 1.;
      terms = inlineTerms;
    }
  } else {
    lo = x0 - side(false, s, blocksDown, tLo);
    hi = x0 + side(true, s, blocksUp, tHi);
  }
  sum = s;
  lnSum = std::log(s);
}

int CFishersNCHypergeometricLog::side(bool upward, double &s, int &blocks, double &t) const {
  return upward ? walkSide<true>(ratios(), x0, cxMax, w >= BLOCK_ODDS, s, blocks, t)
                : walkSide<false>(ratios(), x0, cxMin, w >= BLOCK_ODDS, s, blocks, t);
}

CFishersNCHypergeometricLog::Ratios CFishersNCHypergeometricLog::ratios() const {
  return {(double)m1, (double)m2 - n, (double)n, w};
}

double CFishersNCHypergeometricLog::walk(int y) const {
  // The constructor's products in its order, so the value is the term it summed.
  const Ratios R = ratios();
  bool upward = y > x0;
  int steps = upward ? y - x0 : x0 - y, blocks = upward ? blocksUp : blocksDown;
  double t = 1., z = x0, d = upward ? 1. : -1.;
  for (int q = 0; q < blocks && steps > 0; q++, steps -= 4, z += 4. * d) {
    Block B(R, z, upward);
    if (steps <= 4) return t * B.ratio(steps - 1);
    t = t * B.ratio(3);
  }
  for (; steps > 0; steps--, z += d) t = t * R.ratio(z, upward);
  return t;
}

void CFishersNCHypergeometricLog::storeTerms() {
  int k = x0 - lo, len = hi - lo + 1;
  terms = len <= INLINE_TERMS ? inlineTerms : (double *)R_alloc(len, sizeof(double));
  terms[0] = 1.;
  fillSide(false, terms + 1, k);
  fillSide(true, terms + k + 1, hi - x0);
}

void CFishersNCHypergeometricLog::fillSide(bool upward, double *out, int steps) const {
  const Ratios R = ratios();
  int blocks = upward ? blocksUp : blocksDown, i = 0;
  double t = 1., z = x0, d = upward ? 1. : -1.;
  for (int q = 0; q < blocks; q++, z += 4. * d) {
    Block B(R, z, upward);
    for (int j = 0; j < 4; j++) out[i++] = t * B.ratio(j);
    t = out[i - 1];
  }
  for (; i < steps; z += d) out[i++] = t = t * R.ratio(z, upward);
}

double CFishersNCHypergeometricLog::term(int y) {
  if (!terms) {
    // A few values by products from the mode; more pay for the whole window.
    if (++walks <= 4) return walk(y);
    storeTerms();
  }
  return terms[index(y)];
}

int CFishersNCHypergeometricLog::index(int y) const {
  return y <= x0 ? x0 - y : (x0 - lo) + (y - x0);
}

void CFishersNCHypergeometricLog::prepareLn() {
  lnReady = true;
  double dn = n, dm1 = m1, dm2 = m2;
  // The four factors a = mu, b = m1 - mu, c = n - mu, d = m2 - n + mu, with
  // a d = w b c. Near an end of the support two of them are small offsets
  // of huge counts: formed from mu by subtraction they keep only the digits
  // mu has (2e-7 in 1e9), and m2 ln(d / m2) turns that into 1e-5 far out.
  // So the root is solved for its offset from the nearer end, where the
  // equation's coefficients are exact integers, and each factor is an
  // integer plus or minus that offset, the minus only of at most half its size.
  double width = (double)cxMax - cxMin;
  // From cxMin: a = al + u, d = de + u, b = be - u, c = ga - u, al de = 0.
  double al = cxMin, de = dm2 - dn + cxMin, be = dm1 - cxMin, ga = dn - cxMin;
  double B = al + de + w * (be + ga), C = w * be * ga;
  double u = 2. * C / (B + std::sqrt(B * B + 4. * (1. - w) * C));
  double a, b, c, d;
  if (u <= 0.5 * width) {
    a = al + u, d = de + u, b = be - u, c = ga - u;
  } else {
    // From cxMax: b = be + v, c = ga + v, a = al - v, d = de - v, be ga = 0.
    al = cxMax, de = dm2 - dn + cxMax, be = dm1 - cxMax, ga = dn - cxMax;
    B = al + de + w * (be + ga);
    // B^2 - 4 (1 - w) al de as a sum of non-negative terms.
    double S = be + ga, E = (al - de) * (al - de) + w * (2. * S * (al + de) + w * S * S + 4. * al * de);
    double v = 2. * al * de / (B + std::sqrt(E));
    a = al - v, d = de - v, b = be + v, c = ga + v;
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
  // terms[k] is f(x0 - k) for k <= x0 - lo, then f(x0 + j) at x0 - lo + j.
  int nDown = x0 - lo;
  if (lower) {
    double s = restBeyond(false);
    for (int i = nDown; i >= std::max(x0 - y, 0); i--) s += terms[i];
    for (int i = nDown + 1; i <= nDown + y - x0; i++) s += terms[i];
    return s;
  }
  double s = restBeyond(true);
  for (int i = nDown + hi - x0; i >= nDown + std::max(y - x0, 1); i--) s += terms[i];
  for (int i = 0; i <= x0 - y; i++) s += terms[i];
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
  for (int z = lo; z <= hi; z++) below[z - lo] = s += terms[index(z)];
  s = restBeyond(true);
  for (int z = hi; z >= lo; z--) above[z - lo] = s += terms[index(z)];
}

double CFishersNCHypergeometricLog::up(int y) const { return ratios().up(y); }

double CFishersNCHypergeometricLog::down(int y) const { return ratios().down(y); }

double CFishersNCHypergeometricLog::lnf(int x) {
  if (!lnReady) prepareLn();
  return LnBinomialTerm(x, m1)(p1, q1) + LnBinomialTerm((double)n - x, m2)(p2, q2) +
         ((double)x - x0) * delta - lnf0;
}

double CFishersNCHypergeometricLog::extended(int y) const {
  // Near the window, continuing its products costs less than the binomial
  // form; 0 where that would take too many steps or leave the doubles.
  const int MAX_STEPS = 128;
  bool upward = y > hi;
  int steps = upward ? y - hi : lo - y;
  if (steps > MAX_STEPS) return 0.;
  const Ratios R = ratios();
  double t = upward ? tHi : tLo, z = upward ? hi : lo, d = upward ? 1. : -1.;
  for (; steps > 0; steps--, z += d) {
    t = t * R.ratio(z, upward);
    if (t < 1E-300) return 0.;
  }
  return t;
}

double CFishersNCHypergeometricLog::lnOutside(int y) {
  double t = extended(y);
  return t > 0. ? std::log(t) : lnf(y);
}

double CFishersNCHypergeometricLog::lnBeyondWindow(int y) {
  if (!edgesReady) prepareEdges();
  return y < lo ? lnTLo + (double)(lo - y) * lnRLo : lnTHi + (double)(y - hi) * lnRHi;
}

double CFishersNCHypergeometricLog::beyond(int x, bool upward) const {
  // The sum over y beyond x (x excluded) of f(y) / f(x), by the window's
  // walk from x: it stops where the rest is below TAIL_TOL of 1 + the sum.
  // Summed onto 1, it is accurate as a part of 1 + the sum, which is how
  // every caller uses it.
  double s = 1., t;
  int blocks;
  if (upward) walkSide<true>(ratios(), x, cxMax, w >= BLOCK_ODDS, s, blocks, t);
  else walkSide<false>(ratios(), x, cxMin, w >= BLOCK_ODDS, s, blocks, t);
  return s - 1.;
}

double CFishersNCHypergeometricLog::lnTailCanonical(int x, bool lower) {
  // The tail holding less than half the mass is summed; the other is its
  // complement, which on the log scale keeps the accuracy that a sum
  // rounded near 1 has lost, and keeps q(p(x)) = x where both are near 1.
  // Past the mode the other tail is tried first: where it is plainly below
  // 1/2 the rule below would return its complement anyway.
  if (lower ? x >= x0 : x < x0) {
    double other = std::min(lnTailSummed(x, !lower), 0.);
    if (other < -M_LN2 - 1E-9) return std::log1p(-std::exp(other));
  }
  double direct = std::min(lnTailSummed(x, lower), 0.);
  if (direct <= -M_LN2) return direct;
  return std::log1p(-std::exp(std::min(lnTailSummed(x, !lower), 0.)));
}

double CFishersNCHypergeometricLog::lnTailSummed(int x, bool lower) {
  if (lower) {
    if (x < cxMin) return R_NegInf;
    if (x >= cxMax) return 0.;
    if (x >= lo && x <= hi) return std::log(windowSum(x, true)) - lnSum;
    if (x < lo) return lnOutside(x) + std::log1p(beyond(x, false)) - lnSum;
    // The rest lies beyond the window, below 1e-17 of the whole: its
    // complement is exact in double.
    return std::log1p(-std::exp(lnTailSummed(x, false)));
  }
  if (x < cxMin) return 0.;
  if (x >= cxMax) return R_NegInf;
  if (x + 1 >= lo && x + 1 <= hi) return std::log(windowSum(x + 1, false)) - lnSum;
  if (x + 1 > hi) return lnOutside(x + 1) + std::log1p(beyond(x + 1, true)) - lnSum;
  return std::log1p(-std::exp(lnTailSummed(x, true)));
}

int CFishersNCHypergeometricLog::tailShortcut(int x, bool lower) {
  // exp() gives 0 below about -745.1; 1 - e is 1 in double for e below
  // 2^-54 = 5.6e-17, and the window leaves less than 1e-17 outside.
  const double LN_ZERO = -746., NEAR_ONE = 1.4E-17;
  if (lower ? x >= lo && x < hi : x + 1 > lo && x + 1 <= hi) return -1;  // inside the window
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
  if (central) return Rf_dhyper(x, m1, m2, n, 1);
  int y = swap ? n - x : x;
  // Next to 1 the logarithm may round above 0.
  if (y >= lo && y <= hi) return std::min(std::log(term(y)) - lnSum, 0.);
  return std::min(lnOutside(y) - lnSum, 0.);
}

double CFishersNCHypergeometricLog::probability(int x) {
  if (x < xMin || x > xMax) return 0.;
  if (degenerate) return x == xMin ? 1. : 0.;
  // R's linear value: the product of its binomial terms, without a logarithm.
  if (central) return Rf_dhyper(x, m1, m2, n, 0);
  int y = swap ? n - x : x;
  if (y >= lo && y <= hi) return std::min(term(y) / sum, 1.);
  if (double t = extended(y)) return t / sum;
  // Below the smallest subnormal by the bound, the binomial form is not needed.
  if (lnBeyondWindow(y) - lnSum < -746.) return 0.;
  return std::exp(std::min(lnf(y) - lnSum, 0.));
}

double CFishersNCHypergeometricLog::lnTail(int x, bool lower) {
  if (x < xMin) return lower ? R_NegInf : 0.;
  if (x >= xMax) return lower ? 0. : R_NegInf;
  if (degenerate) return lower ? (x >= xMin ? 0. : R_NegInf) : (x >= xMin ? R_NegInf : 0.);
  if (central) return Rf_phyper(x, m1, m2, n, lower, 1);
  // P(X <= x) = P(X' > n - x - 1) with X' = n - X.
  return swap ? lnTailCanonical(n - x - 1, !lower) : lnTailCanonical(x, lower);
}

double CFishersNCHypergeometricLog::tail(int x, bool lower) {
  // Off odds 1, exp of the log-scale value; R's linear tail sums its own terms.
  if (central) return Rf_phyper(x, m1, m2, n, lower, 0);
  if (!degenerate && x >= xMin && x < xMax) {
    int s = swap ? tailShortcut(n - x - 1, !lower) : tailShortcut(x, lower);
    if (s >= 0) return s;
  }
  return std::exp(lnTail(x, lower));
}
