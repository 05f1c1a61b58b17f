// Wallenius' distribution beyond the point probability: the approximate mean
// as the root of (1 - mu/m)^(1/w) = 1 - (n - mu)/(N - m), exact moments by
// summing outward from it, the mode, probability tables, and the sampler's
// acceptance test against a Gaussian hat over the integrand.
#include "wallenius.h"
#include "fishers.h"
#include "draw.h"
#include "peak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The root in [xMin, xMax] of (1 - (n - mu)/(N - m))^w - (1 - mu/m) for w > 1,
// or of (1 - (n - mu)/(N - m)) - (1 - mu/m)^(1/w) for w < 1; both rise with
// mu.
double meanByBisection(const CWalleniusNCHypergeometric &w) {
  double lo = w.xMin, hi = w.xMax;
  double m1r = 1. / w.m, m2r = 1. / ((double)w.N - w.m);
  for (int i = 0; i < 200; i++) {
    double mu = 0.5 * (lo + hi);
    if (mu <= lo || mu >= hi) break;
    double g = 1. - (w.n - mu) * m2r, h = 1. - mu * m1r;
    double f = w.odds > 1. ? std::pow(g, w.odds) - h : g - std::pow(h, 1. / w.odds);
    if (f < 0.) lo = mu;
    else hi = mu;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double CWalleniusNCHypergeometric::mean() {
  if (odds == 0. && n > N - m)
    FatalError("Not enough items with nonzero weight in CWalleniusNCHypergeometric::mean");
  // One value only: also the empty urn, where m n / N would be 0/0.
  if (xMin == xMax) return xMin;
  if (odds == 1.) return (double)m * n / N;
  if (odds == 0.) return 0.;
  // Start from the mean of Fisher's distribution, which lies in the support.
  double mu = CFishersNCHypergeometric(n, m, N, odds, accuracy).mean(), mu1;
  double m1r = 1. / m, m2r = 1. / ((double)N - m);
  int iterations = 0;
  for (;;) {
    if (odds > 1.) {
      double g = 1. - (n - mu) * m2r;
      double e = g < 1E-14 ? 0. : std::pow(g, odds - 1.);
      mu1 = mu - (g * e + (mu - m) * m1r) / (e * odds * m2r + m1r);
    } else {
      double g = 1. - mu * m1r;
      double e = g < 1E-14 ? 0. : std::pow(g, 1. / odds - 1.);
      // Subnormal odds make 1/odds infinite, where e = 0 stands for 0 * inf.
      double eo = e == 0. ? 0. : e * (1. / odds);
      mu1 = mu - ((1. - (n - mu) * m2r) - g * e) / (eo * m1r + m2r);
    }
    if (mu1 < xMin) mu1 = xMin;
    if (mu1 > xMax) mu1 = xMax;
    // Near odds 1 with a color of a few items, Newton's steps can swing
    // between the ends of the support; the root is then bisected.
    if (++iterations > 40) return meanByBisection(*this);
    if (std::fabs(mu - mu1) <= 2E-6) return mu1;
    mu = mu1;
  }
}

double CWalleniusNCHypergeometric::variance() { return varianceFromMean(mean(), n, m, N); }

double CWalleniusNCHypergeometric::moments(double *mean_, double *var_) {
  double lowLimit = 0.1 * accuracy;
  int xm = (int)mean();
  double s0 = 0., s1 = 0., s2 = 0.;
  // Offsets from xm reach beyond 46341 in large urns; squares in double.
  for (int xi = xm; xi <= xMax; xi++) {
    double p = probability(xi);
    double d = (double)(xi - xm);
    s0 += p;
    s1 += d * p;
    s2 += d * d * p;
    if (p < lowLimit && xi != xm) break;
  }
  for (int xi = xm - 1; xi >= xMin; xi--) {
    double p = probability(xi);
    double d = (double)(xi - xm);
    s0 += p;
    s1 += d * p;
    s2 += d * d * p;
    if (p < lowLimit) break;
  }
  double mu = s1 / s0;
  *mean_ = xm + mu;
  double var = s2 / s0 - mu * mu;
  *var_ = var < 0. ? 0. : var;
  return s0;
}

int CWalleniusNCHypergeometric::mode() { return modeAndPeak(nullptr); }

int CWalleniusNCHypergeometric::modeAndPeak(double *peak) {
  if (odds == 1.) {
    int central = CFishersNCHypergeometric(n, m, N, 1., accuracy).mode();
    if (peak) *peak = probability(central);
    return central;
  }
  int lo = xMin, hi = xMax;
  int M = (int)mean();
  double best = -1.;
  int result = M;
  if (odds < 1.) {
    if (M < hi) M++;
    // For moderate odds the mode is within one of the mean's floor.
    if (odds > 0.294 && N <= 10000000) lo = M - 1;
    result = M;
    for (int xi = M; xi >= lo; xi--) {
      double p = probability(xi);
      if (p <= best) break;
      best = p;
      result = xi;
    }
  } else {
    if (M < lo) M++;
    if (odds < 3.4 && N <= 10000000) hi = M + 1;
    result = M;
    for (int xi = M; xi <= hi; xi++) {
      double p = probability(xi);
      if (p <= best) break;
      best = p;
      result = xi;
    }
  }
  if (peak) *peak = best;
  return result;
}

int CWalleniusNCHypergeometric::MakeTable(double *table, int maxLength, int *xfirst, int *xlast,
                                          double cutoff) {
  int single = -1;
  if (n == 0 || m == 0) single = 0;
  else if (n == N) single = m;
  else if (m == N) single = n;
  else if (odds == 0.) {
    if (n > N - m)
      FatalError("Not enough items with nonzero weight in  CWalleniusNCHypergeometric::MakeTable");
    single = 0;
  }
  if (single >= 0) {
    if (maxLength <= 0) {
      if (xfirst) *xfirst = 1;
      return 1;
    }
    *xfirst = *xlast = single;
    table[0] = 1.;
    return 1;
  }
  if (cutoff <= 0. || cutoff > 0.1) cutoff = 0.01 * accuracy;

  int k = n;
  if (m < k) k = m;
  if (N - m < k) k = N - m;
  // One recursion fills the whole table when it costs less than separate
  // probabilities.
  double kn = (double)k * n;
  bool byRecursion = kn < 5000. || (kn < 10000. && (double)N > 1000. * n);

  if (maxLength <= 0) {
    if (xfirst) *xfirst = byRecursion ? 1 : 0;
    if (byRecursion) return k + 2;
    int len = k + 2;
    if (len > 200) {
      double wide = NumSD(accuracy) * std::sqrt(variance()) + 0.5;
      if (wide < len) len = (int)wide;
    }
    return len;
  }

  if (byRecursion && k < maxLength) {
    // The recursion of recursive() for every x at once, in the table itself;
    // count i sits at table[b1 + i], with offsets for the sliding bases.
    int b1 = 1, b2;
    int x1 = 0, x2 = 0;
    table[0] = 0.;
    table[1] = 1.;
    bool complete = true;
    for (int nu = 1; nu <= n; nu++) {
      b2 = b1;
      if (n - nu < xMin - x1 || table[b1 + x1] < cutoff) {
        x1++;
        b2--;
      }
      double c;
      if (x2 < xMax && table[b1 + x2] >= cutoff) {
        x2++;
        c = 0.;
      } else {
        c = table[b1 + x2];
      }
      if (b2 + x2 >= maxLength || x1 > x2) {
        complete = false;
        break;
      }
      for (int i = x2; i >= x1; i--) {
        double prev = table[b1 + i - 1];
        table[b2 + i] = drawStep(prev, c, i, nu, m, N - m, odds);
        c = prev;
      }
      b1 = b2;
    }
    if (complete) {
      // x1 always sits at table[1].
      *xfirst = x1;
      *xlast = x2;
      std::memmove(table, table + 1, (size_t)(x2 - x1 + 1) * sizeof(double));
      return 1;
    }
  }

  // Separate probabilities outward from the mean: downward into the end of
  // the table, moved to its start, then upward.
  int x0 = (int)mean();
  int free = maxLength;
  // A probability costs microseconds, and a cut-off of 0 asks for every one
  // of up to 2e9: a user interrupt is honoured every 1024 of them.
  unsigned computed = 0;
  for (int xi = x0; xi >= xMin; xi--) {
    if (++computed % 1024 == 0) R_CheckUserInterrupt();
    double p = probability(xi);
    table[--free] = p;
    if (p < cutoff || free == 0) break;
  }
  int stored = maxLength - free;
  *xfirst = x0 - stored + 1;
  if (free > 0) std::memmove(table, table + free, (size_t)stored * sizeof(double));
  int last = x0;
  for (int xi = x0 + 1; xi - 1 < xMax; xi++) {
    if (xi - 1 == *xfirst + maxLength - 1) {
      *xlast = xi - 1;
      return 0;
    }
    if (++computed % 1024 == 0) R_CheckUserInterrupt();
    double p = probability(xi);
    table[xi - *xfirst] = p;
    last = xi;
    if (p < cutoff) break;
  }
  *xlast = last;
  return 1;
}

ProbabilityTable CWalleniusNCHypergeometric::coveringTable(double cutoff, double *buffer,
                                                          int capacity) {
  // A fill that reports a cut run grows. Beyond the cut-off the mass is
  // bounded by a geometric series with the ratio of the edge to its inner
  // neighbour, the terms falling ever faster further out; each side may
  // leave half the tolerated mass, and a cut-off too coarse for a slowly
  // falling tail gives way to the one that its edge ratio asks for. The size
  // query may give 0 (a collapsed approximate variance) while the mass still
  // spreads over a few values.
  std::int64_t support = (std::int64_t)xMax - xMin + 1;  // up to 2e9 + 1
  std::int64_t len = MakeTable(nullptr, 0, nullptr, nullptr, cutoff);
  if (len < 1) len = std::min<std::int64_t>(support, 16);
  double tolerance = 0.5 * std::max(accuracy, 1E-16);
  // The fill's own default, made explicit so that a lowered cut-off is
  // always below the one in force.
  if (cutoff <= 0. || cutoff > 0.1) cutoff = 0.01 * accuracy;
  // At most 31 doublings and a few lower cut-offs; the bound on the rounds
  // only guards against probabilities that do not fall.
  for (int round = 0;; round++) {
    ProbabilityTable t;
    t.values = len <= capacity ? buffer : (double *)R_alloc(len, sizeof(double));
    int complete = MakeTable(t.values, (int)len, &t.xfirst, &t.xlast, cutoff);
    int count = t.xlast - t.xfirst + 1;
    t.sum = 0.;
    for (int i = 0; i < count; i++) t.sum += t.values[i];
    double allowed = tolerance * t.sum;
    bool grow = !complete || count < 2;
    double wanted = INFINITY;
    auto side = [&](double edge, double inner) {
      if (!(edge > 0.)) return;  // underflowed to 0, or NaN: no bound to be had
      double rho = edge / inner;
      // Still rising outward: the fill began below the cut-off, away from
      // the mass; a cut-off below the edge lets it walk through the peak.
      if (!(rho < 1.)) {
        if (edge > 1E-290) wanted = std::min(wanted, 1E-3 * edge);
      } else if (edge * rho > allowed * (1. - rho))
        wanted = std::min(wanted, 0.5 * allowed * (1. - rho) / rho);
    };
    // Only a complete fill stopped at the cut-off on both sides, so only its
    // edges lie below the cut-off and can ask for a lower one.
    if (!grow && t.xfirst > xMin) side(t.values[0], t.values[1]);
    if (!grow && t.xlast < xMax) side(t.values[count - 1], t.values[count - 2]);
    grow = grow && len < support;  // a buffer of the whole support cuts nothing
    if ((!grow && !(wanted < cutoff)) || round == 64) return t;
    // The edge lies above `wanted`, so the next fill reaches past it; the
    // buffer grows with it, since each fill costs a probability per value.
    if (wanted < cutoff) cutoff = wanted;
    len = std::min(support, 2 * len);
  }
}

int CWalleniusNCHypergeometric::BernouilliH(int x_, double h, double rh, StochasticLib1 *) {
  x = x_;
  lnbico();
  // Under extreme odds an x that takes all of one color and none of the
  // other leaves the integrand flat to double precision, with no peak to put
  // a hat on; its probability comes from the recursion or the products, so
  // the exact comparison serves.
  if (x != parsLastX && solvePeak(*this)) return probability(x_) > rh ? 1 : 0;
  double E = weightRatio;
  double k = 1.;
  if (E > 0.) {
    double lnE = std::log(E);
    k = 1. + 0.0271 * lnE * std::sqrt(lnE);
  }
  double s = k * peakWidth;
  double rho[2], Q[2];
  double y = peakLog(*this, rho, Q);
  double rd = rTimesD;
  // rd times the integral over (0, 1) of a Gaussian hat of width s at 1/2
  // with the integrand's peak height: 1/(2 sqrt 2) and sqrt(2 pi).
  double G = Erf(0.3535533905932738 / s) * rd * std::exp(lnBico + y) * 2.5066282746310002 * s;
  if (h < G) return probability(x_) > rh ? 1 : 0;
  double t;
  do {
    t = s * norm_rand();
  } while (std::fabs(t) >= 0.5);
  double dx = x, dx2 = n - x, sum = 0.;
  double taus[2] = {0.5 + t, 0.5 - t};
  for (double tau : taus) {
    double ltau = std::log(tau);
    sum += std::exp((rd - 1.) * ltau + log1pow(odds * r * ltau, dx) + log1pow(r * ltau, dx2) + lnBico);
  }
  // One unbiased estimate of P(x): the symmetrised integrand over the hat at
  // the drawn point, times the hat's integral.
  double ts = t / s;
  return 0.5 * sum * G * std::exp(0.5 * ts * ts - y - lnBico) > rh ? 1 : 0;
}
