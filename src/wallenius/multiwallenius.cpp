// Multivariate Wallenius' noncentral hypergeometric distribution from the
// integral form
//   P(x) = prod_i C(m_i, x_i) int_0^1 prod_i (1 - t^(r w_i))^x_i r d t^(r d - 1) dt,
// d = sum_i w_i (m_i - x_i), with r chosen so that the integrand peaks at
// t = 1/2, evaluated by Laplace's method or Gauss-Legendre steps; two colors
// go to the univariate engine, equal weights to a product of hypergeometric
// probabilities, and all items of one color to a product formula.
#include "wallenius.h"
#include "peak.h"

#include <cmath>
#include <cstdint>

namespace {

const double LN2 = 0.6931471805599453;
const double LOG2E = 1.4426950408889634;  // 1 / ln 2

// ln f(t) + sum_i ln C(m_i, x_i) at ln t = lt, as a sum of the densities of
// x_i in m_i with success chances 1 - t^(r w_i): the identity
// r d ln t = sum_i (m_i - x_i) r w_i ln t pairs each large term with its
// binomial coefficient, and R's binomial density (Loader's saddle-point
// form) cancels them exactly. Colors with nothing taken add m_i r w_i ln t.
double lnIntegrandLarge(const CMultiWalleniusNCHypergeometric &w, double lt) {
  double y = 0., u0 = w.r * lt;
  for (int i = 0; i < w.colors; i++) {
    if (w.odds[i] == 0. || w.m[i] == 0) continue;
    double u = u0 * w.odds[i];
    if (w.x[i] == 0) y += w.m[i] * u;
    else y += Rf_dbinom_raw(w.x[i], w.m[i], -std::expm1(u), std::exp(u), 1);
  }
  return y - lt;
}

// Laplace's series keeps one coefficient row per color that has items
// taken. Static rather than on the stack (3.4 MB for MAXCOLORS colors);
// reused by every call, which R makes one at a time. Keyed by nothing.
double laplaceEta[MAXCOLORS][LAPLACE_MAXDEG + 1];
double laplaceRho[MAXCOLORS];
double laplaceQ[MAXCOLORS];
double laplaceX[MAXCOLORS];

// sum_i m_i (1 - e^(t w'_i)) - n, with w'_i = a odds_i.
double meanEquation(const CMultiWalleniusNCHypergeometric &w, double a, double t, double *slope) {
  double A = 0., B = 0.;
  for (int i = 0; i < w.colors; i++) {
    double o = a * w.odds[i];
    if (o == 0.) continue;
    double q, q1 = pow2_1(t * LOG2E * o, &q);
    A += w.m[i] * q1;
    B -= o * w.m[i] * q;
  }
  *slope = B;
  return A - w.n;
}

// The Newton-Raphson solution t of sum_i m_i (1 - e^(t w'_i)) = n, with the
// weights scaled by *scale so that their item-weighted mean is 1.
double meanParameter(const CMultiWalleniusNCHypergeometric &w, double *scale) {
  double W = 0.;
  for (int i = 0; i < w.colors; i++) W += (double)w.m[i] * w.odds[i];
  double a = (double)w.N / W;
  *scale = a;
  // Every weighted item taken: the root is t = -inf, which the iteration
  // only nears, leaving means 1e-6 short of the counts.
  std::int64_t weighted = 0;
  for (int i = 0; i < w.colors; i++)
    if (w.odds[i] != 0.) weighted += w.m[i];
  if (weighted == w.n) return R_NegInf;
  double t = -1., t1, B;
  int iterations = 0;
  for (;;) {
    double F = meanEquation(w, a, t, &B);
    // With every weighted item taken the slope underflows to 0 with F, and
    // F / B would be NaN; t has then reached the root as far as doubles go.
    t1 = B != 0. ? t - F / B : t;
    if (t1 >= 0.) t1 = 0.5 * t;
    if (++iterations > 20) break;
    if (std::fabs(F) <= 1E-5) return t1;
    t = t1;
  }
  // Weights many decades apart put the root where Newton's steps from -1
  // crawl. The left side rises with s = ln(-t), from -n at s = -inf to the
  // items of nonzero weight less n: bisection in s always ends.
  double lo = -745., hi = 709.;  // -t from the least to the largest double
  t1 = -std::exp(0.5 * (lo + hi));
  while (hi - lo > 1E-13 * (std::fabs(lo) + std::fabs(hi))) {
    double s = 0.5 * (lo + hi);
    t1 = -std::exp(s);
    double F = meanEquation(w, a, t1, &B);
    if (std::fabs(F) <= 1E-5) break;
    if (F < 0.) lo = s;
    else hi = s;
  }
  return t1;
}

// Approximate mean of color i at the solution t of meanParameter.
inline double colorMean(const CMultiWalleniusNCHypergeometric &w, int i, double t, double a) {
  if (w.odds[i] == 0.) return 0.;
  return w.m[i] * pow2_1(t * LOG2E * (a * w.odds[i]));
}

}  // namespace

CMultiWalleniusNCHypergeometric::CMultiWalleniusNCHypergeometric(int n_, const int *m_,
                                                                 const double *odds_,
                                                                 int colors_, double accuracy_) {
  accuracy = accuracy_;
  x = nullptr;
  rTimesD = peakWidth = invPeakWidth = weightRatio = peakCurvature = lnBico = 0.;
  SetParameters(n_, m_, odds_, colors_);
}

void CMultiWalleniusNCHypergeometric::SetParameters(int n_, const int *m_, const double *odds_,
                                                    int colors_) {
  n = n_;
  m = m_;
  odds = odds_;
  colors = colors_;
  r = 1.;
  // The work arrays bound the colors.
  if (colors > MAXCOLORS)
    FatalError("Too many colors in CMultiWalleniusNCHypergeometric");
  // Counted in 64 bits: 10000 colors of up to 2^31 - 1 items each overflow an int.
  std::int64_t total = 0, weighted = 0;
  for (int i = 0; i < colors; i++) {
    if (m[i] < 0 || odds[i] < 0.)
      FatalError("Parameter negative in constructor for CMultiWalleniusNCHypergeometric");
    total += m[i];
    if (odds[i] != 0.) weighted += m[i];
  }
  if (n < 0) FatalError("Parameter negative in constructor for CMultiWalleniusNCHypergeometric");
  if (total > 2000000000)
    FatalError("Integer overflow in CMultiWalleniusNCHypergeometric");
  N = (int)total;
  if (N < n) FatalError("Taking more items than there are in CMultiWalleniusNCHypergeometric");
  if (weighted < n)
    FatalError("Not enough items with nonzero weight in CMultiWalleniusNCHypergeometric");

  // Only ratios of the weights matter, but sums like sum m_i w_i overflow
  // above w = 1e298, and r, in the weights' units, overflows when the
  // weight of the items left is below 1e-290. Weights beyond 2^500 or below
  // 2^-500 are scaled by a power of 2 (exactly), the largest to about 1,
  // into a copy in R's transient memory; weights that no scale brings into
  // range together are refused.
  double wmax = 0., wmin = R_PosInf;
  for (int i = 0; i < colors; i++) {
    if (m[i] == 0 || odds[i] == 0.) continue;  // no weight in the urn
    if (odds[i] > wmax) wmax = odds[i];
    if (odds[i] < wmin) wmin = odds[i];
  }
  if (wmax == 0. || n == 0) return;  // nothing taken: the weights play no part
  if (std::log(wmax) - std::log(wmin) > 250. * 2.302585092994046)
    FatalError("odds more than 1e250 apart: their ratios must stay within 1e250");
  int e, emin;
  std::frexp(wmin, &emin);
  std::frexp(wmax, &e);
  if (e > 500 || emin < -500) {
    double *scaled = (double *)R_alloc(colors > 0 ? colors : 1, sizeof(double));
    // An empty color's weight plays no part; scaled, it might overflow.
    for (int i = 0; i < colors; i++) scaled[i] = m[i] == 0 ? 0. : std::ldexp(odds[i], -e);
    odds = scaled;
  }
}

void CMultiWalleniusNCHypergeometric::mean(double *mu) {
  if (n == 0) {
    for (int i = 0; i < colors; i++) mu[i] = 0.;
    return;
  }
  double a, t = meanParameter(*this, &a);
  for (int i = 0; i < colors; i++) mu[i] = colorMean(*this, i, t, a);
}

void CMultiWalleniusNCHypergeometric::variance(double *var, double *mu) {
  double a = 0., t = 0.;
  if (n != 0) t = meanParameter(*this, &a);
  for (int i = 0; i < colors; i++) {
    double mi = n == 0 ? 0. : colorMean(*this, i, t, a);
    if (mu) mu[i] = mi;
    double r1 = (m[i] - mi) * mi;
    double r2 = (mi + N - n - m[i]) * (n - mi);
    if (r1 <= 0. || r2 <= 0.) {
      var[i] = 0.;
    } else {
      var[i] = N * r1 * r2 / ((N - 1) * (m[i] * r2 + (N - m[i]) * r1));
    }
  }
}

double CMultiWalleniusNCHypergeometric::probability(const int *x_) {
  x = x_;
  // In 64 bits: the counts of 10000 colors can overflow an int and wrap
  // around to n.
  std::int64_t sum = 0;
  for (int i = 0; i < colors; i++) sum += x[i];
  if (sum != n)
    FatalError("sum of x values not equal to n in function CMultiWalleniusNCHypergeometric::probability");
  if (colors < 3) {
    if (colors <= 1) return 1.;
    if (odds[1] == 0.) return x[1] == 0 ? 1. : 0.;
    CWalleniusNCHypergeometric w(n, m[0], N, odds[0] / odds[1], accuracy);
    return w.probability(x[0]);
  }

  int taken = 0;  // colors with items taken
  bool allComplete = true, anyComplete = false, central = true;
  for (int i = 0; i < colors; i++) {
    if (x[i] > m[i] || x[i] < 0 || x[i] < n - N + m[i]) return 0.;
    if (odds[i] == 0. && x[i] != 0) return 0.;
    if (x[i] > 0) taken++;
    bool complete = x[i] == m[i] || (odds[i] == 0. && x[i] == 0);
    allComplete = allComplete && complete;
    anyComplete = anyComplete || complete;
    if (i > 0 && odds[i] != odds[i - 1]) central = false;
  }
  if (n == 0 || allComplete) return 1.;

  if (central) {
    // A product of hypergeometric probabilities, one color against the rest.
    double p = 1.;
    int n1 = n, N1 = N;
    for (int i = 0; i < colors - 1; i++) {
      if (N > LARGE_URN) {
        // R's density of the hypergeometric, through binomial densities,
        // keeps the digits that ln C of counts near 1e9 loses.
        p *= Rf_dhyper(x[i], m[i], N1 - m[i], n1, 0);
      } else {
        CWalleniusNCHypergeometric w(n1, m[i], N1, 1., 1E-8);
        p *= w.probability(x[i]);
      }
      n1 -= x[i];
      N1 -= m[i];
    }
    return p;
  }

  if (taken == 1) return binoexpand();

  findpars();
  // Both methods are good to the accuracy asked, so that a probability
  // next to 1 may come out above it.
  double p = peakWidth < 0.04 && weightRatio < 10. && (!anyComplete || peakWidth > 0.004)
                 ? laplace()
                 : integrate();
  return p > 1. ? 1. : p;
}

double CMultiWalleniusNCHypergeometric::lnbico() {
  // Colors with nothing taken add ln(m!) - ln(0!) - ln(m!) = 0 exactly.
  double s = 0.;
  for (int i = 0; i < colors; i++) {
    if (x[i] == 0 || x[i] >= m[i] || odds[i] == 0.) continue;
    s += LnFac(m[i]) - LnFac(x[i]) - LnFac(m[i] - x[i]);
  }
  return lnBico = s;
}

double CMultiWalleniusNCHypergeometric::binoexpand() {
  // All n items of color j: prod_k (m_j - k) / (W / w_j - k), k < n.
  int j = 0, nonzero = 0;
  double W = 0.;
  for (int i = 0; i < colors; i++) {
    W += (double)m[i] * odds[i];
    if (x[i] != 0) {
      j = i;
      nonzero++;
    }
  }
  if (nonzero > 1) FatalError("More than one x[i] nonzero in CMultiWalleniusNCHypergeometric::binoexpand");
  return std::exp(FallingFactorial(m[j], n) - FallingFactorial(W / odds[j], n));
}

void CMultiWalleniusNCHypergeometric::findpars() {
  // Scaled by the largest weight while iterating, so that 2^(r o) stays in range.
  double scale = 0., d = 0., wsum = 0.;
  // The weight left, d, and in all, wsum, in units of the largest weight of
  // the colors that `counts`.
  auto weigh = [&](auto counts) {
    scale = 0.;
    for (int i = 0; i < colors; i++)
      if (counts(i) && odds[i] > scale) scale = odds[i];
    d = wsum = 0.;
    for (int i = 0; i < colors; i++) {
      if (m[i] == 0) continue;  // weighs nothing, where 0 * inf would be NaN
      double o = odds[i] / scale;
      if (m[i] > x[i]) d += (m[i] - x[i]) * o;
      wsum += m[i] * o;
    }
  };
  weigh([&](int i) { return m[i] > 0; });  // an empty color weighs nothing
  // Only items of weight below 1e-150 times the largest left: 1/r^2 would
  // underflow in the iteration. Scale by the largest weight left.
  if (d < 1E-150) weigh([&](int i) { return m[i] > x[i]; });
  double dinv = 1. / d;
  weightRatio = wsum * dinv;
  double start = r * scale, r1 = 0.;
  if (start <= dinv) start = 1.2 * dinv;
  auto taken = [&](auto term) {
    for (int i = 0; i < colors; i++)
      if (x[i] != 0) term(odds[i] / scale, (double)x[i]);
  };
  auto solve = [&](double from) {
    return solveForR(taken, d, dinv, from, 1E-5,
                     "can't find r in function CMultiWalleniusNCHypergeometric::findpars",
                     "convergence problem searching for r in function "
                     "CMultiWalleniusNCHypergeometric::findpars",
                     &r1);
  };
  const char *failure = solve(start);
  // The kept r of a vector solved with the other scaling may lie too far
  // off for Newton's steps; the iteration's own start serves.
  if (failure && start != 1.2 * dinv) failure = solve(1.2 * dinv);
  if (failure) FatalError(failure);
  r = r1 / scale;
  rTimesD = d * r1;

  // phi''(1/2), simplified by phi'(1/2) = 0.
  double s = 0.;
  for (int i = 0; i < colors; i++) {
    if (x[i] == 0) continue;
    double o = odds[i] / scale, ro = o * r1;
    if (!(ro > 0. && ro < 300.)) continue;
    double k = -1. / pow2_1(ro);
    s += x[i] * o * o * (k + k * k);
  }
  double curvature = -4. * r1 * r1 * s;
  if (!std::isfinite(curvature)) {
    // A tiny r o overflows k^2, and o^2 may underflow.
    curvature = scaledCurvature([&](auto term) {
      for (int i = 0; i < colors; i++)
        if (x[i] != 0) term(odds[i] / scale * r1, (double)x[i]);
    });
  }
  peakCurvature = curvature;
  if (peakCurvature > 0.)
    FatalError("peak width undefined in function CMultiWalleniusNCHypergeometric::findpars");
  invPeakWidth = std::sqrt(-peakCurvature);
  peakWidth = 1. / invPeakWidth;
}

double CMultiWalleniusNCHypergeometric::laplace() {
  // Colors with nothing taken, or with t^rho below 1e-12 at the peak, add
  // nothing to the log-integrand or its derivatives.
  int active = 0;
  double y = 0.;
  for (int i = 0; i < colors; i++) {
    if (x[i] == 0) continue;
    double rho = r * odds[i];
    if (rho == 0. || rho > 40.) continue;
    double q, q1 = pow2_1(-rho, &q);
    y += x[i] * log1mx(q, q1);
    laplaceRho[active] = rho;
    laplaceQ[active] = q / q1;
    laplaceX[active] = x[i];
    active++;
  }
  double rd = rTimesD;
  y -= (rd - 1.) * LN2;
  double lnPeak = lnbico() + y;
  if (N > LARGE_URN) lnPeak = lnIntegrandLarge(*this, -LN2);
  double factor = rd * std::exp(lnPeak);
  return factor * laplaceSeries(active, laplaceRho, laplaceQ, laplaceX, laplaceEta, peakWidth,
                                peakCurvature, accuracy);
}

double CMultiWalleniusNCHypergeometric::integrate_step(double ta, double tb) {
  if (N > LARGE_URN)
    return gaussLegendreStep(ta, tb, [&](double ltau) { return lnIntegrandLarge(*this, ltau); });
  double rdm1 = rTimesD - 1.;
  return gaussLegendreStep(ta, tb, [&](double ltau) {
    double taur = r * ltau, y = 0.;
    for (int i = 0; i < colors; i++) {
      if (x[i] == 0 || odds[i] == 0.) continue;  // a factor of 1
      y += log1pow(taur * odds[i], x[i]);
    }
    return y + (rdm1 * ltau + lnBico);
  });
}

namespace {

// The inflection search over the colors with items taken and weight.
bool inflection(const CMultiWalleniusNCHypergeometric &w, double t_from, double t_to, double *t) {
  auto taken = [&](auto term) {
    for (int i = 0; i < w.colors; i++) {
      if (w.x[i] == 0) continue;
      double rh = w.r * w.odds[i];
      if (rh != 0.) term(rh, (double)w.x[i]);
    }
  };
  return findInflection(taken, w.rTimesD - 1., t_from, t_to, t);
}

}  // namespace

double CMultiWalleniusNCHypergeometric::search_inflect(double t_from, double t_to) {
  double t;
  if (!inflection(*this, t_from, t_to, &t))
    FatalError("Search for inflection point failed in function CMultiWalleniusNCHypergeometric::search_inflect");
  return t;
}

double CMultiWalleniusNCHypergeometric::integrate() {
  lnbico();
  auto step = [&](double ta, double tb) { return integrate_step(ta, tb); };
  // The inflection point only places the first steps: where the search does
  // not settle (weights some 1e100 apart make f''/f nearly flat), its last
  // step inside the half serves as well.
  auto inflect = [&](double t_from, double t_to) {
    double t;
    if (!inflection(*this, t_from, t_to, &t) && !(t > t_from && t < t_to)) t = 0.5 * (t_from + t_to);
    return t;
  };
  return rTimesD * integrateSteps(peakWidth < 0.02, peakWidth, accuracy, step, inflect);
}
