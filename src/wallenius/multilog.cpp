// The multivariate Wallenius' probability on the log scale, for outcomes
// whose probability leaves the double range. With d = sum w_i (m_i - x_i),
// r_i = w_i / d and p_i(s) = 1 - e^(-r_i s), the q_i^(m_i - x_i) make
// e^-s (the r_i (m_i - x_i) sum to 1), so
//   P(x) = int_0^inf prod_i b(x_i; m_i, p_i(s)) ds,
// a product of binomial probabilities as in the univariate integral, and
// e^(h + ln s) with h its ln is log-concave in ln s (each term's ln
// s-slope falls): the point integral's trapezoid rule serves about its
// peak. At the peak each binomial term is Loader's; at the nodes only the
// ratios to it are taken, so that counts of 1e9 items keep their digits:
// ln choose(m, x) and x ln p alone are near 1e9 there.
#include "wallenius.h"

#include <cmath>
#include <vector>

namespace {

struct MultiIntegrand final : LnConcave {
  std::vector<double> x, r;  // counts taken and w_i / d, of the colors taken
  // 1 / expm1(r_i s0), the odds q_i / p_i at the peak s0.
  std::vector<double> qp0;
  double s0 = 0.;
  // ln of the product at s from its ratios to s0:
  //   sum x_i ln(p_i(s) / p_i(s0)) - (s - s0).
  double g(double s, double *factor) const override {
    *factor = 1.;
    double d = s - s0, v = -d;
    for (size_t i = 0; i < x.size(); i++) v += x[i] * lnChanceRatio(r[i], s, d, qp0[i]);
    return v;
  }
  // H(v) = h(e^v) + v: its first two derivatives in v at s = e^v.
  void slopes(double s, double *d1, double *d2) const {
    double a = -1., b = 0.;
    for (size_t i = 0; i < x.size(); i++) {
      // r / (e^(r s) - 1), and r^2 e^(r s) / (e^(r s) - 1)^2 for h''.
      double u = r[i] * s;
      if (u > 700.) {
        double t = r[i] * std::exp(-u);
        a += x[i] * t, b -= x[i] * r[i] * t;
        continue;
      }
      double e = std::expm1(u), q = r[i] / e;
      a += x[i] * q;
      b -= x[i] * q * q * (1. + e);
    }
    *d1 = s * a + 1.;
    *d2 = s * a + s * s * b;
  }
};

}  // namespace

double multiWalleniusLnP(const int *x, const int *m, const double *odds, int colors) {
  double d = 0.;
  MultiIntegrand f;
  for (int i = 0; i < colors; i++) {
    if (x[i] < 0 || x[i] > m[i]) return R_NegInf;
    if (x[i] > 0 && odds[i] == 0.) return R_NegInf;
    d += odds[i] * ((double)m[i] - x[i]);
  }
  if (!(d > 0.) || !std::isfinite(d)) return R_NaN;
  // Colors none of whose items are taken enter as q_i^m_i alone: e^(-rate s).
  double rate = 0.;
  std::vector<double> counts;
  for (int i = 0; i < colors; i++) {
    if (x[i] == 0) {
      rate += odds[i] / d * m[i];
      continue;
    }
    f.x.push_back(x[i]);
    f.r.push_back(odds[i] / d);
    counts.push_back(m[i]);
  }
  if (f.x.empty()) return R_NaN;
  // The peak of H in v = ln s: Newton's steps inside a bracket that each
  // step shrinks, halving or widening by e^2 where a step leaves it.
  double v = 0., lo = -INFINITY, hi = INFINITY, d1 = 0., d2 = -1.;
  for (int it = 0; it < 400; it++) {
    f.slopes(std::exp(v), &d1, &d2);
    if (d1 > 0.) lo = v;
    else hi = v;
    if (std::fabs(d1) <= 0.3 * std::sqrt(-d2) || hi - lo <= 1E-14 * std::max(1., std::fabs(v))) break;
    double next = v - d1 / d2;
    if (!(next > lo && next < hi) || !(std::fabs(next - v) <= 10.))
      next = hi == INFINITY ? v + 2. : lo == -INFINITY ? v - 2. : 0.5 * (lo + hi);
    v = next;
  }
  double s = std::exp(v), width = s / std::sqrt(-d2);
  if (!std::isfinite(width) || width <= 0.) width = s;
  f.s0 = s;
  double lnPeak = -rate * s;
  for (size_t i = 0; i < f.x.size(); i++) {
    double u = f.r[i] * s, lnp = log1mexp(-u), p, q;
    ringChances(u, &p, &q);
    lnPeak += LnBinomialTerm(f.x[i], counts[i])(p, q, lnp, -u);
    f.qp0.push_back(1. / std::expm1(u));
  }
  if (!std::isfinite(lnPeak)) return R_NaN;
  double total = integrateLnConcave(f, s, width);
  if (!(total > 0.) || !std::isfinite(total)) return R_NaN;
  return std::min(lnPeak + std::log(total), 0.);
}
