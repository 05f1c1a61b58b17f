// Fisher's noncentral hypergeometric distribution, two colors.
// f(x) = choose(m, x) choose(N - m, n - x) odds^x, normalised by summing the
// terms that matter around the mean; mean and variance by the roots of the
// quadratic that the ratio f(x)/f(x - 1) = 1 gives; tables by term ratios.
// Counts reach 2e9, so every product or sum of two counts is formed in
// double or 64-bit arithmetic.
#include "fishers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// f(x) >= f(x - 1), i.e. (m - x + 1)(n - x + 1) odds >= x (x - m - n + N),
// for xMin < x <= xMax.
bool rises(const CFishersNCHypergeometric &f, int x) {
  double dx = x;
  double up = ((double)f.m - dx + 1.) * ((double)f.n - dx + 1.) * f.odds;
  double down = dx * (dx - (double)f.m - (double)f.n + (double)f.N);
  return up >= down;
}

}  // namespace

CFishersNCHypergeometric::CFishersNCHypergeometric(int n_, int m_, int N_, double odds_,
                                                   double accuracy_)
    : odds(odds_), lnOdds(0.), accuracy(accuracy_), n(n_), m(m_), N(N_), xMin(0), xMax(0),
      lngLastX(-99), lnFacM(0.), lnFacX(0.), lnScale(0.), invSum(0.), needsInit(1) {
  if (n < 0 || m < 0 || N < 0 || odds < 0. || n > N || m > N)
    FatalError("Parameter out of range in class CFishersNCHypergeometric");
  lnOdds = std::log(odds);
  // n + m - N as (n - N) + m: n + m alone can pass 2^31.
  xMin = std::max(0, (n - N) + m);
  xMax = std::min(n, m);
}

double CFishersNCHypergeometric::mean() {
  // The root in the support of (odds - 1) mu^2 - a mu + odds m n = 0, with
  // a = (m + n) odds + L and L = N - m - n, from f(mu) = f(mu - 1) in
  // continuous form. Its discriminant a^2 - 4 odds (odds - 1) m n equals
  //   (odds (m - n))^2 + 2 odds (m (N - m) + n (N - n)) + L^2,
  // a sum of terms >= 0 that cannot cancel, and the root taken as
  // 2 odds m n / (a + sqrt D) cannot cancel either while a > 0; this form
  // also holds at odds 1 and next to it, where (a - sqrt D) / (2 (odds - 1))
  // loses every digit. Above odds 1 everything is divided by odds (resp.
  // odds^2), which keeps the squares finite up to the largest double.
  if (xMin == xMax) return xMin;
  double dn = n, dm = m, dN = N, L = dN - dm - dn;
  if (odds == 1.) return dn * dm / dN;
  double spread = dm * (dN - dm) + dn * (dN - dn);
  double mu;
  if (odds > 1.) {
    double r = 1. / odds, Lr = L * r;
    double a = (dm + dn) + Lr;
    double D = (dm - dn) * (dm - dn) + 2. * r * spread + Lr * Lr;
    mu = 2. * dm * dn / (a + std::sqrt(D));
  } else {
    double a = (dm + dn) * odds + L;
    double om = odds * (dm - dn);
    double D = om * om + 2. * odds * spread + L * L;
    double s = std::sqrt(D);
    // a <= 0 only when L < 0 and the odds are small; a - sqrt D then adds
    // two terms of one sign.
    mu = a > 0. ? 2. * odds * dm * dn / (a + s) : (a - s) / (2. * (odds - 1.));
  }
  return std::min(std::max(mu, (double)xMin), (double)xMax);
}

double varianceFromMean(double mu, int n, int m, int N) {
  double dn = n, dm = m, dN = N;
  double r1 = mu * (dm - mu);
  double r2 = (dn - mu) * (mu + dN - dn - dm);
  // Also the NaN of a mean that could not be had: no spread to report.
  if (!(r1 > 0.) || !(r2 > 0.)) return 0.;
  double v = dN * r1 * r2 / ((dN - 1.) * (dm * r2 + (dN - dm) * r1));
  return std::max(v, 0.);
}

double CFishersNCHypergeometric::variance() { return varianceFromMean(mean(), n, m, N); }

int CFishersNCHypergeometric::mode() {
  if (odds == 1.) {
    // Exact in 64 bits: (m + 1)(n + 1) reaches 4e18.
    return (int)(((std::int64_t)m + 1) * ((std::int64_t)n + 1) / ((std::int64_t)N + 2));
  }
  double dn = n, dm = m, dN = N;
  double qa = 1. - odds;
  double qb = (dm + dn + 2.) * odds - (dm + dn - dN);
  double qc = -(dm + 1.) * (dn + 1.) * odds;
  double disc = qb * qb - 4. * qa * qc;
  double s = disc > 0. ? std::sqrt(disc) : 0.;
  double root = (s - qb) / (2. * qa);
  // The mode is the largest x of the support with f(x) >= f(x - 1). The root
  // can miss it by far where s - qb cancels (odds close to 1 in large urns)
  // or the squares overflow (huge odds); check it against the ratio of
  // neighbouring terms, and search the support when it fails.
  double lo = xMin, hi = xMax;
  int x = std::isnan(root) ? xMin : (int)std::min(std::max(std::trunc(root), lo), hi);
  if ((x == xMin || rises(*this, x)) && (x == xMax || !rises(*this, x + 1))) return x;
  // rises() holds up to the mode and fails beyond it.
  int a = xMin, b = xMax;
  while (a < b) {
    int mid = a + (b - a + 1) / 2;
    if (rises(*this, mid)) a = mid;
    else b = mid - 1;
  }
  return a;
}

double CFishersNCHypergeometric::probabilityRatio(int x, int x0) {
  if (x < xMin || x > xMax) return 0.;
  if (x0 < xMin || x0 > xMax) FatalError("Infinity in CFishersNCHypergeometric::probabilityRatio");
  int d = x - x0;  // both lie in the support, so this cannot overflow
  if (d == 0) return 1.;
  bool invert = false;
  if (d < 0) {
    std::swap(x, x0);
    d = -d;
    invert = true;
  }
  double dm = m, dn = n, dL = (double)N - dm - dn;
  if (x <= 100000 && d <= 28) {
    double num = 1., den = 1.;
    for (int i = 0; i < d; i++) {
      num *= (dm - x0 - i) * (dn - x0 - i);
      den *= ((double)x - i) * (dL + x - i);
    }
    // odds^d by squaring, least significant bit first; a base below 1e-100
    // would underflow the product, so the ratio is taken as 0.
    double power = 1., base = odds;
    bool zero = false;
    for (int e = d; e != 0; e >>= 1) {
      if (base < 1E-100) {
        zero = true;
        break;
      }
      if (e & 1) power *= base;
      base *= base;
    }
    double ratio = zero ? 0. : num * power / den;
    return invert ? 1. / ratio : ratio;
  }
  double dd = d;
  double e = dd * lnOdds + FallingFactorial(dm - x0, dd) + FallingFactorial(dn - x0, dd) -
             FallingFactorial(x, dd) - FallingFactorial(dL + x, dd);
  return std::exp(invert ? -e : e);
}

double CFishersNCHypergeometric::MakeTable(double *table, int maxLength, int *xfirst, int *xlast,
                                          double cutoff) {
  double L = (double)m + n - N;
  int x1 = xMin, x2 = xMax;
  if (x1 == x2 || (odds == 0. && n <= N - m)) {
    // One possible value: x1 (which is 0 when odds is 0).
    if (maxLength <= 0) {
      if (xfirst) *xfirst = 1;
    } else {
      *xfirst = *xlast = x1;
      table[0] = 1.;
    }
    return 1.;
  }
  if (odds == 0.) FatalError("Not enough items with nonzero weight in CFishersNCHypergeometric::MakeTable");
  if (maxLength <= 0) {
    int len = x2 - x1 + 1;
    if (len > 200) {
      // Span NumSD standard deviations; a NaN width keeps the whole support.
      double width = std::floor(std::sqrt(variance()) * NumSD(accuracy) + 0.5);
      if (width < len) len = (int)width;
    }
    if (xfirst) *xfirst = 1;
    return len;
  }
  int M = mode();
  int half = maxLength / 2;
  int i1 = M - x1;
  if (i1 > half) {
    if (x2 - M > half) i1 = half;
    else i1 = std::max(0, maxLength - 1 - (x2 - M));
  }
  int i0 = std::max(0, i1 - (M - x1));
  int i2 = std::min(maxLength - 1, i1 + (x2 - M));

  table[i1] = 1.;
  double sum = 1., f = 1.;
  // Downward: f(x) = f(x + 1) (x + 1)(x + 1 - L) / ((m - x)(n - x) odds).
  double a1 = M, a2 = M - L, b1 = (double)m + 1 - M, b2 = (double)n + 1 - M;
  for (int i = i1 - 1; i >= i0; i--) {
    f *= (a1 * a2) / (b1 * b2 * odds);
    a1 -= 1.;
    a2 -= 1.;
    b1 += 1.;
    b2 += 1.;
    table[i] = f;
    sum += f;
    if (f < cutoff) {
      i0 = i;
      break;
    }
  }
  if (i0 > 0) {
    for (int i = i0; i <= i1; i++) table[i - i0] = table[i];
    i1 -= i0;
    i2 -= i0;
  }
  // Upward: f(x) = f(x - 1) (m - x + 1)(n - x + 1) odds / (x (x - L)).
  f = 1.;
  double c1 = (double)m - M, c2 = (double)n - M, d1 = (double)M + 1, d2 = (double)M + 1 - L;
  for (int i = i1 + 1; i <= i2; i++) {
    f *= (c1 * c2 * odds) / (d1 * d2);
    c1 -= 1.;
    c2 -= 1.;
    d1 += 1.;
    d2 += 1.;
    table[i] = f;
    sum += f;
    if (f < cutoff) {
      i2 = i;
      break;
    }
  }
  *xfirst = M - i1;
  *xlast = M + (i2 - i1);
  return sum;
}

ProbabilityTable CFishersNCHypergeometric::coveringTable(double cutoff, double *buffer,
                                                        int capacity) {
  // Mass outside the window is bounded by a geometric series from its edge:
  // ln f is concave in x, so the ratio of neighbouring terms only falls
  // further out. Each side may leave half the tolerated mass. A window cut
  // by the buffer (its edge at or above the cut-off) grows; one stopped by a
  // cut-off too coarse for a slowly falling tail is filled again with the
  // cut-off that its edge ratio asks for.
  std::int64_t support = (std::int64_t)xMax - xMin + 1;  // up to 2e9 + 1
  std::int64_t len = (std::int64_t)MakeTable(nullptr, 0, nullptr, nullptr, cutoff);
  // A collapsed variance: the mode and a neighbour.
  if (len < 2) len = std::min<std::int64_t>(support, 2);
  double tolerance = 0.5 * std::max(accuracy, 1E-16);
  double L = (double)m + n - N;
  // At most 31 doublings and one lower cut-off; the bound on the rounds
  // only guards against terms that do not fall.
  for (int round = 0;; round++) {
    ProbabilityTable t;
    t.values = len <= capacity ? buffer : (double *)R_alloc(len, sizeof(double));
    t.sum = MakeTable(t.values, (int)len, &t.xfirst, &t.xlast, cutoff);
    double allowed = tolerance * t.sum;
    bool grow = false;
    double wanted = INFINITY;
    auto side = [&](double edge, double rho) {
      if (!(edge > 0.)) return;  // underflowed to 0, or NaN: no bound to be had
      if (!(rho < 1.)) {
        grow = true;
        return;
      }
      if (edge * rho <= allowed * (1. - rho)) return;
      if (edge >= cutoff) grow = true;
      else wanted = std::min(wanted, 0.5 * allowed * (1. - rho) / rho);
    };
    int count = t.xlast - t.xfirst + 1;
    if (t.xfirst > xMin) {
      double x = t.xfirst;
      side(t.values[0], x * (x - L) / (((double)m - x + 1.) * ((double)n - x + 1.) * odds));
    }
    if (t.xlast < xMax) {
      double x = t.xlast;
      side(t.values[count - 1], ((double)m - x) * ((double)n - x) * odds / ((x + 1.) * (x + 1. - L)));
    }
    grow = grow && len < support;  // a buffer of the whole support cuts nothing
    if ((!grow && wanted == INFINITY) || round == 64) return t;
    if (grow) len = std::min(support, 2 * len);
    // The edge lies above `wanted`, so the next fill reaches past it.
    if (wanted < INFINITY) cutoff = wanted;
  }
}

double CFishersNCHypergeometric::lng(int x) {
  if (needsInit) {
    lnFacM = LnFac(m) + LnFac(N - m);
    lngLastX = -99;
    needsInit = 0;
  }
  // The fourth factorial's argument, N - m - n + x, in double.
  double dR = (double)N - m - n + x;
  bool full = true;
  if (m > 1023 || N - m > 1023) {
    // Beyond the factorial table a neighbour's value costs one logarithm.
    if (x == lngLastX) {
      full = false;
    } else if (x == lngLastX + 1) {
      lnFacX += std::log((double)x * dR / (((double)m - x + 1.) * ((double)n - x + 1.)));
      full = false;
    } else if (x == lngLastX - 1) {
      lnFacX += std::log(((double)m - x) * ((double)n - x) / (((double)x + 1.) * (dR + 1.)));
      full = false;
    }
  }
  if (full) lnFacX = LnFac(x) + LnFac(n - x) + LnFac(m - x) + LnFac((N - m) - (n - x));
  lngLastX = x;
  return x * lnOdds + (lnFacM - lnFacX) - lnScale;
}

double CFishersNCHypergeometric::probability(int x) {
  if (x < xMin || x > xMax) return 0.;
  if (n == 0) return 1.;
  if (odds == 1.) {
    return std::exp(LnFac(m) - LnFac(x) - LnFac(m - x) + LnFac(N - m) - LnFac(n - x) -
                    LnFac((N - m) - (n - x)) - (LnFac(N) - LnFac(n) - LnFac(N - n)));
  }
  if (odds == 0.) {
    if (n > N - m)
      FatalError("Not enough items with nonzero weight in CFishersNCHypergeometric::probability");
    return x == 0 ? 1. : 0.;
  }
  if (invSum == 0.) {
    // Normalise once, from the approximate mean outwards, relative to its term.
    double mu = std::trunc(mean());
    int x0 = !(mu >= xMin) ? xMin : mu > xMax ? xMax : (int)mu;
    lnScale = 0.;
    lnScale = lng(x0);
    double sum = 1., limit = 0.1 * accuracy;
    // Accuracy 0 sums the whole support, up to 2e9 terms of some 20 ns: a
    // user interrupt is honoured every 2^16 of them.
    unsigned terms = 0;
    for (int y = x0 - 1; y >= xMin; y--) {
      if (++terms % 65536 == 0) R_CheckUserInterrupt();
      double t = std::exp(lng(y));
      sum += t;
      if (t < limit) break;
    }
    for (int y = x0 + 1; y <= xMax; y++) {
      if (++terms % 65536 == 0) R_CheckUserInterrupt();
      double t = std::exp(lng(y));
      sum += t;
      if (t < limit) break;
    }
    invSum = 1. / sum;
  }
  // The term at x0 is the sum alone when all the mass sits there.
  return std::min(1., std::exp(lng(x)) * invSum);
}

double CFishersNCHypergeometric::moments(double *mean_, double *var_) {
  double mu = std::trunc(mean());
  int xm = !(mu >= xMin) ? xMin : mu > xMax ? xMax : (int)mu;
  // Terms are dropped below 0.1 accuracy relative to the term at the mean,
  // as in the normalising sum: a bound on p itself would stop a wide
  // distribution (sd 1e4, peak 4e-5) at 4 deviations and lose 1e-3 of its
  // variance at accuracy 1e-7.
  double s0 = 0., s1 = 0., s2 = 0., limit = 0.1 * accuracy;
  unsigned terms = 0;  // an interrupt every 2^16, as in the normalising sum
  for (int x = xm; x <= xMax; x++) {
    if (++terms % 65536 == 0) R_CheckUserInterrupt();
    double p = probability(x);
    if (x == xm) limit *= p;
    std::int64_t dx = x - xm;
    s0 += p;
    s1 += dx * p;
    s2 += (double)(dx * dx) * p;  // dx * dx passes 2^31 in large urns
    if (p < limit && x != xm) break;
  }
  for (int x = xm - 1; x >= xMin; x--) {
    if (++terms % 65536 == 0) R_CheckUserInterrupt();
    double p = probability(x);
    std::int64_t dx = x - xm;
    s0 += p;
    s1 += dx * p;
    s2 += (double)(dx * dx) * p;
    if (p < limit) break;
  }
  *mean_ = xm + s1 / s0;
  *var_ = std::max(0., s2 / s0 - (s1 / s0) * (s1 / s0));
  return s0;
}
