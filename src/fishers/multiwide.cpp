// The multivariate Fisher's distribution from its characteristic function:
// the normalising sum and the exact moments. Independent counts
// Y_i ~ Bin(m_i, p_i), with p_i = w_i t / (1 + w_i t), conditioned on
// S = sum Y_i = n, have this distribution for every t > 0; t puts E S at n.
// Then P(x) = prod_i b(x_i; m_i, p_i) / P(S = n) with
//   P(S = n) = (1 / 2 pi) int psi(theta) d theta,  psi = E e^{i theta (S - n)},
// and E[(Y_i - mu_i)^k; S = n] the same with psi times the k-th central
// moment of Y_i tilted by e^{i theta Y_i}, which has a closed form. The
// trapezoid rule with N nodes over the period is exact but for the pmf at
// n +- N, n +- 2N, ..., and only the nodes where |psi| <= exp(-var S
// (1 - cos theta)) is not negligible are summed: some 40 in a wide urn and
// at most some 100 in any, where summing the outcomes costs the product of
// the counts' spreads.
#include "fishers.h"

#include <cmath>
#include <complex>
#include <vector>

namespace {

typedef std::complex<double> Complex;

const double kPi = 3.141592653589793;

// One color's part of the tilted urn: m, p and q = 1 - p (each to its own
// relative accuracy), q - p, and the coefficients (q^2k - p^2k) / (2k+1)!
// of the odd series below. dp and dq are what the exact chances of the odds
// times t differ from p and q: an ulp of either moves the odds by one, which
// moves P(x) by 1e-16 times x's distance from the mean, 2e5 items at 20 sd
// in urns of 1e9.
struct Color {
  double m, p, q, qp, pq, dp = 0.0, dq = 0.0;
  double odd[17];
};

// ln E e^{i theta (Y - m p)} for Y ~ Bin(m, p): m times
//   (1/2) ln(1 - 4 p q sin^2(theta / 2)) + i arg(q e^{-i p theta} + p e^{i q theta}),
// the modulus exact, the argument from Im(q e^{-ip theta} + p e^{iq theta})
// = p q sum_{k>=1} (-1)^k theta^(2k+1) (q^2k - p^2k) / (2k+1)!, whose first
// term, of the size of m p theta, has cancelled: |q^2k - p^2k| <= 1, so up
// to theta = pi 16 terms leave below 1e-20.
Complex centredLog(const Color &c, double theta, double s2) {
  double re = 0.5 * std::log1p(-4.0 * c.pq * s2);
  double t2 = theta * theta, power = theta * t2, im = 0.0;
  for (int k = 1; k <= 16; k++, power *= t2) im += (k & 1 ? -power : power) * c.odd[k];
  im *= c.pq;
  double rw = c.q * std::cos(c.p * theta) + c.p * std::cos(c.q * theta);
  return c.m * Complex(re, std::atan2(im, rw));
}

// m p and its rounding error, so that sums of means carry no rounding.
void exactProduct(double a, double b, double *hi, double *lo) {
  *hi = a * b;
  *lo = std::fma(a, b, -*hi);
}

// The urn tilted so that E S = n, with the trapezoid rule's step and
// reach; build() is false where the characteristic function does not serve.
struct WideUrn {
  std::vector<int> used;  // colors that can be taken
  std::vector<Color> c;
  double residual = 0.0, variance = 0.0, h = 0.0;
  int J = 0;

  bool build(const int *m, const double *odds, int colors, int n, bool central) {
    double total = 0.0;
    for (int i = 0; i < colors; i++)
      if (m[i] > 0 && odds[i] > 0.0) used.push_back(i), total += m[i];
    if (used.size() < 3 || !(n > 0 && n < total)) return false;
    bool equal = true;
    for (int i : used) {
      if (!std::isfinite(std::log(odds[i]))) return false;
      equal = equal && odds[i] == odds[used[0]];
    }
    // Equal odds are the central distribution, whose moments have their
    // own forms.
    if (equal && !central) return false;

    // ln t from the mean equation sum m_i p_i = n, increasing in ln t: the
    // bracket doubles outward, then Newton's steps inside it, halving where
    // one leaves. Only the start of the nodes depends on it: the residual
    // r = sum m_i p_i - n is carried into the phase exactly.
    auto logistic = [](double x, double *p, double *q) {
      double e = std::exp(-std::fabs(x)), a = 1.0 / (1.0 + e), b = e / (1.0 + e);
      *p = x >= 0.0 ? a : b, *q = x >= 0.0 ? b : a;
    };
    auto excess = [&](double lt, double *slope) {
      double f = -(double)n, d = 0.0, p, q;
      for (int i : used) {
        logistic(std::log(odds[i]) + lt, &p, &q);
        f += m[i] * p, d += m[i] * p * q;
      }
      *slope = d;
      return f;
    };
    double lo = -1.0, hi = 1.0, slope;
    while (excess(lo, &slope) > 0.0 && lo > -2000.0) lo *= 2.0;
    while (excess(hi, &slope) < 0.0 && hi < 2000.0) hi *= 2.0;
    double lt = 0.5 * (lo + hi);
    for (int it = 0; it < 200; it++) {
      double f = excess(lt, &slope);
      if (std::fabs(f) <= 1e-3) break;
      if (f > 0.0) hi = lt;
      else lo = lt;
      double next = slope > 0.0 ? lt - f / slope : 0.5 * (lo + hi);
      lt = next > lo && next < hi ? next : 0.5 * (lo + hi);
    }
    const double t = std::exp(lt);

    c.resize(used.size());
    double rHi = -(double)n, rLo = 0.0;
    for (size_t k = 0; k < used.size(); k++) {
      int i = used[k];
      Color &C = c[k];
      double x = std::log(odds[i]) + lt;
      C.m = m[i];
      logistic(x, &C.p, &C.q);
      // With r = odds t and D = 1 + r as exact sums of two doubles, p = r / D
      // and q = 1 / D to an ulp, and the remainders of the two divisions,
      // exact by fma, give what is left of each.
      double r = odds[i] * t, rl = std::fma(odds[i], t, -r);
      if (r > 1e-300 && r < 1e300) {
        double D = 1.0 + r, Dl = (r - (D - 1.0)) + rl;  // 1 + r exactly, as D + Dl
        C.p = r / D, C.q = 1.0 / D;
        C.dp = (std::fma(-C.p, D, r) + rl - C.p * Dl) / D;
        C.dq = (std::fma(-C.q, D, 1.0) - C.q * Dl) / D;
      }
      C.qp = std::tanh(-0.5 * x);
      C.pq = C.p * C.q;
      variance += C.m * C.pq;
      // q^2k - p^2k = (q^2 + p^2)(q^2k-2 - p^2k-2) - p^2 q^2 (q^2k-4 - p^2k-4),
      // from q - p: no cancellation, the second part being at most half the first.
      double d0 = 0.0, d1 = C.qp, sq = 1.0 - 2.0 * C.pq, fact = 6.0;  // 3!
      C.odd[0] = 0.0;
      for (int j = 1; j <= 16; j++) {
        C.odd[j] = d1 / fact;
        double d2 = sq * d1 - C.pq * C.pq * d0;
        d0 = d1, d1 = d2;
        fact *= (2.0 * j + 2.0) * (2.0 * j + 3.0);
      }
      double mp, l;
      exactProduct(C.m, C.p, &mp, &l);
      // Neumaier's sum: the means reach 2e9, the residual is below 1e-3.
      double s = rHi + mp;
      rLo += std::fabs(rHi) >= std::fabs(mp) ? (rHi - s) + mp : (mp - s) + rHi;
      rHi = s, rLo += l;
    }
    residual = rHi + rLo;
    double sd = std::sqrt(variance);
    // Nearly fixed counts are left to the enumeration, which has few terms.
    if (!(sd >= 1.0)) return false;
    // The pmf at n +- N, by Bernstein's inequality below 2 exp(-N^2 / (2 (var
    // + N / 3))) <= e^-84, where P(S = n) is at least some 1 / (4 sd + 2).
    double N = std::ceil(std::max(16.0 * sd, 85.0 / 3.0 + std::sqrt(85.0 * 85.0 / 9.0 + 170.0 * variance)));
    if (std::fmod(N, 2.0) == 0.0) N += 1.0;  // no node at theta = pi
    h = 2.0 * kPi / N;
    J = (int)(0.5 * (N - 1.0));
    if (std::sqrt(50.0) < sd) J = std::min(J, (int)(2.0 * std::asin(std::sqrt(50.0) / sd) / h) + 1);
    return true;
  }

  // psi at theta = j h, with sin^2(theta / 2) in s2 and e^{i theta} - 1 in e1.
  Complex psi(int j, double *s2, Complex *e1) const {
    double theta = j * h, s = std::sin(0.5 * theta);
    *s2 = s * s;
    *e1 = Complex(-2.0 * *s2, std::sin(theta));
    Complex L(0.0, theta * residual);
    for (const Color &C : c) L += centredLog(C, theta, *s2);
    return std::exp(L);
  }
};

}  // namespace

bool wideFishersMoments(const int *m, const double *odds, int colors, int n, double *mean,
                        double *var) {
  WideUrn U;
  if (!U.build(m, odds, colors, n, false)) return false;
  const std::vector<Color> &c = U.c;
  // The sums over nodes: psi, and psi times each color's first and second
  // central moments under the tilt. psi(-theta) is the conjugate of
  // psi(theta), so the nodes on one side count twice. A color's sums cancel
  // to its conditional variance, from the scale of its tilted one: by 1e5
  // where it holds nearly all of var S (a huge color against a few items).
  // So the color of the largest variance is n less the total T of the
  // others, whose sums cancel by at most 2.
  const size_t k = c.size();
  size_t big = 0;
  for (size_t a = 1; a < k; a++)
    if (c[a].m * c[a].pq > c[big].m * c[big].pq) big = a;
  double P = 0.0, AT = 0.0, BT = 0.0;
  std::vector<double> A(k, 0.0), B(k, 0.0);
  for (int j = 0; j <= U.J; j++) {
    double s2, weight = j == 0 ? 1.0 : 2.0;
    Complex e1, psi = U.psi(j, &s2, &e1);
    P += weight * psi.real();
    Complex e = 1.0 + e1, firstT = 0.0, spreadT = 0.0;
    for (size_t a = 0; a < k; a++) {
      const Color &C = c[a];
      Complex den = 1.0 + C.p * e1, spread = C.m * C.pq / den;  // m p q / (q + p e^{i theta})
      Complex first = spread * e1, tilted = spread * e / den;
      A[a] += weight * (psi * first).real();
      B[a] += weight * (psi * (first * first + tilted)).real();
      if (a != big) firstT += first, spreadT += tilted;
    }
    AT += weight * (psi * firstT).real();
    BT += weight * (psi * (firstT * firstT + spreadT)).real();
  }
  if (!(P > 0.0) || !std::isfinite(P)) return false;
  for (int i = 0; i < colors; i++) mean[i] = var[i] = 0.0;
  double others = 0.0;
  for (size_t a = 0; a < k; a++) {
    if (a == big) continue;
    int i = U.used[a];
    double shift = A[a] / P;
    mean[i] = c[a].m * c[a].p + shift;
    var[i] = B[a] / P - shift * shift;
    others += mean[i];
  }
  double shiftT = AT / P;
  mean[U.used[big]] = n - others;
  var[U.used[big]] = BT / P - shiftT * shiftT;
  for (int i : U.used)
    if (!std::isfinite(mean[i]) || !std::isfinite(var[i])) return false;
  return true;
}

double wideFishersLnP(const int *m, const double *odds, int colors, int n, double *p, double *q,
                      double *dp, double *dq) {
  WideUrn U;
  if (!U.build(m, odds, colors, n, true)) return R_NaN;
  for (int i = 0; i < colors; i++) p[i] = dp[i] = dq[i] = 0.0, q[i] = 1.0;
  for (size_t a = 0; a < U.c.size(); a++) {
    const Color &C = U.c[a];
    int i = U.used[a];
    p[i] = C.p, q[i] = C.q, dp[i] = C.dp, dq[i] = C.dq;
  }
  double sum = 0.0, s2;
  Complex e1;
  for (int j = 0; j <= U.J; j++) sum += (j == 0 ? 1.0 : 2.0) * U.psi(j, &s2, &e1).real();
  // (1 / N) sum over the nodes, N = 2 pi / h.
  return sum > 0.0 ? std::log(sum * U.h / (2.0 * kPi)) : R_NaN;
}
