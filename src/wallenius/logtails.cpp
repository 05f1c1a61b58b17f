// Tails of Wallenius' distribution as one integral each. In the urn's
// continuous-time form every item of the first color rings at an Exp(w)
// time and every other at an Exp(1) time, and items leave in the order
// they ring; X <= x exactly when the (n - x)-th ring of the second color
// comes before the (x + 1)-th of the first. Either ring may be the one
// integrated over: the (k + 1)-th of M Exp(a) times has density
// a (M - k) b(k; M, 1 - e^(-a t)), so over t > 0
//   P(X <= x) = (m2 - n + x + 1) int b(n - x - 1; m2, 1 - e^-t) P(Bin(m1, 1 - e^-wt) <= x) dt
//             = w (m1 - x) int b(x; m1, 1 - e^-wt) P(Bin(m2, 1 - e^-t) >= n - x) dt,
//   P(X > x)  = w (m1 - x) int b(x; m1, 1 - e^-wt) P(Bin(m2, 1 - e^-t) <= n - x - 1) dt
//             = (m2 - n + x + 1) int b(n - x - 1; m2, 1 - e^-t) P(Bin(m1, 1 - e^-wt) >= x + 1) dt,
// with b the binomial probability. The binomial tails are the survival
// function and the distribution function of a sum of exponentials, so
// each product is log-concave, and the point integral's rule holds for it.
// The ring integrated over is the one whose time is the sharper in ln t:
// a sharp distribution function against a broad density would leave the
// rule a long flat side to cover at the step of the cliff.
#include "wallenius.h"

#include <Rmath.h>

#include <cmath>
#include <utility>

namespace {

// Terms of a binomial tail beyond the first, relative to it. The k-th
// ratio of a term to the one before is alpha_k rho, with
// alpha_k = (A - k + 1) / (B + k) a function of the count alone (A = c,
// B = Mc - c from c down, where rho = q / p; A = Mc - c - 1, B = c + 1 from
// c + 1 up, where rho = p / q). So the k-th term is beta_k r^k, with
// r = alpha_1 rho and beta_k the product of alpha_j / alpha_1 <= 1, and a
// node pays multiplications where each ratio would cost it a division.
// The tables hold SERIES_TERMS terms; beyond, R's beta function costs less.
const int SERIES_TERMS = 512;
static_assert(SERIES_TERMS == 1 << 9, "the series check takes r^SERIES_TERMS by 9 squarings");
const int SERIES_CHUNK = 64;  // coefficients filled at a time, as terms are asked for

struct SeriesTable {
  double A = -1., B = -1.;
  int filled = 0;  // alpha and beta hold entries 1 .. filled
  double alpha[SERIES_TERMS + 8], beta[SERIES_TERMS + 8];

  // ln(alpha_j / alpha_1) <= -(j - 1) (1 / A + 1 / (B + K)) for j <= K, so
  // the table's last term is at most r^K shrink, where the series has more
  // terms than the table.
  double shrink = 0.;
  void key(double A_, double B_) {
    if (A_ == A && B_ == B) return;
    A = A_, B = B_, filled = 0, alpha[0] = beta[0] = 1.;
    const double K = SERIES_TERMS;
    shrink = A > K ? std::exp(-0.5 * K * (K - 1.) * (1. / A + 1. / (B + K))) : 0.;
  }
  void fill(int k) {
    double toBeta = (B + 1.) / A;  // 1 / alpha_1
    for (; filled < k; filled++) {
      int j = filled + 1;
      // Past the last term the ratio is 0, and so are the terms.
      alpha[j] = j <= A ? (A - j + 1.) / (B + j) : 0.;
      beta[j] = beta[j - 1] * (alpha[j] * toBeta);
    }
  }
  // The sum of the terms, which start at r = alpha_1 rho <= 1, until what is
  // left (at most the next term over 1 less its ratio, the ratios falling) is
  // below tol of 1 plus the sum; NaN when the table's terms do not reach it.
  double rest(double rho, double tol) {
    double r = alpha1() * rho;
    if (!(r <= 1.)) return R_NaN;
    if (r == 0.) return 0.;
    // Where even the bound on the table's last term is not small, the beta
    // function is asked at once; r^K by squarings (K = 2^9).
    if (A > SERIES_TERMS) {
      double rK = r;
      for (int i = 0; i < 9; i++) rK *= rK;
      if (rK * shrink > 0.1 * tol) return R_NaN;
    }
    // Blocks of eight terms, each a polynomial in r by Estrin's scheme
    // times its first power, with the end tested once a block: term by
    // term, the powers and the test cost more than the terms. All terms
    // are positive, so the grouping loses nothing.
    double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4, power = r, total = 0.;
    for (int k = 1; k <= SERIES_TERMS; k += 8) {
      if (filled < k + 8) fill(std::min(filled + SERIES_CHUNK, SERIES_TERMS + 5));
      const double *b = beta + k;
      double block = ((b[0] + b[1] * r) + r2 * (b[2] + b[3] * r)) +
                     r4 * ((b[4] + b[5] * r) + r2 * (b[6] + b[7] * r));
      total += block * power;
      power *= r8;
      if (b[8] * power <= tol * (1. - alpha[k + 8] * rho) * (1. + total)) return total;
    }
    return R_NaN;
  }
  double alpha1() const { return A / (B + 1.); }
};

// The two tables of the count being summed, keyed by (A, B): they are
// functions of those alone, so a value does not depend on what was asked
// before it.
SeriesTable seriesDown, seriesUp;

// A node's binomial tail is wanted to NODE_TOL of the integrand's peak, and
// to no better than 1e-4 of itself: nodes far down the flanks weigh little
// in the sum. lnWeight is the rest of the node's ln, relative to the peak.
// A node is off by at most NODE_TOL times its sum over its first term,
// which in the bulk reaches some 40: over some 20 nodes, at most about
// 2e-10 of the integral, and in practice far less.
const double NODE_TOL = 1E-13;
// The tolerance needs no digits: a power of 2 at most e^-lnWeight costs
// no exponential, and at worst a term more.
double seriesTolerance(double floor, double lnWeight) {
  if (!(lnWeight < 0.)) return std::min(floor, 1E-4);
  if (lnWeight < -20.8) return 1E-4;  // NODE_TOL e^20.8 > 1e-4
  int k = (int)(-lnWeight * 1.4426950408889634);  // -lnWeight / ln 2, at most 30
  return std::min(std::max(floor, NODE_TOL * (double)(1u << k)), 1E-4);
}

struct TailIntegrand final : LnConcave {
  LnBinomialTerm order, count, next;
  double a, k, M;     // density of the (k + 1)-th of M times at rate a
  double ac, c, Mc;   // chance of at most c of Mc successes, at rate ac
  bool rung;          // success: rung by t (chance p), else not yet (chance q)
  double shift = 0.;
  bool shifted = false;
  // About the peak s0 (once referenced), each factor's ln is its value at s0
  // plus k ln(p(t) / p(s0)) - (M - k) a (t - s0), the ratio's ln from
  // p(t) / p(s0) = 1 - expm1(-a (t - s0)) / expm1(a s0): no Loader's terms
  // at the nodes, and no differences of ln's that in urns of 1e9 items are
  // themselves near 1e9.
  bool referenced = false;
  double s0 = 0., ra0 = 0., pc0 = 0., qc0 = 0., rc0 = 0., lnpc0 = 0.;
  double lnOrder0 = 0., term00 = 0.;
  double lnNextRatio;  // ln((Mc - c) / (c + 1)), the binomial coefficients' ratio
  TailIntegrand(double k_, double M_, double a_, double c_, double Mc_, double ac_, bool rung_)
      : order(k_, M_), count(c_, Mc_), next(c_ + 1., Mc_), a(a_), k(k_), M(M_), ac(ac_), c(c_),
        Mc(Mc_), rung(rung_), lnNextRatio(std::log((Mc_ - c_) / (c_ + 1.))) {}

  // Loader's form of the term, which asks for ln p and ln q only where p or
  // q leaves the normal doubles or the count is 0 or all of them: only there
  // is the ln of 1 - e^-u taken (that of e^-u is -u). pIsExp says which of
  // p and q is e^-u.
  static double term(const LnBinomialTerm &b, double p, double q, double u, bool pIsExp) {
    if (b.loader(p, q)) return b(p, q, R_NaN, R_NaN);
    double other = u < M_LN2 ? std::log(pIsExp ? q : p) : std::log1p(-(pIsExp ? p : q));
    return pIsExp ? b(p, q, -u, other) : b(p, q, other, -u);
  }

  // ln P(Bin(Mc, pi) <= c), pi the chance of a success by t, and
  // ln b(c; Mc, pi) in *lnb unless it is null; the series to the tolerance
  // above, with lnWeight the ln of the node's other factor.
  // With lnb given, *rc gets 1 / expm1(ac t) and *h the ratio b / B, which
  // gives the slope of ln B; where the terms of B are summed, h is 1 over
  // their sum relative to b, not the exponential of a difference of two ln's
  // that far out may be 1e9 and carry 1e-7 of rounding each.
  void counts(double t, double *lnb, double *lnB, double floor, double lnWeight,
              double *rc = nullptr, double *h = nullptr, double *factor = nullptr) const {
    double u = ac * t, p, q;
    ringChances(u, &p, &q);
    if (rc) *rc = q / p;
    countsAt(p, q, u, R_NaN, R_NaN, lnb, lnB, floor, lnWeight, h, nullptr, factor);
  }
  // The same from p = 1 - e^-u and q = e^-u, and ln b(c) as term0 where it
  // is known (else NaN), with lnOdds the ln of a success's odds where it
  // is known too. *excess, unless it is null, gets ln B - ln b(c) where
  // ln B is ln b(c) and a sum, and NaN where it is not. Given factor, that
  // sum is left to it (B = e^lnB factor, excess 0), and its log not taken.
  void countsAt(double p, double q, double u, double term0, double lnOdds, double *lnb, double *lnB,
                double floor, double lnWeight, double *h, double *excess,
                double *factor = nullptr) const {
    if (excess) *excess = R_NaN;
    if (factor) *factor = 1.;
    if (!rung) std::swap(p, q);
    if (std::isnan(term0) && (lnb || q < 1E-280)) term0 = term(count, p, q, u, !rung);
    if (lnb) *lnb = term0;
    // Terms below c are c q / p of the one at c or less: nothing at this q.
    if (q < 1E-280) {
      *lnB = term0;
      if (h) *h = 1.;
      if (excess) *excess = 0.;
      return;
    }
    // In either tail of the count its terms fall fast: a short sum from c
    // down, or 1 less one from c + 1 up. In between the beta function,
    // which at the ends loses values below the double range.
    double qp = q / p;
    seriesDown.key(c, Mc - c);
    if (seriesDown.alpha1() * qp <= 1.) {
      if (std::isnan(term0)) term0 = term(count, p, q, u, !rung);
      double rest = seriesDown.rest(qp, seriesTolerance(floor, lnWeight + term0));
      if (!std::isnan(rest)) {
        double e = factor ? 0. : std::log1p(rest);
        if (factor) *factor = 1. + rest;
        *lnB = term0 + e;
        if (h) *h = 1. / (1. + rest);
        if (excess) *excess = e;
        return;
      }
    }
    // What is left of 1 - B is at most 1 - B, so the node's error is at
    // most the tolerance times its other factor.
    seriesUp.key(Mc - c - 1., c + 1.);
    double rest = seriesUp.rest(p / q, seriesTolerance(floor, lnWeight));
    if (!std::isnan(rest)) {
      // ln(1 - e^l) by the form that keeps 1 - e^l for l near 0. Given
      // ln b(c) and the odds, b(c + 1) is its neighbour's ratio away: no
      // Loader's term, and a few ulps of the odds' ln more in l, which
      // 1 - e^l takes undiminished only where it is small: here c is past
      // the count's mode, or near it where the series from c gave way.
      double lnNext = std::isnan(term0) || std::isnan(lnOdds) ? term(next, p, q, u, !rung)
                                                              : term0 + lnNextRatio + lnOdds;
      // At B >= 1/2 its value keeps its digits as 1 less the sum: no logs.
      if (factor && !h) {
        double y = std::exp(lnNext) * (1. + rest);
        if (y <= 0.5) {
          *factor = 1. - y, *lnB = 0.;
          return;
        }
      }
      double l = lnNext + std::log1p(rest);
      *lnB = l == R_NegInf ? 0. : log1mexp(l);
      if (h) *h = ratio(*lnb, *lnB);
      return;
    }
    // The argument below 1/2, where its complement keeps its digits.
    *lnB = p <= 0.5 ? Rf_pbeta(p, c + 1., Mc - c, 0, 1) : Rf_pbeta(q, Mc - c, c + 1., 1, 1);
    if (h) *h = ratio(*lnb, *lnB);
  }
  double lnOrder(double t) const {
    double u = a * t, p, q;
    ringChances(u, &p, &q);
    return term(order, p, q, u, false);
  }
  // b / B, which gives the slope of ln B.
  static double ratio(double lnb, double lnB) { return lnb == R_NegInf ? 0. : std::exp(lnb - lnB); }

  // The integrand's ln at t in full, where one value is wanted.
  double lnAt(double t) const {
    double factor, l = g(t, &factor);
    return l + std::log(factor);
  }
  double g(double t, double *factor) const override {
    double lnB;
    if (!referenced) {
      double lo = lnOrder(t) - shift;
      counts(t, nullptr, &lnB, NODE_TOL, shifted ? lo : R_PosInf, nullptr, nullptr, factor);
      return lo + lnB;
    }
    // Exact where t is within a factor 2 of s0, as the rule's nodes are.
    double d = t - s0;
    double La = lnChanceRatio(a, t, d, ra0);
    double orderStep = (k > 0. ? k * La : 0.) - (M - k) * a * d;
    // The count's chances from the same steps; toward t = 0 or far beyond
    // s0, where 1 + dc or 1 + emc loses digits, from their own forms.
    double u = ac * t, emc = std::expm1(-ac * d), dc = -emc * rc0, p, q;
    if (u < M_LN2) {
      p = dc > -0.5 ? pc0 * (1. + dc) : -std::expm1(-u);
      q = 1. - p;
    } else {
      q = emc > -0.5 ? qc0 * (1. + emc) : std::exp(-u);
      p = 1. - q;
    }
    double Lc = dc > -0.5 ? std::log1p(dc) : std::log(p) - lnpc0;  // ln(p(t) / p(s0))
    // The ln of a success's odds, from ln(1 - e^-u) = Lc + lnpc0 and ln e^-u = -u.
    double lnOdds = rung ? Lc + lnpc0 + u : -u - (Lc + lnpc0);
    double lnq = -ac * d, countStep = rung ? (c > 0. ? c * Lc : 0.) + (Mc - c) * lnq
                                           : (c > 0. ? c * lnq : 0.) + (Mc - c) * Lc;
    double lo = lnOrder0 - shift + orderStep, excess;
    countsAt(p, q, u, term00 + countStep, lnOdds, nullptr, &lnB, NODE_TOL, lo, nullptr, &excess,
             factor);
    // ln b(c) + the sum's ln, where the large parts of the two factors at s0
    // meet in one constant.
    if (!std::isnan(excess)) return (lnOrder0 + term00 - shift) + orderStep + countStep + excess;
    return lo + lnB;
  }
  // Takes s0 as the reference for the nodes, where the chances are normal
  // doubles; g is then the same function to its rounding. lnOrderAtS and
  // lnbAtS are the two Loader's terms at s where the caller has them, else
  // NaN.
  void reference(double s, double lnOrderAtS, double lnbAtS) {
    double pa, qa, p, q;
    ringChances(a * s, &pa, &qa);
    ringChances(ac * s, &p, &q);
    if (!(pa >= 1E-290 && qa >= 1E-290 && p >= 1E-290 && q >= 1E-290)) return;
    s0 = s, ra0 = qa / pa, pc0 = p, qc0 = q, rc0 = q / p;
    lnpc0 = ac * s < M_LN2 ? std::log(p) : std::log1p(-q);
    lnOrder0 = std::isnan(lnOrderAtS) ? term(order, pa, qa, a * s, false) : lnOrderAtS;
    if (!rung) std::swap(p, q);
    term00 = std::isnan(lnbAtS) ? term(count, p, q, ac * s, !rung) : lnbAtS;
    referenced = std::isfinite(lnOrder0) && std::isfinite(term00);
  }
  // The derivatives take ra = 1 / expm1(a t) and rc = 1 / expm1(ac t), which
  // are q / p of the two chances and cost no exponential of their own.
  // With pi' = rho (1 - pi): rho = ac for successes rung by t, and -ac rc
  // for those not yet rung.
  double rho(double rc) const { return rung ? ac : -ac * rc; }
  double slopeOf(double h, double ra, double rc) const {
    double s = k > 0. ? k * a * ra : 0.;
    return s - a * (M - k) - (Mc - c) * rho(rc) * h;
  }
  // g'' from the same terms: both parts are negative.
  double curvature(double h, double ra, double rc) const {
    double v = k > 0. ? -k * a * a * (ra + ra * ra) : 0.;
    // (ln b)' = rho (c (1 - pi) / pi - (Mc - c)), and (ln P)' = -(Mc - c) rho h.
    double qOverP = rung ? rc : 1. / rc;
    double lb = rho(rc) * (c * qOverP - (Mc - c));
    double drho = rung ? 0. : ac * ac * (rc + rc * rc);
    return v - (Mc - c) * (drho * h + rho(rc) * h * (lb + (Mc - c) * rho(rc) * h));
  }
  double ratioOf(double t) const {
    double p, q;
    ringChances(a * t, &p, &q);
    return q / p;
  }
};

}  // namespace

double CWalleniusNCHypergeometricLog::lnTailIntegral(int x, bool lower) const {
  // For cxMin <= x < cxMax, in the odds <= 1 orientation. The ring
  // integrated over: the (x + 1)-th of the first color or the (n - x)-th
  // of the second, whichever has the smaller variance of ln t, from the
  // mean and variance of a sum of exponentials: digamma(M + 1) - digamma(M - k)
  // and trigamma(M - k) - trigamma(M + 1), with psi(z) ~ ln(z - 1/2) and
  // psi'(z) ~ 1 / (z - 1/2), which decide the choice as well and cost a
  // tenth of R's functions.
  auto spread = [](double k, double M) {
    double low = M - k - 0.5, mean = std::log1p((k + 1.) / low);
    return (1. / low - 1. / (M + 0.5)) / (mean * mean);
  };
  double nx = (double)n - x - 1.;
  bool second = spread(nx, m2) <= spread(x, m1);
  TailIntegrand f = second ? (lower ? TailIntegrand(nx, m2, 1., x, m1, w, true)
                                    : TailIntegrand(nx, m2, 1., m1 - x - 1., m1, w, false))
                           : (lower ? TailIntegrand(x, m1, w, m2 - n + x, m2, 1., false)
                                    : TailIntegrand(x, m1, w, nx, m2, 1., true));
  // The rule integrates in v = ln t, where e^(g + v) is log-concave
  // (t g' + 1 falls in v from k + 1 > 0 toward -inf) and peaks where
  // t g'(t) = -1. Newton's method in v inside a bracket that shrinks with
  // each step; where a step is outside, or does not halve |t g' + 1| (a
  // distribution function falling off a cliff), the bracket is halved, or
  // widened by e^2 while the root's side is open. The start is the peak of
  // the order statistic's density alone, or for k = 0 its decay's scale.
  double t = f.k > 0. ? std::log1p(f.k / (f.M - f.k)) / f.a : 1. / (f.a * f.M);
  double v = std::log(t), lo = -INFINITY, hi = INFINITY, F = 0., dF = -1., previous = INFINITY;
  double lastV = R_NaN, lastLnB = R_NaN, lastLnb = R_NaN;
  for (int it = 0; it < 400; it++) {
    t = std::exp(v);
    double lnb, lnB;
    // The slope wants no more than some ten digits.
    double rc, h, ra = f.ratioOf(t);
    f.counts(t, &lnb, &lnB, 1E-10, R_PosInf, &rc, &h);
    lastV = v, lastLnB = lnB, lastLnb = lnb;
    double d = f.slopeOf(h, ra, rc);
    F = t * d + 1.;
    dF = t * d + t * t * f.curvature(h, ra, rc);
    if (F > 0.) lo = v;
    else hi = v;
    // Newton's step below 0.3 of the width in v, or no room left: the rule
    // converges as fast about any point near the peak, and the curvature
    // there gives the width to some percent. At 1/20 the search took one
    // step more in urns of 1e5 items, at the same nodes.
    if (std::fabs(F) <= 0.3 * std::sqrt(-dF) || hi - lo <= 1E-14 * std::max(1., std::fabs(v))) break;
    // A step of more than e^10 in t comes from a tangent far from the peak
    // (a count's tail at e^-1e8), and could take t out of the double range.
    double next = v - F / dF;
    if (!(next > lo && next < hi) || std::fabs(F) > 0.5 * previous || !(std::fabs(next - v) <= 10.))
      next = hi == INFINITY ? v + 2. : lo == -INFINITY ? v - 2. : 0.5 * (lo + hi);
    previous = std::fabs(F);
    v = next;
  }
  // The shift cancels in shift + ln(total), so the peak search's own
  // ln B serves for it.
  double s = std::exp(v), lnOrderS = f.lnOrder(s);
  f.shift = v == lastV && std::isfinite(lastLnB) && std::isfinite(lnOrderS) ? lnOrderS + lastLnB : f.lnAt(s);
  f.shifted = true;
  f.reference(s, lnOrderS, v == lastV ? lastLnb : R_NaN);
  double width = s / std::sqrt(-dF);  // in t
  if (!std::isfinite(width) || width <= 0.) width = s;
  double total = integrateLnConcave(f, s, width);
  return std::min(std::log(f.a) + std::log(f.M - f.k) + f.shift + std::log(total), 0.);
}

namespace {

// ln E e^(-s T) for T the k-th of M Exp(1) times, the sum of independent
// Exp(M - i) for i < k: sum of ln((M - i) / (M - i + s)), valid for
// s > -(M - k + 1), with its first two derivatives in s and a bound on
// its rounding (the arguments of ln Gamma carry 1 ulp each).
struct RingLaplace {
  double M, k;
  double value(double s, double *err) const {
    double z[4] = {M + 1., M - k + 1., M + 1. + s, M - k + 1. + s};
    double l[4], e = 0.;
    for (int i = 0; i < 4; i++) {
      l[i] = std::lgamma(z[i]);
      e += std::fabs(l[i]) + std::fabs(z[i] * std::log(z[i])) + 1.;
    }
    *err += 1E-14 * e;
    return (l[0] - l[1]) - (l[2] - l[3]);
  }
  double slope(double s) const { return psi(M - k + 1. + s) - psi(M + 1. + s); }
  double curvature(double s) const { return psi1(M - k + 1. + s) - psi1(M + 1. + s); }
  // Digamma and trigamma by their asymptotic series from 8 up, to some 1e-10:
  // they only steer the search, and any u gives a bound.
  static double psi(double z) {
    double shift = 0.;
    for (; z < 8.; z += 1.) shift -= 1. / z;
    double r = 1. / (z * z);
    return shift + std::log(z) - 0.5 / z - r * (1. / 12. - r * (1. / 120. - r / 252.));
  }
  static double psi1(double z) {
    double shift = 0.;
    for (; z < 8.; z += 1.) shift += 1. / (z * z);
    double r = 1. / (z * z);
    return shift + 1. / z + 0.5 * r + r / z * (1. / 6. - r * (1. / 30. - r / 42.));
  }
};

}  // namespace

double CWalleniusNCHypergeometricLog::lnTailBound(int x, bool lower, double &u) const {
  // For cxMin <= x < cxMax, in the odds <= 1 orientation. X <= x when the
  // (n - x)-th ring of the second color, T2, comes before the (x + 1)-th of
  // the first, T1, so for any theta > 0 (Chernoff)
  //   P(X <= x) <= E e^(-theta T2) E e^(theta T1),
  // and P(X > x) the same with the rings exchanged. Ring a has its Laplace
  // transform taken at theta, ring b its moment generating function at
  // u = theta / rate_b < M_b - k_b + 1; the ln of the product is convex in
  // u, and a safeguarded Newton's method finds near its least value. Any u
  // gives a bound, so only the rounding is added. u holds the start (a
  // neighbour's u, or 0) and gets the end.
  RingLaplace second{(double)m2, (double)n - x}, first{(double)m1, x + 1.};
  const RingLaplace &a = lower ? second : first, &b = lower ? first : second;
  double rho = lower ? w : 1. / w;  // s_a = rho u
  double top = b.M - b.k + 1., lo = 0., hi = top;
  if (!(u >= 0. && u < top)) u = 0.;
  for (int it = 0; it < 60; it++) {
    double d = rho * a.slope(rho * u) - b.slope(-u);
    double c = rho * rho * a.curvature(rho * u) + b.curvature(-u);
    if (d < 0.) lo = u;
    else hi = u;
    // Within some 0.1 of the least value, which moves an edge by little,
    // or no room left.
    if (d * d <= 0.2 * c || hi - lo <= 1E-12 * hi) break;
    double next = u - d / c;
    u = next > lo && next < hi ? next : 0.5 * (lo + hi);
  }
  if (!(u > 0.)) return 0.;
  double err = 0., f = a.value(rho * u, &err) + b.value(-u, &err);
  return std::isfinite(f) ? std::min(f + err, 0.) : 0.;
}
