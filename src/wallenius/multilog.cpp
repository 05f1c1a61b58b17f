// The multivariate Wallenius' probability on the log scale, for outcomes
// whose probability leaves the double range. With d = sum w_i (m_i - x_i)
// and t = e^-s,
//   P(x) = prod_i choose(m_i, x_i) int_0^inf e^(h(s)) ds,
//   h(s) = sum_i x_i ln(1 - e^(-w_i s / d)) - s,
// and e^(h + ln s) is log-concave in ln s (each term's ln s-slope falls), so
// the point integral's trapezoid rule serves about its peak.
#include "wallenius.h"

#include <cmath>
#include <vector>

namespace {

struct MultiIntegrand final : LnConcave {
  std::vector<double> x, r;  // counts taken and w_i / d, of the colors taken
  double shift = 0.;
  double h(double s) const {
    double v = -s;
    for (size_t i = 0; i < x.size(); i++) v += x[i] * log1mexp(-r[i] * s);
    return v;
  }
  double g(double s, double *factor) const override {
    *factor = 1.;
    return h(s) - shift;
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
  double d = 0., lnChoose = 0.;
  MultiIntegrand f;
  for (int i = 0; i < colors; i++) {
    if (x[i] < 0 || x[i] > m[i]) return R_NegInf;
    if (x[i] > 0 && odds[i] == 0.) return R_NegInf;
    d += odds[i] * ((double)m[i] - x[i]);
  }
  if (!(d > 0.) || !std::isfinite(d)) return R_NaN;
  for (int i = 0; i < colors; i++) {
    if (x[i] == 0) continue;
    lnChoose += Rf_lchoose(m[i], x[i]);
    f.x.push_back(x[i]);
    f.r.push_back(odds[i] / d);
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
  f.shift = f.h(s);
  if (!std::isfinite(f.shift)) return R_NaN;
  double total = integrateLnConcave(f, s, width);
  if (!(total > 0.) || !std::isfinite(total)) return R_NaN;
  return std::min(lnChoose + f.shift + std::log(total), 0.);
}
