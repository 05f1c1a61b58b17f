// Tail probabilities of Q = sum lambda_j X_j + sigma X_0 by inverting its
// moment generating function along the steepest-descent path through the
// saddlepoint, where the integrand neither oscillates nor cancels.
// Method of steepest descent for Laplace inversion: S. O. Rice (1980), SIAM J.
// Sci. Stat. Comput. 1, 438-448; the exact pole split as in R. Lugannani and
// S. Rice (1980), Adv. Appl. Prob. 12, 475-490.
//
// With phi(s) = K(s) - s q and the saddlepoint s^ (phi'(s^) = 0), the path
// phi(s(t)) = phi(s^) - t^2 / 2 turns the inversion integral into
//   P(Q > q) = e^{-w^2/2} [ M(w) + S / (2 pi) ],   w = sign(s^) sqrt(-2 phi(s^)),
//   S = int e^{-t^2/2} Im( s'(t) / s(t) - 1 / (t - i w) ) dt,
// where M(w) = (1 - Phi(w)) e^{w^2/2} takes the pole of 1/s at s = 0 (at
// t = i w) out of S, so the trapezoidal rule on S converges geometrically
// whatever w; P(Q <= q) has M(-w) and -S. The tail on the side of s^ is the
// small one and is formed directly, the other as its complement.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <Rmath.h>

#include "numeric.h"
#include "quadform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const double kPi = 3.141592653589793;

// (1 - Phi(x)) e^{x^2/2} for x >= 0. Below 38 the log-scale normal tail loses
// at most 38^2/2 ulps of the exponent; beyond, the asymptotic series has
// terms that fall by (2k+1)/x^2 < 1/700 each.
double millsScaled(double x) {
  if (x < 38.0) return std::exp(Rf_pnorm5(x, 0.0, 1.0, 0, 1) + 0.5 * x * x);
  double x2 = x * x, term = 1.0, sum = 1.0;
  for (int k = 1; k < 12; k++) {
    term *= -(2.0 * k - 1.0) / x2;
    sum += term;
  }
  return sum / (x * std::sqrt(2.0 * kPi));
}

// The inner loop of every node: left to itself, the compiler makes a term a
// call, its sums in memory, which costs 13% of a node.
#if defined(__GNUC__)
#define QF_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define QF_ALWAYS_INLINE inline
#endif

// The angle congruent to `principal` modulo 2 pi that lies nearest `guess`.
double unwrap(double principal, double guess) {
  return principal + 2.0 * kPi * std::nearbyint((guess - principal) / (2.0 * kPi));
}

// Sums over central terms of the path's deviation: the df parts of F, G
// and H (see CQuadFormSaddle::deviation). log(1 + z) of a term of whole df
// up to 4 is taken from a running product of (1 + z)^df, one logarithm for
// a block of terms, as log1p and atan2 per term were most of the cost of a
// node. The product's argument is known only modulo 2 pi; a rational
// arctangent per factor, within 0.005 of the true one, places it on its
// branch while a block holds at most 64 factors (an error below 0.32 < pi).
// Factors of modulus within [0.01, 100] keep the product within 1e+-128, so
// its squared modulus stays in range; any other term takes its own
// logarithms.
struct PathTerms {
  double fr = 0.0, fi = 0.0, gr = 0.0, gi = 0.0, hr = 0.0, hi = 0.0;
  double pr = 1.0, pi = 0.0, guess = 0.0;  // the product and its argument
  int factors = 0;

  void flush() {
    if (factors == 0) return;
    fr -= 0.25 * std::log(pr * pr + pi * pi);
    fi -= 0.5 * unwrap(std::atan2(pi, pr), guess);
    pr = 1.0;
    pi = 0.0;
    guess = 0.0;
    factors = 0;
  }

  // c, df, c df / 2 and c^2 df / 2 of one term, df if it is whole up to 4
  // (else 0), and the point d.
  QF_ALWAYS_INLINE void add(double c, double df, double cdf, double c2df, int k, double dr, double di) {
    double x = c * dr, y = c * di, ex = 1.0 + x;
    double ex2 = ex * ex, y2 = y * y, mod2 = ex2 + y2, inv = 1.0 / mod2;
    // z / (1 + z) = (x (1 + x) + y^2 + i y) / |1 + z|^2; 1 / (1 + z)^2
    // = (ex^2 - y^2 - 2 i ex y) / |1 + z|^4
    double h = c2df * inv * inv;
    gr += cdf * (x * ex + y2) * inv;
    gi += cdf * y * inv;
    hr += h * (ex2 - y2);
    hi -= 2.0 * h * ex * y;
    double hd = 0.5 * df;
    if (k > 0 && ex > 0.0 && mod2 >= 1e-4 && mod2 <= 1e4) {
      if (factors + k > 64) flush();
      double ay = std::fabs(y), lo = std::min(ay, ex), up = std::max(ay, ex);
      double th = ex * ay / (up * up + 0.28125 * lo * lo);
      th = ay > ex ? 0.5 * kPi - th : th;
      guess += k * std::copysign(th, y);
      factors += k;
      for (int e = 0; e < k; e++) {
        double t = pr * ex - pi * y;
        pi = pr * y + pi * ex;
        pr = t;
      }
      fr += hd * x;
      fi += hd * y;
    } else {
      double lr = 0.5 * log1p(x * (2.0 + x) + y2), li = std::atan2(y, ex);
      fr -= hd * (lr - x);
      fi -= hd * (li - y);
    }
  }
};

}  // namespace

CQuadFormSaddle::CQuadFormSaddle(const double *lambda, const double *df, const double *ncp,
                                 int r, double sigma) {
  // Equal weights merge into one term (their df and ncp add), and terms that
  // cannot move Q are dropped: fewer terms to walk at every node.
  std::vector<int> order;
  for (int j = 0; j < r; j++)
    if (lambda[j] != 0.0 && (df[j] > 0.0 || ncp[j] > 0.0)) order.push_back(j);
  std::sort(order.begin(), order.end(),
            [lambda](int a, int b) { return lambda[a] < lambda[b]; });
  for (int j : order) {
    if (!lam.empty() && lam.back() == lambda[j]) {
      dfs.back() += df[j];
      ncps.back() += ncp[j];
    } else {
      lam.push_back(lambda[j]);
      dfs.push_back(df[j]);
      ncps.push_back(ncp[j]);
    }
  }
  m = static_cast<int>(lam.size());
  // Q / unit with the largest weight (or sigma) 1 has the same tails at q /
  // unit, and keeps every product of a weight and s in range.
  unit = std::fabs(sigma);
  for (int j = 0; j < m; j++) unit = std::max(unit, std::fabs(lam[j]));
  if (!(unit > 0.0)) unit = 1.0;
  for (int j = 0; j < m; j++) lam[j] /= unit;
  sigma /= unit;
  sigma2 = sigma * sigma;
  mean = 0.0;
  double ncpSum = 0.0;
  dfSum = 0.0;
  dfMin = R_PosInf;
  for (int j = 0; j < m; j++) {
    mean += lam[j] * (dfs[j] + ncps[j]);
    ncpSum += ncps[j];
    dfSum += dfs[j];
    if (dfs[j] > 0.0) dfMin = std::min(dfMin, dfs[j]);
    // With no df a term has no branch cut, so phi is real on the axis beyond
    // its singularity and has a saddle there that the path can run into.
    if (dfs[j] == 0.0) cutless = true;
  }
  bool positive = m > 0 && lam.back() > 0.0, negative = m > 0 && lam.front() < 0.0;
  sHi = positive ? 0.5 / lam.back() : R_PosInf;
  sLo = negative ? 0.5 / lam.front() : R_NegInf;
  supportHi = (positive || sigma2 > 0.0) ? R_PosInf : 0.0;
  supportLo = (negative || sigma2 > 0.0) ? R_NegInf : 0.0;
  // X_j with no df has mass e^{-ncp_j/2} at 0; Q keeps an atom only when
  // every term is of that kind.
  atomAtZero = (sigma2 == 0.0 && dfSum == 0.0) ? std::exp(-0.5 * ncpSum) : 0.0;
  // Next to the end at 0 of a one-signed form, its Laplace transform is
  // C u^(-k/2) (1 + sum (ncp_j - df_j) / (4 |l_j| u) + ...), k = dfSum, so
  // the tail there is C |q|^(k/2) / Gamma(k/2 + 1) to a relative
  // (2 / k) |q| sum (df_j + ncp_j) / |l_j| (first order; the rest falls
  // geometrically). Where that is below 1e-17 the term is the tail in
  // double, down to subnormal q, where the saddlepoint leaves the doubles.
  // The smallest weight bounds the sum; C waits until a q asks for it.
  if (sigma2 == 0.0 && dfSum > 0.0 && (positive != negative)) {
    endA = 2.0 * (dfSum + ncpSum) / (dfSum * std::fabs(positive ? lam.front() : lam.back()));
    endNcp = ncpSum;
  }
  // Going round the branch point of one log term changes phi by pi i df_j,
  // which puts a singularity of the integrand at |Im t| = sqrt(pi df_j). The
  // trapezoidal error of step h is then about exp(-2 pi sqrt(pi df) / h),
  // 1e-8 at 3 eta for eta = 0.113 sqrt(pi df).
  double b = std::isfinite(dfMin) ? std::sqrt(kPi * dfMin) : 2.5;
  step = 0.113 * b;
  a.resize(m);
  c.resize(m);
  ncpA.resize(m);
  cHalfDf.resize(m);
  c2HalfDf.resize(m);
  for (int j = 0; j < m; j++)
    if (ncps[j] > 0.0) noncentral.push_back(j);
  for (int j = 0; j < m; j++) {
    double d = dfs[j];
    wholeDf.push_back(d == std::floor(d) && d >= 1.0 && d <= 4.0 ? static_cast<int>(d) : 0);
  }
}

bool CQuadFormSaddle::nearZero(double s) const {
  return m == 0 || 2.0 * std::max(-lam.front(), lam.back()) * std::fabs(s) < 0.5;
}

namespace {
// 1 - 2 l s from s, or next to the end of weight `end` from its gap g:
// (1 - l / end) + (l / end) g, exact for the end's own term.
struct FromS {
  double s;
  double operator()(double l) const { return 1.0 - 2.0 * l * s; }
};
struct FromGap {
  double end, gap;
  double operator()(double l) const { return (end - l) / end + l / end * gap; }
};
}  // namespace

double CQuadFormSaddle::cumulantTerm(int j, double s, double a, double lnA) const {
  return -0.5 * dfs[j] * lnA + ncps[j] * lam[j] * s / a;
}

double CQuadFormSaddle::endWeight(double side) const {
  return side > 0.0 ? lam.back() : lam.front();
}

double CQuadFormSaddle::denominator(int j, double s, double gap) const {
  if (!(gap > 0.0)) return FromS{s}(lam[j]);
  return FromGap{endWeight(s), gap}(lam[j]);
}

double CQuadFormSaddle::slope(double s, double q, double excess, double *curv, double *rho,
                              double gap) const {
  // Two loops: a test per term would cost the common one its speed.
  if (gap > 0.0)
    return slopeTerms(FromGap{endWeight(s), gap}, s, q, excess, curv, rho);
  return slopeTerms(FromS{s}, s, q, excess, curv, rho);
}

template <class Denominator>
double CQuadFormSaddle::slopeTerms(const Denominator &den, double s, double q, double excess,
                                   double *curv, double *rho) const {
  // phi'(s) = K'(s) - q. Near s = 0 it is taken relative to K'(0) = mean, so
  // that it keeps its digits near the mean (dl/a - dl = 2 d l^2 s / a,
  // wl/a^2 - wl = 2 w l^2 s (1 + a) / a^2); far from 0, where K'(s) is far
  // from the mean, directly. phi'' = rho^2 curv, with rho the largest
  // |l / a|: far below the mean of a positive form l / a is near 1/(2|s|),
  // whose square can underflow.
  bool split = nearZero(s);
  double g = 0.0, g2 = sigma2, r = 0.0;
  for (int j = 0; j < m; j++) {
    double l = lam[j], ia = 1.0 / den(l), la = l * ia;
    if (split) g += 2.0 * l * s * la * (dfs[j] + ncps[j] * (ia + 1.0));
    else g += la * (dfs[j] + ncps[j] * ia);
    g2 += 2.0 * la * la * (dfs[j] + 2.0 * ncps[j] * ia);
    r = std::max(r, std::fabs(la));
  }
  r = std::max(r, std::sqrt(sigma2));
  if (!(r > 0.0)) r = 1.0;
  if (r > 1e-100) {
    g2 = g2 / r / r;
  } else {
    g2 = sigma2 / r / r;
    for (int j = 0; j < m; j++) {
      double ia = 1.0 / den(lam[j]), u = lam[j] * ia / r;
      g2 += 2.0 * u * u * (dfs[j] + 2.0 * ncps[j] * ia);
    }
  }
  *curv = g2;
  *rho = r;
  return g + sigma2 * s - (split ? excess : q);
}

bool CQuadFormSaddle::saddlepoint(double q, double excess, double *sHat, double *gapHat) const {
  // phi' is increasing on (sLo, sHi); the root lies on the side of 0 that the
  // sign of q - mean gives. Newton's method, kept inside a bracket that each
  // step shrinks; a step that leaves it falls back to a safe point, halving
  // the distance to a singular end or doubling towards an infinite one.
  *gapHat = -1.0;
  if (excess == 0.0) {
    *sHat = 0.0;
    return true;
  }
  double lo, hi, s;
  double k2, rho;
  double gapGuess = -1.0;  // 1 / x below, where an end is finite
  slope(0.0, mean, 0.0, &k2, &rho);
  k2 *= rho * rho;
  if (excess > 0.0) {
    lo = 0.0;
    hi = sHi;
    // The largest weight alone, the others held at their means, bounds the
    // root from the right: x = 1/a solves d l x + w l x^2 = excess + l (d + w).
    if (std::isfinite(sHi)) {
      double l = lam.back(), d = dfs.back(), w = ncps.back(), rhs = excess + l * (d + w);
      double x = w > 0.0 ? (-d + std::sqrt(d * d + 4.0 * w * rhs / l)) / (2.0 * w) : rhs / (d * l);
      s = 0.5 * (1.0 - 1.0 / x) / l;
      gapGuess = 1.0 / x;
      if (!(s > lo && s < hi)) s = 0.5 * hi;
      // For a positive form K' is convex, so the normal guess is right of the
      // root too, and the nearer of the two is the start.
      if (!std::isfinite(sLo) && excess / k2 < s) s = excess / k2;
    } else {
      s = excess / k2;
    }
  } else {
    lo = sLo;
    hi = 0.0;
    if (std::isfinite(sLo)) {
      double l = lam.front(), d = dfs.front(), w = ncps.front(), rhs = excess + l * (d + w);
      double x = w > 0.0 ? (-d + std::sqrt(d * d + 4.0 * w * rhs / l)) / (2.0 * w) : rhs / (d * l);
      s = 0.5 * (1.0 - 1.0 / x) / l;
      gapGuess = 1.0 / x;
      if (!(s > lo && s < hi)) s = 0.5 * lo;
    } else {
      // Convexity of K' puts the normal guess right of the root. Far below
      // the mean of a positive form, K'(s) < dfSum / (2|s|) puts
      // -dfSum / (2 q) left of it (for central terms), and near it once
      // every |l s| is large: from there Newton's method needs a few steps,
      // where from the normal guess it would double s some 800 times at
      // q = 1e-250.
      s = excess / k2;
      double left = -0.5 * dfSum / q;
      if (sigma2 == 0.0 && dfSum > 0.0 && left < 4.0 * s) s = left;
    }
  }
  bool found = true;
  for (int it = 0; it < 400; it++) {
    double curv, g = slope(s, q, excess, &curv, &rho);
    if (!std::isfinite(g) || !std::isfinite(curv)) {
      found = false;
      break;
    }
    if (g == 0.0) break;
    double t = s - g / rho / (curv * rho);
    // Newton's steps shrink quadratically: after one of 1e-9 of s the next
    // would be near rounding.
    if (std::fabs(t - s) <= 1e-9 * std::fabs(s) && t > lo && t < hi) {
      s = t;
      break;
    }
    if (g > 0.0) hi = s; else lo = s;
    if (!(t > lo && t < hi)) {
      if (std::isinf(hi)) t = s + std::max(std::fabs(s), 1.0 / std::sqrt(k2));
      else if (std::isinf(lo)) t = s - std::max(std::fabs(s), 1.0 / std::sqrt(k2));
      else if (lo < 0.0 && hi < 0.0 && lo < 4.0 * hi) t = -std::sqrt(lo * hi);
      else t = 0.5 * (lo + hi);
    }
    bool done = std::fabs(t - s) <= 4.0 * DBL_EPSILON * std::fabs(s);
    s = t;
    if (done) break;
    if (it == 399) found = false;
  }
  // Next to a finite end the values take their size from the gap
  // 1 - 2 l s of the end's weight l, of which s keeps only the digits above
  // its own rounding: none at q beyond some 1e16 times the weight. There
  // Newton's method runs again on the gap itself.
  if (gapGuess > 0.0 && (!found || 1.0 - 2.0 * endWeight(s) * s < 1e-6)) {
    double end = endWeight(excess);
    // The guess is the gap of a root right of the true one: below its gap,
    // from where Newton's steps on the convex phi' rise to it. The gap s
    // gives is the nearer start where it still has digits.
    double fromS = found ? 1.0 - 2.0 * end * s : 0.0;
    double g = fromS > 1e-12 ? std::max(fromS, gapGuess) : gapGuess, glo = 0.0, ghi = 1.0;
    found = false;
    for (int it = 0; it < 400 && !found; it++) {
      double sg = 0.5 * (1.0 - g) / end, curv, f = slope(sg, q, excess, &curv, &rho, g);
      if (!std::isfinite(f) || !std::isfinite(curv)) return false;
      if (f == 0.0) {
        found = true;
        break;
      }
      // ds/dg = -1 / (2 l): the step in g is f / phi'' 2 l.
      double t = g + f / rho / (curv * rho) * 2.0 * end;
      if (f * end > 0.0) glo = g; else ghi = g;
      if (!(t > glo && t < ghi)) t = glo > 0.0 ? std::sqrt(glo * ghi) : 0.5 * ghi;
      found = std::fabs(t - g) <= 1e-13 * g;
      g = t;
    }
    if (!found) return false;
    *gapHat = g;
    s = 0.5 * (1.0 - g) / end;
  }
  if (!found) return false;
  *sHat = s;
  return true;
}

void CQuadFormSaddle::deviation(double dr, double di, double *F, double *G,
                                double *H) const {
  // phi(s^ + d) - phi(s^) - phi'(s^) d and phi'(s^ + d) - phi'(s^), term by
  // term in z = -2 l d / a, so that neither cancels near the saddlepoint:
  //   -(df/2) (log(1 + z) - z) + (ncp / 2a) z^2 / (1 + z),
  //   -(l/a) z / (1 + z) (df + (ncp / a) (1 + 1/(1 + z))).
  // d is in units of the path scale, and G too, so l/a there is -c/2.
  // H = phi''(s^ + d) = sum (c^2 / 2) (df r^2 + (2 ncp / a) r^3) + sigma^2,
  // r = 1 / (1 + z), in the same units.
  // The terms are split between two sets of sums, which halves the chains
  // of dependent operations in the loop.
  PathTerms half[2];
  int j = 0;
  for (; j + 1 < m; j += 2) {
    half[0].add(c[j], dfs[j], cHalfDf[j], c2HalfDf[j], wholeDf[j], dr, di);
    half[1].add(c[j + 1], dfs[j + 1], cHalfDf[j + 1], c2HalfDf[j + 1], wholeDf[j + 1], dr, di);
  }
  if (j < m) half[0].add(c[j], dfs[j], cHalfDf[j], c2HalfDf[j], wholeDf[j], dr, di);
  half[0].flush();
  half[1].flush();
  double fr = 0.5 * sigma2S * (dr * dr - di * di) + half[0].fr + half[1].fr;
  double fi = sigma2S * dr * di + half[0].fi + half[1].fi;
  double gr = sigma2S * dr + half[0].gr + half[1].gr, gi = sigma2S * di + half[0].gi + half[1].gi;
  double hr = sigma2S + half[0].hr + half[1].hr, hi = half[0].hi + half[1].hi;
  for (int k : noncentral) {
    double cj = c[k], x = cj * dr, y = cj * di, ex = 1.0 + x;
    double inv = 1.0 / (ex * ex + y * y);
    // z / (1 + z) = (x (1 + x) + y^2 + i y) / |1 + z|^2, r = 1 / (1 + z)
    double qr = (x * ex + y * y) * inv, qi = y * inv, rr = ex * inv, ri = -qi;
    double r2r = rr * rr - ri * ri, r2i = 2.0 * rr * ri;
    double wa = ncpA[k], br = wa * (1.0 + rr), bi = wa * ri, c2 = cj * cj;
    // z^2 / (1 + z) = z (z / (1 + z))
    fr += 0.5 * wa * (x * qr - y * qi);
    fi += 0.5 * wa * (x * qi + y * qr);
    gr += 0.5 * cj * (qr * br - qi * bi);
    gi += 0.5 * cj * (qr * bi + qi * br);
    hr += c2 * wa * (r2r * rr - r2i * ri);
    hi += c2 * wa * (r2r * ri + r2i * rr);
  }
  *F = fr;
  F[1] = fi;
  *G = gr;
  G[1] = gi;
  *H = hr;
  H[1] = hi;
}

bool CQuadFormSaddle::pathSums(double eta, double w, double scale, double residual,
                               double *sum, double *error) const {
  // Midpoint nodes (j + 1/2) eta, j >= 0: no node at t = 0, where 1/s and the
  // pole term would cancel to nothing for w near 0. Every third node, j = 1
  // mod 3, makes the same rule of step 3 eta, whose distance from the rule of
  // step eta bounds the latter's error. The path for t < 0 is the mirror
  // image, s(-t) = conj(s(t)).
  double sumFine = 0.0, sumCoarse = 0.0;
  // The node, s'(t) and s''(t) there, and the same at the node before.
  double dr = 0.0, di = 0.0, pr = 0.0, pi = 0.0, qr = 0.0, qi = 0.0;
  double d0r = 0.0, d0i = 0.0, p0r = 0.0, p0i = 0.0, q0r = 0.0, q0i = 0.0;
  // Room for the fine steps of a noncentral term of few df.
  for (int k = 0; k < 20000; k++) {
    double t = (k + 0.5) * eta;
    if (k == 0) {
      // d = i t + t^2 phi3 / 6 + ..., in units where phi2 = 1
      dr = t * t * third / 6.0;
      di = t;
    } else {
      // Quintic Hermite extrapolation from the last two nodes, their slopes
      // and curvatures, to one step beyond: its error is of order eta^6.
      double e2 = eta * eta;
      double nr = -31.0 * d0r - 14.0 * eta * p0r - 2.0 * e2 * q0r + 4.0 * e2 * qr -
                  16.0 * eta * pr + 32.0 * dr;
      double ni = -31.0 * d0i - 14.0 * eta * p0i - 2.0 * e2 * q0i + 4.0 * e2 * qi -
                  16.0 * eta * pi + 32.0 * di;
      d0r = dr;
      d0i = di;
      p0r = pr;
      p0i = pi;
      q0r = qr;
      q0i = qi;
      dr = nr;
      di = ni;
    }
    double F[2], G[2], H[2];
    bool converged = false;
    for (int it = 0; it < 60; it++) {
      deviation(dr, di, F, G, H);
      F[0] += residual * dr + 0.5 * t * t;
      F[1] += residual * di;
      G[0] += residual;
      double den = G[0] * G[0] + G[1] * G[1];
      if (!(den > 0.0) || !std::isfinite(F[0] + F[1] + H[0] + H[1])) return false;
      double sr = (F[0] * G[0] + F[1] * G[1]) / den, si = (F[1] * G[0] - F[0] * G[1]) / den;
      // The path stays in the upper half-plane: a step across the real axis
      // would leave the principal branch of the logarithms.
      int cut = 0;
      while (di - si <= 0.0 && cut++ < 60) {
        sr *= 0.5;
        si *= 0.5;
      }
      double size = std::sqrt(sr * sr + si * si), at = std::sqrt(dr * dr + di * di);
      dr -= sr;
      di -= si;
      // After a Newton step of 1e-7 the node is good to about 1e-14, and
      // phi' carried to it along phi'' is good to the same.
      if (size <= 1e-7 * at) {
        G[0] -= H[0] * sr - H[1] * si;
        G[1] -= H[0] * si + H[1] * sr;
        converged = true;
        break;
      }
    }
    if (!converged) return false;
    // s'(t) = -t / phi'(s) and s''(t) = -(1 + phi''(s) s'^2) / phi'(s).
    double den = G[0] * G[0] + G[1] * G[1];
    double gr = G[0] / den, gi = -G[1] / den;  // 1 / phi'
    pr = -t * gr;
    pi = -t * gi;
    double ar = 1.0 + H[0] * (pr * pr - pi * pi) - H[1] * 2.0 * pr * pi;
    double ai = H[0] * 2.0 * pr * pi + H[1] * (pr * pr - pi * pi);
    qr = -(ar * gr - ai * gi);
    qi = -(ar * gi + ai * gr);
    if (k == 0) {
      // The mirror node at -t: conj(d), -conj(s'), conj(s'').
      d0r = dr;
      d0i = -di;
      p0r = -pr;
      p0i = pi;
      q0r = qr;
      q0i = -qi;
    }
    double sr = sHatScaled + dr, si = di, s2 = sr * sr + si * si;
    // Im(s'/s) - Im(1/(t - i w))
    double im = (pi * sr - pr * si) / s2 - w / (t * t + w * w);
    double weight = std::exp(-0.5 * t * t);
    sumFine += weight * im;
    if (k % 3 == 1) sumCoarse += weight * im;
    double size = weight * (std::sqrt((pr * pr + pi * pi) / s2) + 1.0 / std::sqrt(t * t + w * w));
    // The terms left fall faster than geometrically from here: their sum is
    // near 1e-13 of the scale, 1e-11 of a tail where the bracket cancels by 100.
    if (size * eta < 1e-13 * scale && t > 3.0) {
      *sum = 2.0 * eta * sumFine;
      *error = std::fabs(*sum - 6.0 * eta * sumCoarse);
      return true;
    }
  }
  return false;
}

bool CQuadFormSaddle::logTails(double q, double *logUpper, double *logLower) {
  const double given = q;  // subnormal q keeps its digits unscaled
  q /= unit;
  if (q >= supportHi) {
    *logUpper = R_NegInf;
    *logLower = 0.0;
    return true;
  }
  if (q <= supportLo) {
    double atom = q == supportLo ? atomAtZero : 0.0;
    *logUpper = log1p(-atom);
    *logLower = std::log(atom);
    return true;
  }
  if (std::fabs(q) * endA < 1e-17) {
    if (!endReady) {
      endReady = true;
      endLnC = -std::lgamma(0.5 * dfSum + 1.0) - 0.5 * endNcp;
      for (int j = 0; j < m; j++) endLnC -= 0.5 * dfs[j] * std::log(2.0 * std::fabs(lam[j]));
    }
    double lead = endLnC + 0.5 * dfSum * (std::log(std::fabs(given)) - std::log(unit));
    double rest = log1mexp(lead);
    *logLower = supportLo == 0.0 ? lead : rest;
    *logUpper = supportLo == 0.0 ? rest : lead;
    return true;
  }
  if (cutless) return false;
  return saddleTails(q, logUpper, logLower) || farTails(q, logUpper, logLower);
}

bool CQuadFormSaddle::farTails(double q, double *logUpper, double *logLower) const {
  // So far beyond the mean that phi'' leaves the doubles (q some 1e150 times
  // the end's weight), the small tail is bracketed, on the side of the
  // finite end l of weight K df and ncp w, with R the other terms:
  //   above by Chernoff's bound -s q + K(s), s = (1 - g) / (2 l) at the g
  //   that is best for the end's term alone;
  //   below by P(l chi2_K > q - r0) P(R >= r0), with r0 two standard
  //   deviations of R below its mean (Cantelli: P >= 4/5), as a noncentral
  //   chi-square lies above its central one.
  // Both are -q / (2 l) but for terms of order ln q and sqrt(w q / l); where
  // they meet to 1e-15 of the value, their middle is the tail.
  double excess = q - mean;
  bool up = excess > 0.0;
  int e = up ? m - 1 : 0;
  if (m == 0 || !(up ? lam[e] > 0.0 : lam[e] < 0.0) || !(dfs[e] > 0.0)) return false;
  double sign = up ? 1.0 : -1.0, l = sign * lam[e], x = sign * q, K = dfs[e], w = ncps[e];
  auto give = [&](double small) {
    *logUpper = up ? small : log1mexp(small);
    *logLower = up ? log1mexp(small) : small;
    return true;
  };
  double ql = x / l, half = 0.5 * K / ql, g = half + std::sqrt(half * half + w / ql);
  // -q / (2 l) itself beyond the doubles.
  if (ql == R_PosInf) return give(R_NegInf);
  if (!(g > 0.0 && g < 1e-6)) return false;
  double s = 0.5 * (1.0 - g) / l;
  double upper = -s * x - 0.5 * K * std::log(g) + 0.5 * w * (1.0 - g) / g + 0.5 * sigma2 * s * s;
  double meanR = 0.0, varR = sigma2;
  for (int j = 0; j < m; j++) {
    if (j == e) continue;
    double lj = sign * lam[j], a = FromGap{l, g}(lj);
    upper += cumulantTerm(j, sign * s, a, std::log(a));
    meanR += lj * (dfs[j] + ncps[j]);
    varR += lj * lj * (2.0 * dfs[j] + 4.0 * ncps[j]);
  }
  double r0 = meanR - 2.0 * std::sqrt(varR);
  double lower = Rf_pchisq((x - r0) / l, K, 0, 1) + std::log(0.8);
  if (!(std::isfinite(upper) && std::isfinite(lower) && lower < 0.0)) return false;
  if (!(upper - lower <= 1e-15 * -lower)) return false;
  return give(std::min(0.5 * (upper + lower), 0.0));
}

double CQuadFormSaddle::noncentralStep(double q, double phiHat) const {
  // A noncentral end's term, of weight l, df k and ncp w > 0, is in
  // u = 1 - 2 l s about its singularity
  //   -(k/2) ln u + w / (2u) + A u + const,
  // with A u the rest of phi to first order there. Besides u+ it has a
  // saddle u- < 0, on the cut of the ln, where the imaginary part of phi
  // is -+ pi k / 2. So the integrand in t has a singularity at
  // t^2 = 2 D +- i pi k, D = phi(s^) - Re phi(u-), whose distance from the
  // real axis, about pi k / (2 sqrt(2 D)), is small for few df (none at
  // k = 0: the path meets it). The rule's error from it is about
  // exp(-D - 2 pi Im t / eta); the step keeps that below exp(-32).
  double best = R_PosInf;
  for (int side = 0; side < 2 && m > 0; side++) {
    int e = side ? m - 1 : 0;
    if (!(side ? lam[e] > 0.0 : lam[e] < 0.0)) continue;
    double sign = lam[e] > 0.0 ? 1.0 : -1.0, l = sign * lam[e], k = dfs[e], w = ncps[e];
    if (!(w > 0.0 && k > 0.0)) continue;
    double restSlope = sigma2 * 0.5 / l;
    bool inner = true;  // the end is the nearest singularity on its side
    for (int j = 0; j < m && inner; j++) {
      if (j == e) continue;
      double lj = sign * lam[j], a = 1.0 - lj / l;
      inner = a > 0.0;
      restSlope += lj * (dfs[j] + ncps[j] / a) / a;
    }
    double A = (sign * q - restSlope) / (2.0 * l);
    if (!inner || !(A > 0.0)) continue;
    double down = (0.5 * k - std::sqrt(0.25 * k * k + 2.0 * A * w)) / (2.0 * A);
    // Re phi at s2 = (1 - u-) / (2 l), in full.
    double s2 = sign * (1.0 - down) / (2.0 * l);
    double phi2 = 0.5 * sigma2 * s2 * s2 - s2 * q;
    for (int j = 0; j < m && inner; j++) {
      double a = j == e ? down : 1.0 - 2.0 * lam[j] * s2;
      inner = j == e || a > 0.0;
      phi2 += cumulantTerm(j, s2, a, std::log(std::fabs(a)));
    }
    double D = phiHat - phi2;
    if (!inner || !(D > 0.0) || D >= 32.0) continue;
    double z = 2.0 * D, y = kPi * k, im = std::sqrt(0.5 * (std::hypot(z, y) - z));
    best = std::min(best, 2.0 * kPi * im / (32.0 - D));
  }
  return best;
}

bool CQuadFormSaddle::saddleTails(double q, double *logUpper, double *logLower) {
  double excess = q - mean;
  double s, gap;
  if (!saddlepoint(q, excess, &s, &gap)) return false;
  // -phi(s^) = s q - K(s). Near s = 0 as s (q - mean) - (K(s) - s mean),
  // term by term K_j(s) - s mean_j = -(df/2) log1pmx(-2 l s) + 2 ncp l^2 s^2 / a,
  // which do not cancel; far from 0 directly.
  bool split = nearZero(s);
  double w2 = s * (split ? excess : q) - 0.5 * sigma2 * s * s;
  // The path is traced in units of 1/sqrt(phi''(s^)), its width at s^.
  double curv, rho, residual = slope(s, q, excess, &curv, &rho, gap);
  double width = 1.0 / (rho * std::sqrt(curv));
  third = 0.0;
  double share = 0.0;  // the largest share of one term in phi''(s^)
  for (int j = 0; j < m; j++) {
    double l = lam[j];
    a[j] = denominator(j, s, gap);
    c[j] = -2.0 * (l / a[j]) * width;
    ncpA[j] = ncps[j] / a[j];
    cHalfDf[j] = 0.5 * c[j] * dfs[j];
    c2HalfDf[j] = cHalfDf[j] * c[j];
    if (split) w2 += 0.5 * dfs[j] * log1pmx(-2.0 * l * s) - 2.0 * ncps[j] * l * l * s * s / a[j];
    else w2 -= cumulantTerm(j, s, a[j], gap > 0.0 ? std::log(a[j]) : log1p(-2.0 * l * s));
    double u = -0.5 * c[j];
    third += 8.0 * u * u * u * (dfs[j] + 3.0 * ncps[j] / a[j]);
    share = std::max(share, 2.0 * u * u * (dfs[j] + 2.0 * ncps[j] / a[j]));
  }
  // -phi(s^) beyond the double range: q so far out that the small tail is 0.
  if (!std::isfinite(w2)) {
    *logUpper = s >= 0.0 ? R_NegInf : 0.0;
    *logLower = s >= 0.0 ? 0.0 : R_NegInf;
    return true;
  }
  w2 = std::max(0.0, 2.0 * w2);
  sHatScaled = s / width;
  sigma2S = sigma2 * width * width;
  residual *= width;
  double w = s >= 0.0 ? std::sqrt(w2) : -std::sqrt(w2);
  double scale = millsScaled(std::fabs(w));
  // The error is taken against the scale of the pole term, which bounds the
  // integrand. The rule of 3 eta within 3e-8 of it puts that of eta near
  // 1e-11 of it even where a singularity lies close to the path (a saddle
  // of phi on a branch cut): that keeps the tail to 1e-9 where the two parts
  // of the bracket cancel by up to 100, far in the upper tail.
  // The singularities that set the step are weak where no term holds more
  // than 5% of phi'': there the step can be half as long again (measured on
  // forms of 50 to 1000 terms), and the check still decides.
  // Whatever the singularities, the rule of 3 eta on e^{-t^2/2} alone errs by
  // exp(-2 pi^2 / (3 eta)^2): 3e-11 at eta = 0.3, the longest step taken.
  double eta = std::min(0.3, share <= 0.05 ? 1.5 * step : step), fine = 0.0, error = 0.0;
  eta = std::min(eta, noncentralStep(q, -0.5 * w2));
  bool ok = false;
  for (int refine = 0; refine < 5 && !ok; refine++, eta /= 3.0) {
    if (!pathSums(eta, w, scale, residual, &fine, &error)) break;
    ok = error <= 2.0 * kPi * 3e-8 * scale;
  }
  // Where w^2 / 2 passes 1e20, s^ is known only to the rounding of s q
  // (phi' there is a difference of terms of size q), and the path traced
  // from it may stray. There the leading term phi(w) / u, u = s^
  // sqrt(phi''), is off in the log by some ln(u w) at most, below 1e-17
  // of it; the bounds of a finite end, where they meet, are closer. The
  // small tail is on the side of the saddlepoint.
  double bracket;
  if (ok) bracket = scale + (w >= 0.0 ? fine : -fine) / (2.0 * kPi);
  else if (farTails(q, logUpper, logLower)) return true;
  else if (0.5 * w2 > 1e20) bracket = 1.0 / (std::fabs(sHatScaled) * std::sqrt(2.0 * kPi));
  else return false;
  if (!(bracket > 0.0) || !std::isfinite(bracket)) return false;
  double logSmall = -0.5 * w2 + std::log(bracket);
  if (!(logSmall < 0.0)) return false;
  double logBig = log1mexp(logSmall);
  *logUpper = w >= 0.0 ? logSmall : logBig;
  *logLower = w >= 0.0 ? logBig : logSmall;
  return true;
}

// P(Q > q) or P(Q <= q) for every q against one form, set up once; NA where
// q is NA or no value could be had (the caller warns and gives it q's
// shape). The arguments are taken as the user gave them: NULL where they
// are not plain doubles and flags in range, so that the R layer, which
// names the argument at fault, is entered only then.
extern "C" SEXP qfsaddle(SEXP rq, SEXP rlambda, SEXP rdf, SEXP rncp, SEXP rsigma,
                         SEXP rlower, SEXP rlog) {
  if (TYPEOF(rq) != REALSXP || !qfWeightsAsGiven(rlambda)) return R_NilValue;
  int r = static_cast<int>(XLENGTH(rlambda));
  const double *lambda = REAL(rlambda);
  const double *df = qfPerTermAsGiven(rdf, r), *ncp = qfPerTermAsGiven(rncp, r);
  if (!df || !ncp || !qfScalarAsGiven(rsigma) || !qfFlagAsGiven(rlower) || !qfFlagAsGiven(rlog))
    return R_NilValue;
  double sigma = REAL(rsigma)[0];
  bool lower = LOGICAL(rlower)[0], logp = LOGICAL(rlog)[0];
  R_xlen_t n = XLENGTH(rq);
  SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
  const double *q = REAL(rq);
  double *p = REAL(out);
  {
    // No R error can occur in this block, so the form's storage is freed.
    CQuadFormSaddle form(lambda, df, ncp, r, sigma);
    for (R_xlen_t i = 0; i < n; i++) {
      double up, lo;
      if (std::isnan(q[i]) || !form.logTails(q[i], &up, &lo)) {
        p[i] = NA_REAL;
        continue;
      }
      double v = lower ? lo : up;
      p[i] = logp ? v : std::exp(v);
    }
  }
  UNPROTECT(1);
  return out;
}
