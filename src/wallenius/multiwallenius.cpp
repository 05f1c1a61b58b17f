// Multivariate Wallenius' noncentral hypergeometric distribution from the
// integral form
//   P(x) = prod_i C(m_i, x_i) int_0^1 prod_i (1 - t^(r w_i))^x_i r d t^(r d - 1) dt,
// d = sum_i w_i (m_i - x_i), with r chosen so that the integrand peaks at
// t = 1/2, evaluated by Laplace's method or Gauss-Legendre steps; two colors
// go to the univariate engine, equal weights to a product of hypergeometric
// probabilities, and all items of one color to a product formula.
#include "wallenius.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const double LN2 = 0.6931471805599453;
const double LOG2E = 1.4426950408889634;  // 1 / ln 2

// Above this many items the sum of ln C(m_i, x_i) is a difference of
// log-factorials near 2e10, whose rounding (about 4e-6) passes into every
// probability; the integrand is then formed from binomial densities.
const double LARGE_URN = 1E6;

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
const int MAXDEG = 40;
double laplaceEta[MAXCOLORS][MAXDEG + 1];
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

// Newton-Raphson on z(r) = d - 1/r + sum_i x_i o_i / (1 - 2^(r o_i)), zero
// when the integrand peaks at t = 1/2; o_i = odds_i / scale. The root goes
// to *root, a failure comes back as its message.
const char *newtonForR(const CMultiWalleniusNCHypergeometric &w, double scale, double d,
                       double dinv, double rr, double *root) {
  double r1;
  int iterations = 0;
  for (;;) {
    double z = d - 1. / rr, zd = 1. / (rr * rr);
    for (int i = 0; i < w.colors; i++) {
      if (w.x[i] == 0) continue;  // adds nothing
      double o = w.odds[i] / scale, ro = o * rr;
      if (!(ro > 0. && ro < 100.)) continue;
      double y, p = pow2_1(ro, &y), a = o / p;
      z += w.x[i] * a;
      zd += y * w.x[i] * a * a * LN2;
    }
    if (zd == 0.) return "can't find r in function CMultiWalleniusNCHypergeometric::findpars";
    r1 = rr - z / zd;
    if (r1 <= dinv) r1 = 0.875 * dinv + 0.125 * rr;
    if (++iterations == 70)
      return "convergence problem searching for r in function CMultiWalleniusNCHypergeometric::findpars";
    if (std::fabs(r1 - rr) <= 1E-5 * r1) break;
    rr = r1;
  }
  *root = r1;
  return nullptr;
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
    FatalError("Weights more than 1e250 apart in CMultiWalleniusNCHypergeometric");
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
  if (peakWidth < 0.04 && weightRatio < 10. && (!anyComplete || peakWidth > 0.004))
    return laplace();
  return integrate();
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
  double scale = 0.;
  for (int i = 0; i < colors; i++)
    if (m[i] > 0 && odds[i] > scale) scale = odds[i];  // an empty color weighs nothing
  double d = 0., wsum = 0.;
  for (int i = 0; i < colors; i++) {
    if (m[i] == 0) continue;  // weighs nothing, where 0 * inf would be NaN
    double o = odds[i] / scale;
    if (m[i] > x[i]) d += (m[i] - x[i]) * o;
    wsum += m[i] * o;
  }
  if (d < 1E-150) {
    // Only items of weight below 1e-150 times the largest are left: 1/r^2
    // would underflow in the iteration. Scale by the largest weight left.
    scale = 0.;
    for (int i = 0; i < colors; i++)
      if (m[i] > x[i] && odds[i] > scale) scale = odds[i];
    d = wsum = 0.;
    for (int i = 0; i < colors; i++) {
      if (m[i] == 0) continue;
      double o = odds[i] / scale;
      if (m[i] > x[i]) d += (m[i] - x[i]) * o;
      wsum += m[i] * o;
    }
  }
  double dinv = 1. / d;
  weightRatio = wsum * dinv;
  double start = r * scale, r1 = 0.;
  if (start <= dinv) start = 1.2 * dinv;
  const char *failure = newtonForR(*this, scale, d, dinv, start, &r1);
  // The kept r of a vector solved with the other scaling may lie too far
  // off for Newton's steps; the iteration's own start serves.
  if (failure && start != 1.2 * dinv) failure = newtonForR(*this, scale, d, dinv, 1.2 * dinv, &r1);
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
    // A weight r o below about 1e-154 overflows k^2 (and o^2 may underflow)
    // although r^2 o^2 (k + k^2) = (r o k)^2 + (r o)^2 k stays near
    // 1/ln(2)^2: the same sum with the scale taken into each term.
    s = 0.;
    for (int i = 0; i < colors; i++) {
      if (x[i] == 0) continue;
      double ro = odds[i] / scale * r1;
      if (!(ro > 0. && ro < 300.)) continue;
      double rk = -ro / pow2_1(ro);
      s += x[i] * (rk * rk + ro * rk);
    }
    curvature = -4. * s;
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
    double *eta = laplaceEta[active];
    eta[0] = 0.;
    eta[1] = eta[2] = rho * rho;
    active++;
  }
  double rd = rTimesD;
  y -= (rd - 1.) * LN2;
  double lnPeak = lnbico() + y;
  if (N > LARGE_URN) lnPeak = lnIntegrandLarge(*this, -LN2);
  double factor = rd * std::exp(lnPeak);

  // Row of ErfRes from the accuracy's binary exponent, as a single; shortened
  // while the range would leave [0.2, 0.8].
  float facc = (float)accuracy;
  std::uint32_t bits;
  std::memcpy(&bits, &facc, sizeof bits);
  int row = (112 - (int)((bits >> 23) & 0xFF)) / 2;
  if (row < 0) row = 0;
  if (row > 12) row = 12;
  while (NumSDev[row] * peakWidth > 0.3) {
    if (row == 0)
      FatalError("Laplace method failed. Peak width too high in function CWalleniusNCHypergeometric::laplace");
    row--;
  }

  double s = 2.8284271247461903 * peakWidth;  // 2 sqrt(2) w
  double h = 0.5 * s;
  double s2 = 0.25 * s * s;
  double sum = ErfRes[row][0] * h;
  double threshold = accuracy * sum;
  double power = h * s2 * s2;
  double phi[MAXDEG + 1], psi[MAXDEG + 1];
  phi[2] = peakCurvature;
  psi[0] = 1.;
  psi[1] = psi[2] = 0.;
  bool lastSmall = false;
  for (int i = 3; i <= MAXDEG; i++) {
    // Derivatives of ln(1 - t^rho) at 1/2 as polynomials in Q.
    double S = 0.;
    for (int j = 0; j < active; j++) {
      double *eta = laplaceEta[j], rho = laplaceRho[j];
      eta[i] = 0.;
      for (int k = i; k >= 1; k--) eta[k] = (k * rho - (i - 2)) * eta[k] + (k - 1) * rho * eta[k - 1];
      double qk = 1., t = 0.;
      for (int k = 1; k <= i; k++) {
        qk *= laplaceQ[j];
        t += eta[k] * qk;
      }
      S += laplaceX[j] * t;
    }
    phi[i] = -2. * (i - 1) * phi[i - 1] - std::ldexp(S, i);
    // Derivatives of f / (f(1/2) exp(phi2 (t - 1/2)^2 / 2)).
    double ps = phi[i];
    double binom = (i - 1) * (i - 2) * 0.5;
    for (int k = 3; k <= i - 3; k++) {
      ps += binom * phi[k] * psi[i - k];
      binom = binom * (i - k) / k;
    }
    psi[i] = ps;
    if (i % 2 == 0) {
      double term = ps * power * ErfRes[row][i / 2];
      // For r w near 0 the powers of Q overflow in the last degrees, where
      // an accuracy of 0 lets the series run; those terms are negligible.
      if (!std::isfinite(term)) break;
      sum += term;
      if (std::fabs(term) < threshold) {
        if (lastSmall) break;
        lastSmall = true;
      } else {
        lastSmall = false;
      }
      power *= s2;
    }
  }
  return factor * sum;
}

double CMultiWalleniusNCHypergeometric::integrate_step(double ta, double tb) {
  // 8-point Gauss-Legendre, to the digits the method was tuned with.
  static const double xval[8] = {-0.960289856498, -0.796666477414, -0.525532409916,
                                 -0.183434642496, 0.183434642496,  0.525532409916,
                                 0.796666477414,  0.960289856498};
  static const double weights[8] = {0.10122853629,  0.222381034453, 0.313706645878,
                                    0.362683783378, 0.362683783378, 0.313706645878,
                                    0.222381034453, 0.10122853629};
  double delta = 0.5 * (tb - ta), ab = 0.5 * (ta + tb), rdm1 = rTimesD - 1., sum = 0.;
  bool large = N > LARGE_URN;
  for (int k = 0; k < 8; k++) {
    double tau = ab + delta * xval[k];
    double ltau = std::log(tau);
    double taur = r * ltau;
    double y;
    if (large) {
      y = lnIntegrandLarge(*this, ltau);
    } else {
      y = 0.;
      for (int i = 0; i < colors; i++) {
        if (x[i] == 0 || odds[i] == 0.) continue;  // a factor of 1
        y += log1pow(taur * odds[i], x[i]);
      }
      y += rdm1 * ltau + lnBico;
    }
    if (y > -50.) sum += weights[k] * std::exp(y);
  }
  return delta * sum;
}

namespace {

// A zero of f''/f in (t_from, t_to) into *t; false when 20 Newton steps do
// not settle, with *t at the last step (still inside the bracket).
bool inflection(const CMultiWalleniusNCHypergeometric &w, double t_from, double t_to, double *tOut) {
  const int colors = w.colors;
  const int *x = w.x;
  const double *odds = w.odds, r = w.r;
  double rdm1 = w.rTimesD - 1.;
  if (t_from == 0. && rdm1 <= 1.) {  // no inflection below the peak
    *tOut = 0.;
    return true;
  }
  double t = 0.5 * (t_from + t_to), t1;
  int iterations = 0;
  for (;;) {
    double log2t = std::log(t) * LOG2E;
    double Z1 = 0., Z2 = 0., Z3 = 0.;
    for (int i = 0; i < colors; i++) {
      if (x[i] == 0) continue;
      double rh = r * odds[i];
      if (rh == 0.) continue;
      double q, q1 = pow2_1(rh * log2t, &q);
      double Q = q / q1, xi = x[i];
      // t^rho below the double range: the color adds nothing, where a rho^3
      // beyond it would make 0 * inf.
      if (Q == 0.) continue;
      Z1 -= rh * xi * Q;
      Z2 -= xi * Q * (rh * rh * Q + rh * (rh - 1.));
      Z3 -= xi * Q * (rh * (rh - 1.) * (rh - 2.) + Q * (3. * rh * rh * (rh - 1.) + 2. * rh * rh * rh * Q));
    }
    double phi1 = (Z1 + rdm1) / t;
    double phi2 = (Z2 - rdm1) / (t * t);
    double phi3 = (Z3 + 2. * rdm1) / (t * t * t);
    // Pairs of iterations alternate between Newton on f''/f and on f''/f
    // with f'''/f as its slope, which escapes the other's slow cases.
    int v = (iterations >> 1) & 1;
    double g = phi1 * phi1 + phi2;
    double gd = phi3 + (2 + v) * phi1 * phi2 + v * phi1 * phi1 * phi1;
    if (t < 0.5) {
      if (g > 0.) t_from = t;
      else t_to = t;
      if (gd < 0.) t1 = t - g / gd;
      else t1 = t_from != 0. ? 0.5 * (t_from + t_to) : 0.2 * (t_from + t_to);
    } else {
      if (g < 0.) t_from = t;
      else t_to = t;
      if (gd > 0.) t1 = t - g / gd;
      else t1 = 0.5 * (t_from + t_to);
    }
    if (t1 >= t_to) t1 = 0.5 * (t + t_to);
    if (t1 <= t_from) t1 = 0.5 * (t + t_from);
    if (++iterations > 20) {
      *tOut = t1;
      return false;
    }
    if (std::fabs(t1 - t) <= 1E-5) {
      *tOut = t1;
      return true;
    }
    t = t1;
  }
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
  double w = peakWidth, rd = rTimesD, sum;
  if (w < 0.02) {
    // Narrow peak: symmetric steps outward from 1/2.
    double delta = accuracy < 1E-9 ? 0.5 * w : w;
    double ta = 0.5 + 0.5 * delta, tb;
    sum = integrate_step(1. - ta, ta);
    do {
      tb = ta + delta;
      if (tb > 1.) tb = 1.;
      double s1 = integrate_step(ta, tb);
      double s2 = integrate_step(1. - tb, 1. - ta);
      sum += s1 + s2;
      if (s1 + s2 < accuracy * sum) break;
      if (tb > 0.5 + w) delta *= 2.;
      ta = tb;
    } while (tb < 1.);
    return rd * sum;
  }
  // Wide or skewed peak: steps growing outward from the inflection points,
  // where the integrand changes fastest.
  sum = 0.;
  for (int half = 0; half < 2; half++) {
    double t_from = 0.5 * half, t_to = 0.5 + 0.5 * half;
    // The inflection point only places the first steps: where the search
    // does not settle (weights some 1e100 apart make f''/f nearly flat),
    // its last step inside the half serves as well.
    double t_inf;
    if (!inflection(*this, t_from, t_to, &t_inf) && !(t_inf > t_from && t_inf < t_to))
      t_inf = 0.5 * (t_from + t_to);
    double delta0 = t_to - t_inf < t_inf - t_from ? t_to - t_inf : t_inf - t_from;
    delta0 *= 0.14285714285714285;
    if (delta0 < 1E-4) delta0 = 1E-4;
    double delta = delta0, ta = t_inf, tb, s1;
    do {
      tb = ta + delta;
      if (tb > t_to - 0.25 * delta) {
        sum += integrate_step(ta, t_to);
        break;
      }
      sum += s1 = integrate_step(ta, tb);
      delta *= 2.;
      if (s1 < sum * 1E-4) delta *= 8.;
      ta = tb;
    } while (ta < t_to);
    if (t_inf != 0.) {
      delta = delta0;
      tb = t_inf;
      do {
        ta = tb - delta;
        if (ta < t_from + 0.25 * delta) {
          sum += integrate_step(t_from, tb);
          break;
        }
        sum += s1 = integrate_step(ta, tb);
        delta *= 2.;
        if (s1 < sum * 1E-4) delta *= 8.;
        tb = ta;
      } while (ta > t_from);
    }
  }
  return rd * sum;
}
