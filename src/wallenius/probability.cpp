// Point probabilities of Wallenius' noncentral hypergeometric distribution
// from the integral form
//   P(x) = C(m,x) C(N-m,n-x) int_0^1 (1 - t^(r w))^x (1 - t^r)^(n-x) r d t^(r d - 1) dt
// with r chosen so that the integrand peaks at t = 1/2, evaluated by Laplace's
// method or Gauss-Legendre steps; small cases by the draw-by-draw recursion.
#include "wallenius.h"
#include "draw.h"
#include "peak.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const double LN2 = 0.6931471805599453;

// Single-precision 0.005 widened to double; the recursion's drop threshold.
const double RECURSION_DROP = 0.004999999888241291;

// ln( a (a-1) ... (a-k+1) / ((a+delta) (a+delta-1) ... (a+delta-k+1)) ) for
// a >= k >= 0, delta >= 0: the difference of two falling factorials, which
// share most of their digits in large urns, formed without cancelling them.
double lnFallingRatio(double a, double delta, double k) {
  if (delta == 0. || k <= 0.) return 0.;
  if (delta == R_PosInf) return R_NegInf;  // a weight beyond the double range
  double sum = 0.;
  if (a - k < 1000. && k > 2000.) {
    // Stirling's series needs every argument above 1000: the last factors
    // one by one.
    for (double i = k - 2000.; i < k; i += 1.) sum += std::log((a - i) / (a + delta - i));
    k -= 2000.;
  }
  // Term by term for few factors, and where a - k is so small against a
  // that the regrouped terms below would still cancel in their last digits.
  if (k <= 2000. || (k <= 100000. && a - k < 1E-4 * a)) {
    for (double i = 0.; i < k; i += 1.) {
      double ai = a - i;
      sum += delta < ai ? std::log1p(-delta / (ai + delta)) : std::log(ai / (ai + delta));
    }
    return sum;
  }
  // ln of the four Gamma functions by Stirling, regrouped so that no two
  // large terms cancel: (a + 1/2) ln(a (a-k+delta) / ((a+delta)(a-k))),
  // k ln(1 + delta/(a-k)) and delta ln(1 - k/(a+delta)).
  const double C1 = 0.08333333333333333, C3 = -0.002777777777777778;
  double b = a - k, c = a + delta, d = b + delta;
  sum += -(a + 0.5) * std::log1p(-(k / a) * (delta / d)) - k * std::log1p(delta / b) +
         delta * std::log1p(-k / c);
  double ia = 1. / a, ib = 1. / b, ic = 1. / c, id = 1. / d;
  sum += C1 * (ia - ib - ic + id) +
         C3 * (ia * ia * ia - ib * ib * ib - ic * ic * ic + id * id * id);
  return sum < 0. ? sum : 0.;  // every factor of the ratio is at most 1
}

// P(X = x_) by the method that suits the urn; probability() clamps it.
double pointProbability(CWalleniusNCHypergeometric &w, int x_);

// The draw-by-draw recursion at w.x, dropping chances below the accuracy's
// threshold or below `floor`; *overrun set when its window outgrows the
// buffer.
double drawByDraw(const CWalleniusNCHypergeometric &w, double floor, bool *overrun);

// Odds beyond 1e-150 and 1e150 (either way) can leave the integral's terms
// without a double to hold them: their squares leave the double range.
const double EXTREME_ODDS = 1E-150;

// ln f(t) + ln C(m, x) + ln C(N - m, n - x) at ln t = lt, as the densities of
// x in m and of n - x in N - m with success chances 1 - t^(r w) and 1 - t^r:
// the identity r d ln t = (m - x) ln t^(r w) + (N - m - n + x) ln t^r pairs
// each large term with its binomial coefficient, and R's binomial density
// (Loader's saddle-point form) cancels them exactly.
double lnIntegrandLarge(const CWalleniusNCHypergeometric &w, double lt) {
  double u = w.r * lt, uo = u * w.odds;
  return Rf_dbinom_raw(w.x, w.m, -std::expm1(uo), std::exp(uo), 1) +
         Rf_dbinom_raw(w.n - w.x, (double)w.N - w.m, -std::expm1(u), std::exp(u), 1) - lt;
}

}  // namespace

CWalleniusNCHypergeometric::CWalleniusNCHypergeometric(int n_, int m_, int N_, double odds_,
                                                       double accuracy_) {
  accuracy = accuracy_;
  x = 0;
  lnBico = lnFacM = lnFacX = 0.;
  rTimesD = peakWidth = invPeakWidth = weightRatio = peakCurvature = 0.;
  SetParameters(n_, m_, N_, odds_);
}

void CWalleniusNCHypergeometric::SetParameters(int n_, int m_, int N_, double odds_) {
  if (n_ < 0 || n_ > N_ || m_ < 0 || m_ > N_ || odds_ < 0.)
    FatalError("Parameter out of range in CWalleniusNCHypergeometric");
  n = n_;
  m = m_;
  N = N_;
  odds = odds_;
  // n + m may exceed the int range (both up to 2e9); N - m cannot.
  xMin = n - (N - m);
  if (xMin < 0) xMin = 0;
  xMax = n < m ? n : m;
  parsLastX = -99;
  bicoLastX = -99;
  r = 1.;
}

double CWalleniusNCHypergeometric::probability(int x_) {
  // Each method is accurate to its precision, which near a point mass can
  // round a little past 1.
  double p = pointProbability(*this, x_);
  return p > 1. ? 1. : p;
}

namespace {

double pointProbability(CWalleniusNCHypergeometric &w, int x_) {
  w.x = x_;
  const int x = w.x, n = w.n, m = w.m, N = w.N, xMin = w.xMin, xMax = w.xMax;
  const double odds = w.odds;
  if (x < xMin || x > xMax) return 0.;
  if (xMin == xMax) return 1.;
  if (odds == 1.) {
    // R's hypergeometric density avoids the same cancellation of large
    // log-factorials as lnIntegrandLarge.
    if (N > LARGE_URN) return Rf_dhyper(x, m, (double)N - m, n, 0);
    return std::exp(w.lnbico() + LnFac(n) + LnFac(N - n) - LnFac(N));
  }
  if (odds == 0.) {
    if (n > N - m)
      FatalError("Not enough items with nonzero weight in CWalleniusNCHypergeometric::probability");
    return x == 0 ? 1. : 0.;
  }
  int x2 = n - x;
  int xs = x < x2 ? x : x2;
  bool edge = x == m || x2 == N - m;
  if (xs == 0 && n > 500) return w.binoexpand();
  double xn = (double)xs * n;
  if (xn < 1000. || (xn < 10000. && ((double)N > 1000. * n || edge))) return w.recursive();
  if (xs > 1 || N - n > 1) {
    bool extreme = odds < EXTREME_ODDS || odds > 1. / EXTREME_ODDS;
    if (extreme && xn < 1E8) {
      // Odds this far from 1 can take the integral's scale r or its terms
      // out of range. The recursion scales its weights and is
      // exact; the mass sits at one end, so with chances below 1e-300
      // dropped (a total error below n 1e-300) its window stays narrow.
      bool overrun = false;
      double p = drawByDraw(w, 1E-300, &overrun);
      if (!overrun) return p;
    }
    const char *failure = x == w.parsLastX ? nullptr : solvePeak(w);
    double p = R_NaN;
    if (!failure) {
      bool narrow = w.peakWidth < 0.04 && w.weightRatio < 10. && (!edge || w.peakWidth > 0.004);
      p = narrow ? w.laplace() : w.integrate();
      if (p >= 0. && p < 2.) return p;
    }
    if (extreme)
      FatalError("Wallenius' probability cannot be computed for odds below 1e-150 or above "
                 "1e150 in an urn this large");
    if (failure) FatalError(failure);
    return p;
  }
  return w.binoexpand();
}

}  // namespace

double CWalleniusNCHypergeometric::lnbico() {
  int x2 = n - x, m2 = N - m;
  if (bicoLastX < 0) lnFacM = LnFac(m) + LnFac(m2);
  bool full = true;
  if (m >= 1024 || m2 >= 1024) {
    // One logarithm per step of x by one; the factors reach 2e9, so their
    // products are formed in double.
    if (x == bicoLastX) {
      full = false;
    } else if (x == bicoLastX + 1) {
      lnFacX += std::log((double)(m2 - x2) * x / ((double)(m - x + 1) * (x2 + 1)));
      full = false;
    } else if (x == bicoLastX - 1) {
      lnFacX += std::log((double)(m - x) * x2 / ((double)(x + 1) * (m2 - x2 + 1)));
      full = false;
    }
  }
  if (full) lnFacX = LnFac(x) + LnFac(x2) + LnFac(m - x) + LnFac(m2 - x2);
  bicoLastX = x;
  return lnBico = lnFacM - lnFacX;
}

void CWalleniusNCHypergeometric::findpars() {
  if (x == parsLastX) return;
  if (const char *failure = solvePeak(*this)) FatalError(failure);
}

const char *solvePeak(CWalleniusNCHypergeometric &w) {
  const double odds = w.odds;
  const int x = w.x, n = w.n, m = w.m, N = w.N;
  double dx = x, dx2 = n - x;
  // The weights o1, o2 and the weight left d in units of `scale`.
  double scale = 1., o1 = 0., o2 = 0., d = 0.;
  auto weigh = [&](double unit) {
    scale = unit;
    o1 = odds / scale;
    o2 = 1. / scale;
    d = (m - x) * o1 + ((double)(N - m) - (n - x)) * o2;
  };
  // Scaled so that the larger weight is 1 while iterating.
  weigh(odds > 1. ? odds : 1.);
  // All items of the heavier color taken and the other's weight below
  // 1e-150: 1/r^2 would underflow in the iteration. Scale by the weight of
  // the color that is left instead.
  if (d < 1E-150) weigh(odds > 1. ? 1. : odds);
  double dinv = 1. / d;
  w.weightRatio = ((double)m * o1 + (double)(N - m) * o2) * dinv;
  double start = w.r, r1 = 0.;
  if (start <= dinv) start = 1.2 * dinv;
  auto colors = [&](auto term) {
    term(o1, dx);
    term(o2, dx2);
  };
  auto solve = [&](double from) {
    return solveForR(colors, d, dinv, from, 1E-6,
                     "can't find r in function CWalleniusNCHypergeometric::findpars",
                     "convergence problem searching for r in function CWalleniusNCHypergeometric::findpars",
                     &r1);
  };
  const char *failure = solve(start);
  // The kept r of an x solved with the other scaling (the fallback above)
  // lies too far off for Newton's steps; the iteration's own start serves.
  if (failure && start != 1.2 * dinv) failure = solve(1.2 * dinv);
  if (failure) return failure;
  double rdScaled = r1 * d;
  d *= scale;
  r1 /= scale;
  double r = w.r = r1;
  w.rTimesD = r1 * d;
  // r d is the same in both scalings, but odds near the largest double
  // overflow the unscaled d.
  if (!std::isfinite(w.rTimesD)) w.rTimesD = rdScaled;
  // phi''(1/2), simplified by phi'(1/2) = 0.
  double k1 = 0., k2 = 0.;
  if (odds * r < 300.) {
    double k = -1. / pow2_1(odds * r);
    k1 = odds * odds * (k + k * k);
  }
  if (r < 300.) {
    double k = -1. / pow2_1(r);
    k2 = k + k * k;
  }
  double curvature = -4. * r * r * (dx * k1 + dx2 * k2);
  if (!std::isfinite(curvature)) {
    // A tiny r w overflows k^2, and odds^2 may leave the range.
    curvature = scaledCurvature([&](auto term) {
      term(odds * r, dx);
      term(r, dx2);
    });
  }
  w.peakCurvature = curvature;
  if (curvature >= 0.) return "peak width undefined in function CWalleniusNCHypergeometric::findpars";
  w.invPeakWidth = std::sqrt(-curvature);
  w.peakWidth = 1. / w.invPeakWidth;
  w.parsLastX = x;
  return nullptr;
}

double CWalleniusNCHypergeometric::recursive() {
  bool overrun = false;
  double p = drawByDraw(*this, 0., &overrun);
  if (overrun) FatalError("buffer overrun in function CWalleniusNCHypergeometric::recursive");
  return p;
}

namespace {

double drawByDraw(const CWalleniusNCHypergeometric &w, double floor, bool *overrun) {
  const int x = w.x, n = w.n, m = w.m, N = w.N;
  const double odds = w.odds;
  // The window of kept counts x1..x2 slides down in the buffer as x1 rises,
  // so the 512 slots bound its width, not x. Count i of the previous draw
  // sits at buffer[b1 + i], of this draw at buffer[b2 + i]; the bases go
  // negative, so they are offsets rather than pointers outside the array.
  const int BUFSIZE = 512;
  double buffer[BUFSIZE + 2];
  double accura = w.accuracy * RECURSION_DROP;
  if (accura < floor) accura = floor;
  double c;
  int x1 = 0, x2 = 0, b1 = 1, b2;
  buffer[0] = 0.;
  buffer[1] = 1.;
  for (int nu = 1; nu <= n; nu++) {
    b2 = b1;
    if (n - nu < x - x1 || buffer[b1 + x1] < accura) {
      x1++;
      b2--;
    }
    if (x2 < x && buffer[b1 + x2] >= accura) {
      x2++;
      c = 0.;
    } else {
      c = buffer[b1 + x2];
    }
    if (x1 > x2) return 0.;
    if (b2 + x2 > BUFSIZE) {
      *overrun = true;
      return R_NaN;
    }
    for (int i = x2; i >= x1; i--) {
      double prev = buffer[b1 + i - 1];  // may share its slot with the new value
      buffer[b2 + i] = drawStep(prev, c, i, nu, m, N - m, odds);
      c = prev;
    }
    b1 = b2;
  }
  if (x < x1 || x > x2) return 0.;
  return buffer[b1 + x];
}

}  // namespace

double CWalleniusNCHypergeometric::binoexpand() {
  // Exact products when one color is taken at most once.
  double A, B, e;
  int c;
  if (x > n / 2) {
    A = m;
    B = N - m;
    e = 1. / odds;
    c = n - x;
  } else {
    A = N - m;
    B = m;
    e = odds;
    c = x;
  }
  // The falling factorials of A and of A + B e share most of their digits in
  // large urns, and g - e rounds to 0 once e dwarfs A; so each product is
  // formed as a ratio, and g - e as A + (B - 1) e.
  if (c == 0) return std::exp(lnFallingRatio(A, B * e, n));
  if (c == 1) {
    // (F(A, n-1) / F(g-e, n) - F(A, n-1) / F(g, n)) B (g - e - n + 1), with
    // F the falling factorial, regrouped: the last factor of F(g-e, n)
    // cancels, and the ratio of F(g-e, n) to F(g, n) ends with
    // (A - n + 1 + (B - 1) e) / (A - n + 1 + B e).
    // B = 1 with an infinite e (odds near the smallest double) is h = 0.
    double h = B == 1. ? 0. : (B - 1.) * e, lead = A - n + 1.;
    double first = std::exp(lnFallingRatio(A, h, n - 1));
    if (first == 0.) return 0.;  // also where h, and so the rest, overflows
    double tail = lnFallingRatio(A + h, e, n - 1) + std::log((lead + h) / (lead + h + e));
    return first * -std::expm1(tail) * B;
  }
  FatalError("x > 1 not supported by function CWalleniusNCHypergeometric::binoexpand");
}

double peakLog(const CWalleniusNCHypergeometric &w, double rho[2], double Q[2]) {
  double xx[2] = {(double)w.x, (double)(w.n - w.x)};
  rho[0] = w.r * w.odds;
  rho[1] = w.r;
  double y = 0.;
  for (int j = 0; j < 2; j++) {
    if (rho[j] > 40.) {
      Q[j] = 0.;  // q_j below 1e-12: the factor is 1
    } else {
      double q, q1 = pow2_1(-rho[j], &q);
      Q[j] = q / q1;
      y += xx[j] * log1mx(q, q1);
    }
  }
  return y - (w.rTimesD - 1.) * LN2;
}

double laplaceSeries(int colors, const double *rho, const double *Q, const double *x,
                     double (*eta)[LAPLACE_MAXDEG + 1], double peakWidth, double peakCurvature,
                     double accuracy) {
  const int MAXDEG = LAPLACE_MAXDEG;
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
  for (int j = 0; j < colors; j++) {
    eta[j][0] = 0.;
    eta[j][1] = eta[j][2] = rho[j] * rho[j];
  }
  bool lastSmall = false;
  for (int i = 3; i <= MAXDEG; i++) {
    // Derivatives of ln(1 - t^rho) at 1/2 as polynomials in Q.
    double S = 0.;
    for (int j = 0; j < colors; j++) {
      double *e = eta[j], rh = rho[j];
      e[i] = 0.;
      for (int k = i; k >= 1; k--) e[k] = (k * rh - (i - 2)) * e[k] + (k - 1) * rh * e[k - 1];
      double qk = 1., t = 0.;
      for (int k = 1; k <= i; k++) {
        qk *= Q[j];
        t += e[k] * qk;
      }
      S += x[j] * t;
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
  return sum;
}

double CWalleniusNCHypergeometric::laplace() {
  double rho[2], Q[2];
  double xx[2] = {(double)x, (double)(n - x)};
  double rd = rTimesD;
  double y = peakLog(*this, rho, Q);
  double lnPeak = lnbico() + y;
  if (N > LARGE_URN) lnPeak = lnIntegrandLarge(*this, -LN2);
  double factor = rd * std::exp(lnPeak);
  double eta[2][LAPLACE_MAXDEG + 1];
  return factor * laplaceSeries(2, rho, Q, xx, eta, peakWidth, peakCurvature, accuracy);
}

double CWalleniusNCHypergeometric::integrate_step(double ta, double tb) {
  double rdm1 = rTimesD - 1., dx = x, dx2 = n - x;
  if (N > LARGE_URN)
    return gaussLegendreStep(ta, tb, [&](double ltau) { return lnIntegrandLarge(*this, ltau); });
  return gaussLegendreStep(ta, tb, [&](double ltau) {
    double taur = r * ltau;
    return log1pow(taur * odds, dx) + log1pow(taur, dx2) + rdm1 * ltau + lnBico;
  });
}

namespace {

// The two colors as the inflection search takes them.
bool inflection(const CWalleniusNCHypergeometric &w, double t_from, double t_to, double *t) {
  double rho[2] = {w.r * w.odds, w.r};
  double xx[2] = {(double)w.x, (double)(w.n - w.x)};
  auto colors = [&](auto term) {
    term(rho[0], xx[0]);
    term(rho[1], xx[1]);
  };
  return findInflection(colors, w.rTimesD - 1., t_from, t_to, t);
}

}  // namespace

double CWalleniusNCHypergeometric::search_inflect(double t_from, double t_to) {
  double t;
  if (!inflection(*this, t_from, t_to, &t))
    FatalError("Search for inflection point failed in function CWalleniusNCHypergeometric::search_inflect");
  return t;
}

double CWalleniusNCHypergeometric::integrate() {
  lnbico();
  double w = peakWidth, rd = rTimesD;
  bool edge = x == m || n - x == N - m;
  bool narrow = w < 0.02 || (w < 0.1 && edge && accuracy > 1E-6);
  auto step = [&](double ta, double tb) { return integrate_step(ta, tb); };
  auto inflect = [&](double t_from, double t_to) { return search_inflect(t_from, t_to); };
  return rd * integrateSteps(narrow, w, accuracy, step, inflect);
}
