// Wallenius' distribution with two colors at full double accuracy, on the
// log scale. With s = -ln t in the usual integral form,
//   P(x) = D int_0^inf b(x; m1, 1 - e^(-w s)) b(n - x; m2, 1 - e^(-s)) ds,
// D = w (m1 - x) + m2 - n + x, a product of two binomial probabilities
// whose logarithm g(s) is concave in s. Each binomial term comes from
// Loader's form, so g keeps its relative accuracy in urns of 2e9 items. The
// integral is a trapezoid sum in ln s about the peak of g, its step halved
// until the sums agree; about the peak, g(s) - g(s0) is written in s - s0
// so that it keeps its digits. Urns of moderate size share the nodes of one
// grid across x. Tails are one integral each (logtails.cpp); in urns of at
// most 4000 states, and at weights below 1e-100, they are sums of point
// probabilities from x outward, and a tail through the bulk reads running
// sums over the window that carries the mass. At odds 1 they are phyper's.
// A point probability above 1/2 is 1 less its two tails. A subnormal weight,
// or a D below 1e-150, leaves the integral's terms out of range; those
// points come from the engine. At odds 1 the distribution is the central
// one, whose point probabilities are dhyper's.
#include "wallenius.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Trapezoid sums of an analytic integrand converge geometrically in the
// step (near a Gaussian peak faster still), so halving the step at least
// squares the error: a level within HALVING_TOL of the next leaves the
// next within about HALVING_TOL^2 = 1e-10.
const double HALVING_TOL = 1E-5;
// About a peak of width sigma in v below NARROW_PEAK, the integrand is a
// Gaussian out to the imaginary offsets (some 8 sigma) that set the
// trapezoid error, 2 exp(-2 pi^2 sigma^2 / h^2): below 1e-13 at the
// NARROW_STEP widths that such peaks take, below 3e-12 at NARROW_MOST,
// where a grid step shared by the urn's x gives way. The coarser level
// only guards the shape (a peak between nodes may leave it closer than
// its error bound): within NARROW_TOL of the finer.
const double NARROW_PEAK = 0.05;
const double NARROW_TOL = 3E-3;
const double NARROW_STEP = 0.8;
const double NARROW_MOST = 0.85;
// A tail's integrand is such a peak times a count's tail, whose cliff may be
// sharper than the peak's width: at 0.7 widths (0.625 before) its sums over
// random urns stayed within about 1e-11 of the finer rule's, at 0.8 they
// moved by 4e-11. Some 20 nodes instead of 25.
const double TAIL_NARROW_STEP = 0.7;
const double TAIL_NARROW_TOL = 1E-3;
// A point probability ends its sums where the remainder is below this part
// of the peak's term on either side. The cut is a bias, never a scatter:
// sums of many values keep it.
const double POINT_REST_TOL = 1E-11;
const double REST_TOL = 1E-12;
const double TAIL_TOL = 1E-18;  // remainder bound relative to a tail's sum
const double LN_3_4 = -0.28768207245178093;  // ln(3/4)
// A direct tail sum gives way to the window beyond 64 terms and 5 standard
// deviations: from 10 standard deviations out it needs at most some 4 of
// them, while the window is some 20 of them.
const int DIRECT_TERMS = 64;
// The recursion costs about 1 ns a state (n draws by the support), an
// integral about 1 us: a point probability takes the recursion in urns of
// at most this many states. Tails, which read every point of the window,
// take it up to 4000.
const double POINT_RECURSION_STATES = 1000.;
const int GRID_DRAWS = 100000; // the largest n of the shared grid; see gridIntegral
// The first nodes an urn keeps go to this scratch, so that urns asked for
// a few x each allocate nothing. It holds the nodes of one urn at a time,
// keyed by the claim number that urn's object keeps.
const int GRID_SCRATCH = 256;
double gridScratch[3 * GRID_SCRATCH];
unsigned long gridScratchClaim = 0;

// 2^(i/16), from 50-digit arithmetic.
const double EXP2_SIXTEENTHS[16] = {
    1.0, 1.044273782427413840321966478739929, 1.090507732665257659207010655760708,
    1.138788634756691653703830283841511, 1.189207115002721066717499970560476,
    1.241857812073484048593677468726596, 1.296839554651009665933754117792451,
    1.354255546936892728298014740140703, 1.414213562373095048801688724209698,
    1.476826145939499311386907480374050, 1.542210825407940823612291862090735,
    1.610490331949254308179520667357401, 1.681792830507429086062250952466430,
    1.756252160373299483112160619375313, 1.834008086409342463487083189588289,
    1.915206561397147293872611270295831};

// e^l for the terms of the sums (l near 0 or below), within 3 ulps:
// e^l = 2^(K/16) e^r with |r| <= ln 2 / 32, where e^r's series to r^7
// leaves 1e-18. It is inline and free of calls, so the terms of a sum
// overlap; outside the normal range libm's exp takes over.
inline double expNonPositive(double l) {
  if (!(l > -708. && l < 709.)) return std::exp(l);
  // K = round(16 l / ln 2) by the 1.5 2^52 shift; ln 2 / 16 in two parts,
  // the first of 29 bits, so that K times it is exact.
  const double SHIFT = 0x1.8p52, INV = 23.083120654223414517758794896030274;
  const double HI = 0x1.62e42ffp-5, LO = -0x1.718432a1b0e26p-39;
  double t = l * INV + SHIFT, kd = t - SHIFT;
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  int32_t K = (int32_t)(uint32_t)bits;
  double r = (l - kd * HI) - kd * LO, r2 = r * r;
  double e = 1. + r + r2 * ((0.5 + r * (1. / 6.)) + r2 * ((1. / 24. + r * (1. / 120.)) +
                                                         r2 * (1. / 720. + r * (1. / 5040.))));
  uint64_t scaleBits = (uint64_t)(int64_t)((K >> 4) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  return EXP2_SIXTEENTHS[K & 15] * e * scale;
}

// A node's ln and a factor outside it, for integrands whose last factor
// would cost a logarithm.
struct ScaledLn {
  double ln, factor;
};
inline ScaledLn operator+(ScaledLn a, double b) { return {a.ln + b, a.factor}; }
inline double nodeValue(double l) { return expNonPositive(l); }
inline double nodeValue(ScaledLn a) { return expNonPositive(a.ln) * a.factor; }

// The sum over nodes v = first + 2 k h (k = 0, 1, ...) of exp(lnf(v)) in
// one direction, until the remainder of a log-concave tail,
// t r / (1 - r) with r the ratio of the last two terms, is below `rest`
// of `scale` plus the sum. e^v - 1 is carried along by products, which keep
// its relative accuracy (every factor has one sign); lnf takes v and it.
template <class LnF>
double sweep(const LnF &lnf, double first, double h, double scale, double rest) {
  double em = std::expm1(first), step = std::expm1(2. * h), v = first;
  double sum = 0., prev = 0.;
  for (int k = 0; k < 100000; k++) {
    double t = nodeValue(lnf(v, em));
    sum += t;
    if (t == 0.) break;
    // t r / (1 - r) with r = t / prev, without dividing.
    if (k > 0 && t < prev && t * t <= rest * (prev - t) * (scale + sum)) break;
    prev = t;
    em += step * (1. + em);
    v += 2. * h;
  }
  return sum;
}

// The integral over the real line of exp(lnf(v)), for lnf concave with its
// peak near v = 0 and lnf(0) near 0, by trapezoid sums whose step starts at
// `step` and halves, each level reusing the nodes before it, until two
// levels agree to `tol`; rounding may keep them apart, so the 12th
// halving stands. lnf(v, em) is called with em = e^v - 1; `rest` is the
// sweeps' remainder bound.
template <class LnF>
double trapezoid(const LnF &lnf, double step, double tol, double rest) {
  double h = step;
  double sum = sweep(lnf, 0., h / 2., 0., rest) + sweep(lnf, -h, -h / 2., 0., rest);
  double prev = h * sum;
  for (int level = 0; level < 12; level++) {
    // The new nodes sit halfway between the old ones, on both sides.
    sum += sweep(lnf, h / 2., h / 2., sum, rest) + sweep(lnf, -h / 2., -h / 2., sum, rest);
    h /= 2.;
    double value = h * sum;
    if (std::fabs(value - prev) <= tol * value) return value;
    prev = value;
  }
  return prev;
}

// The integral over s > 0 of exp(f(s, d)), for f concave in ln s with its
// peak near s = peak, f(peak) near 0, and width an estimate of the peak's
// width in s; f takes s and d = s - peak, the latter without cancellation.
// With s = peak e^v the integrand falls exponentially toward 0 (an integrand
// that vanishes there like a power) and doubly exponentially beyond, so the
// trapezoid rule in v converges fast on both sides. A point probability
// (`point`) takes the narrow peak's rule where it holds, and its own
// remainder bound; a tail takes its own narrow rule.
template <class F>
double trapezoidLnConcave(const F &f, double peak, double width, bool point = false) {
  double widthV = width / peak, step = 1.25 * widthV, tol = HALVING_TOL;
  if (point && widthV <= NARROW_PEAK) step = 2. * NARROW_STEP * widthV, tol = NARROW_TOL;
  else if (widthV <= NARROW_PEAK) step = 2. * TAIL_NARROW_STEP * widthV, tol = TAIL_NARROW_TOL;
  if (!(step > 0.) || step > 1.) step = 1.;
  auto lnf = [&](double v, double em) { return f(peak * (1. + em), peak * em) + v; };
  return peak * trapezoid(lnf, step, tol, point ? POINT_REST_TOL : REST_TOL);
}

// ln((1 - e^-t) / t) = -t / 2 + sum over k of C[k - 1] t^(2k), with
// C[k - 1] = B_2k / (2k (2k)!) (Bernoulli numbers): 11 terms reach 1e-17
// below t = 1.
const double LN_RATIO_SERIES[11] = {
    0.041666666666666664,   -0.00034722222222222224, 5.5114638447971777e-06,
    -1.0333994708994709e-07, 2.08767569878681e-09,   -4.4034917822395777e-11,
    9.5589546647747718e-13, -2.1185501852016142e-14, 4.770034475709914e-16,
    -1.0874343492790309e-17, 2.5040921947091955e-19};

// ln((1 - e^-t) / t), the part of ln p(t) left when ln t is taken out: ln t
// is exact on the grid (ln S + j H), so x ln(p(s) / p(s*)) becomes
// x (j - j*) H plus x times a difference of this smooth function. Below
// t = 1 its even series in t (after -t/2, from ln(sinh(u) / u)) has
// converged to 1e-17 in 11 terms, and costs less than expm1 and log.
inline double lnRatioToT(double t, double lnt) {
  const double *C = LN_RATIO_SERIES;
  // Fewer terms for smaller t leave below a tenth of an ulp of the value,
  // about -t / 2.
  if (t <= 0.1) {
    double t2 = t * t;
    if (t <= 0.01) return (C[0] + t2 * (C[1] + t2 * C[2])) * t2 - 0.5 * t;
    return (C[0] + t2 * (C[1] + t2 * (C[2] + t2 * C[3]))) * t2 - 0.5 * t;
  }
  if (t <= 0.5) {
    double t2 = t * t, t4 = t2 * t2;
    double a = C[0] + C[1] * t2, b = C[2] + C[3] * t2, c = C[4] + C[5] * t2, d = C[6] + C[7] * t2;
    return ((a + b * t4) + (c + d * t4) * (t4 * t4)) * t2 - 0.5 * t;
  }
  if (t < 1.) {
    // In powers of t^2, t^4 and t^8, so that the products do not wait on
    // one another.
    double t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    double a = C[0] + C[1] * t2, b = C[2] + C[3] * t2, c = C[4] + C[5] * t2, d = C[6] + C[7] * t2,
           e = C[8] + C[9] * t2;
    double sum = (a + b * t4) + (c + d * t4) * t8 + (e + C[10] * t4) * (t8 * t8);
    return sum * t2 - 0.5 * t;
  }
  // e^-t below 1e-17 leaves ln(1 - e^-t) at -e^-t.
  double e = std::exp(-t);
  return (t > 40. ? -e : std::log1p(-e)) - lnt;
}


// The same function's difference between t and t0, both below 1, given
// dt = t - t0 accurately: t^2k - t0^2k = dt (t + t0) P_k with
// P_k = t^2 P_(k-1) + t0^(2k-2), so the difference keeps the relative
// accuracy of dt where the two values would cancel.
struct LnRatioStep {
  double t0, pow[11];  // t0^(2k)
  explicit LnRatioStep(double t0_) : t0(t0_) {
    pow[0] = 1.;
    for (int k = 1; k < 11; k++) pow[k] = pow[k - 1] * (t0 * t0);
  }
  double operator()(double t, double dt) const {
    // The terms kept leave below 1e-18 of the derivative -1/2 + t/12 + ...
    double top = std::max(t, t0);
    int terms = top <= 0.25 ? 6 : top <= 0.5 ? 8 : top <= 0.75 ? 10 : 11;
    double t2 = t * t, P = 1., acc = LN_RATIO_SERIES[0];
    for (int k = 1; k < terms; k++) {
      P = t2 * P + pow[k];
      acc += LN_RATIO_SERIES[k] * P;
    }
    return dt * ((t + t0) * acc - 0.5);
  }
};

// The slope and curvature of g, the ln of the integrand for one x, for
// the peak search.
struct Slope {
  double w, x, y, D;
  Slope(double x_, double m1, double n, double m2, double w_)
      : w(w_), x(x_), y(n - x_), D(w_ * (m1 - x_) + (m2 - n + x_)) {}
  // g'(s), decreasing from +inf to -D, and g''(s) < 0; the latter's
  // (e + 1) / e^2 as r + r^2 with r = 1 / e, which cannot overflow.
  // r1 and r2 get 1 / expm1(w s) and 1 / expm1(s), which the shifted
  // integrand about s takes.
  void derivatives(double s, double *slope, double *curvature, double *r1, double *r2) const {
    double a = 0., c = 0.;
    *r1 = 1. / std::expm1(w * s), *r2 = 1. / std::expm1(s);
    if (x > 0.) {
      double r = *r1;
      a += x * w * r;
      c -= x * w * w * (r + r * r);
    }
    if (y > 0.) {
      double r = *r2;
      a += y * r;
      c -= y * (r + r * r);
    }
    *slope = a - D;
    *curvature = c;
  }
};

// g(s) itself at full accuracy by Loader's form.
struct Integrand : Slope {
  LnBinomialTerm first, second;
  Integrand(double x_, double m1, double n, double m2, double w_)
      : Slope(x_, m1, n, m2, w_), first(x_, m1), second(n - x_, m2) {}
  double g(double s) const {
    double p1, q1, p2, q2;
    ringChances(w * s, &p1, &q1), ringChances(s, &p2, &q2);
    return first(p1, q1, -w * s) + second(p2, q2, -s);  // ln q is -t
  }
};

// g(s) - g(s0) from d = s - s0 alone:
//   x ln(p1(s) / p1(s0)) + y ln(p2(s) / p2(s0)) - D d,
// with p1(s) / p1(s0) = 1 - expm1(-w d) / expm1(w s0). Near the peak each
// part is of the order of sqrt(n) d / width, so the sum keeps 1e-16 of
// sqrt(n) where differences of Loader's terms would keep 1e-16 of n. Where
// w s and s are below 1, ln(p(s) / p(s0)) is ln(s / s0) and a step of
// ln(p(t) / t), which cost one log1p for both colors instead of expm1 and
// log1p for each.
struct Shifted {
  double w, x, y, D, r1, r2, s0;
  LnRatioStep step1, step2;
  // r1 = 1 / expm1(w s0), r2 = 1 / expm1(s0).
  Shifted(const Slope &f, double s0_, double r1_, double r2_)
      : w(f.w), x(f.x), y(f.y), D(f.D), r1(r1_), r2(r2_), s0(s0_), step1(f.w * s0_), step2(s0_) {}
  double operator()(double s, double d) const {
    double l = -D * d;
    bool series1 = w * s < 1. && w * s0 < 1., series2 = s < 1. && s0 < 1.;
    double lnStep = series1 || series2 ? std::log1p(d / s0) : 0.;  // ln(s / s0)
    if (x > 0.) l += x * (series1 ? lnStep + step1(w * s, w * d) : lnChanceRatio(w, s, d, r1));
    if (y > 0.) l += y * (series2 ? lnStep + step2(s, d) : lnChanceRatio(1., s, d, r2));
    return l;
  }
};

}  // namespace

// The same rule for log-concave integrands defined elsewhere.
double integrateLnConcave(const LnConcave &f, double peak, double width) {
  return trapezoidLnConcave(
      [&](double s, double) {
        ScaledLn r;
        r.ln = f.g(s, &r.factor);
        return r;
      },
      peak, width);
}

CWalleniusNCHypergeometricLog::CWalleniusNCHypergeometricLog(int n_, int m1_, int N_,
                                                             double odds_)
    : CanonicalUrn(n_, m1_, N_, odds_) {}

void CWalleniusNCHypergeometricLog::prepareTails() {
  // Only tails need these, so point probabilities per element do not pay
  // for them.
  if (prepared || degenerate) return;
  prepared = true;
  // The cache of ln P spans supports of up to 65536 values, and otherwise
  // the approximate mean by 40 standard deviations and 2048 values more, so
  // that sums through a far tail find their terms.
  CWalleniusNCHypergeometric approx(n, m1, m1 + m2, w, 1E-8);
  double mu = approx.mean(), sd = std::sqrt(approx.variance());
  sideMean = mu;  // the tails' own call for it would give the same
  if (!std::isfinite(mu)) mu = 0.5 * ((double)cxMin + cxMax);
  if (!std::isfinite(sd)) sd = 0.;
  approxMean = mu, approxSd = sd;
  double half = (double)cxMax - cxMin < 65536. ? 65536. : std::min(40. * sd + 2048., 1E6);
  cacheLo = (int)std::max((double)cxMin, std::floor(mu - half));
  int cacheHi = (int)std::min((double)cxMax, std::ceil(mu + half));
  cacheLen = cacheHi - cacheLo + 1;
  cache = (double *)R_alloc(cacheLen, sizeof(double));
  for (int i = 0; i < cacheLen; i++) cache[i] = R_NaN;
  xPeak = (int)std::min(std::max(std::floor(mu + 0.5), (double)cxMin), (double)cxMax);
}

void CWalleniusNCHypergeometricLog::runRecursion() {
  // P(x) draw by draw: after k draws with x of the first color, the next is
  // of the first color with probability w (m1 - x) / (w (m1 - x) + m2 - k + x).
  // Every term is positive, so the relative error grows by a few ulps a
  // draw. States below 1e-60 of the largest are dropped; what they would
  // have carried is below 1e-48 in all (n states a draw, n draws), so
  // values from 1e-36 up are kept; the window needs 1e-18 of its peak.
  int top = std::min(n, m1);
  double *v = (double *)R_alloc((size_t)top + 2, sizeof(double));
  int a = 0, b = 0;
  v[0] = 1.;
  for (int k = 0; k < n; k++) {
    // The part of v[x + 1] that stays from x + 1 rides in a register, so
    // that a state waits on no store of the one before and the divisions
    // overlap; the sums are the same, in the same order.
    double stay = 0., vmax = 0.;
    for (int x = b; x >= a; x--) {
      double r1 = w * ((double)m1 - x), r2 = (double)m2 - k + x;
      double f = v[x] / (r1 + r2), next = stay + f * r1;
      v[x + 1] = next, stay = f * r2;
      vmax = std::max(vmax, next);
    }
    v[a] = stay, vmax = std::max(vmax, stay);
    if (b < top) b++;
    double drop = 1E-60 * vmax;
    while (a < b && v[a] < drop) a++;
    while (b > a && v[b] < drop) b--;
  }
  recursionLo = a, recursionHi = b, recursion = v;
}

double CWalleniusNCHypergeometricLog::lnPWindow(int x) {
  if (recursion && x >= recursionLo && x <= recursionHi && recursion[x] >= 1E-36)
    return std::min(std::log(recursion[x]), 0.);
  return lnP(x);
}

namespace {

// The peak s of g: Newton's method on g', kept inside a shrinking bracket;
// g' <= n / s - D, so it is negative beyond 2 n / D. The start solves
// n / expm1(s) = D, exact when x = 0 or w = 1; a tiny D (odds near the
// double range) puts the peak far out. The shifted integrand is exact
// about any s, so the search stops once Newton's step is a small part of
// the peak's width (`tol` of it). Returns s; *c, *r1, *r2 as derivatives
// gives them there.
double peakSearch(const Slope &f, double n, double tol, double *c, double *r1, double *r2) {
  double a = 0., b = std::min(2. * n / f.D, DBL_MAX), s = std::log1p(n / f.D);
  if (!(s < b)) s = 0.5 * b;
  double d;
  for (int it = 0; it < 400; it++) {
    f.derivatives(s, &d, c, r1, r2);
    if (d > 0.) a = s;
    else b = s;
    double next = s - d / *c;
    if (!(next > a && next < b)) {
      // Bisection, geometric while one end of the bracket is open.
      if (a <= 0.) next = 0.01 * b;
      else if (b >= DBL_MAX) next = 100. * a;
      else next = std::sqrt(a) * std::sqrt(b);
    } else if (std::fabs(d) <= tol * std::sqrt(-*c)) {
      break;
    }
    if (b - a <= 1E-15 * b) break;
    s = next;
  }
  return s;
}

// The peak's width in s from the curvature there.
double peakWidth(double c, double s) {
  double width = 1. / std::sqrt(-c);
  return std::isfinite(width) && width > 0. ? width : s;
}

}  // namespace

double CWalleniusNCHypergeometricLog::integral(int x) const {
  Integrand f(x, m1, n, m2, w);
  // The rule needs no more of the peak than a tenth of its width.
  double c, r1, r2, s = peakSearch(f, n, 0.1, &c, &r1, &r2);
  double total = trapezoidLnConcave(Shifted(f, s, r1, r2), s, peakWidth(c, s), true);
  // A probability next to 1 may round above it.
  return std::min(std::log(f.D) + f.g(s) + std::log(total), 0.);
}

void CWalleniusNCHypergeometricLog::gridNode(int j, double *node) {
  // s, and ln(p1(s) / (w s)), ln(p2(s) / s). s_j is the base of its block
  // of GRID_BLOCK nodes times a power of e^H, so that a block costs one
  // exponential; each s_j is still a function of j alone. Its rounding (5
  // ulps) against ln s_j = ln S + j H puts at most 6e-11 of error in an
  // integrand of n <= GRID_DRAWS draws.
  int block = j >= 0 ? j / GRID_BLOCK : -((GRID_BLOCK - 1 - j) / GRID_BLOCK);
  if (block != gridBlock) {
    gridBlock = block;
    gridBase = gridS * std::exp((double)block * GRID_BLOCK * gridH);
  }
  double s = gridBase * gridPowers[j - block * GRID_BLOCK], lns = gridLnS + j * gridH;
  node[0] = s, node[1] = lnRatioToT(w * s, gridLnW + lns), node[2] = lnRatioToT(s, lns);
}

double CWalleniusNCHypergeometricLog::gridIntegral(int x) {
  // One geometric grid s_j = S e^(j H) serves every x of the urn, so that
  // the logarithms at its nodes are computed once per urn. Each x sums its
  // nodes about its own peak, the node * of largest integrand (the lowest
  // of equal ones), in
  //   x (a1 - a1*) + y (a2 - a2*) + (n + 1) (j - j*) H - D (s - s*),
  // with a1, a2 as gridNode keeps them; the differences of a carry x times
  // their rounding, some 1e-16 of t = w s or s (or of ln t beyond t = 1),
  // so this serves urns of at most GRID_DRAWS draws, where that stays near
  // 1e-11. The odd and the even nodes apart are the rule at twice the
  // step: where the two differ by more than the tolerance, or the grid is far
  // from this x's scale, x takes its own rule. The grid depends on the urn
  // alone, and the peak node on x and the urn, so a value does not depend on
  // what else the call asks.
  if (gridH == 0.) {
    // The grid's scale from one Newton step at the middle of the support.
    Slope mid(0.5 * ((double)cxMin + cxMax), m1, n, m2, w);
    double d, c, r1, r2, s = std::log1p(n / mid.D);
    mid.derivatives(s, &d, &c, &r1, &r2);
    double next = s - d / c;
    if (next > 0.5 * s && next < 2. * s) s = next;
    mid.derivatives(s, &d, &c, &r1, &r2);
    gridS = s, gridLnS = std::log(s), gridLnW = std::log(w);
    double width = peakWidth(c, s) / s;
    gridH = (width <= NARROW_PEAK ? NARROW_STEP : 0.6) * width;
    if (!(gridH > 0. && gridH < 0.5)) gridH = -1.;
    // e^(i H) as the product of e^(b H) over the bits b of i, lowest bit
    // first: at most 3.5 ulps. Written out, the products wait on no branch.
    double b0 = std::exp(gridH), b1 = std::exp(2. * gridH), b2 = std::exp(4. * gridH),
           b3 = std::exp(8. * gridH), *P = gridPowers;
    P[0] = 1., P[1] = b0, P[2] = b1, P[3] = b0 * b1, P[4] = b2, P[5] = b0 * b2, P[6] = b1 * b2;
    P[7] = P[3] * b2, P[8] = b3, P[9] = b0 * b3, P[10] = b1 * b3, P[11] = P[3] * b3;
    P[12] = b2 * b3, P[13] = P[5] * b3, P[14] = P[6] * b3, P[15] = P[7] * b3;
  }
  if (gridH < 0.) return R_NaN;
  double xs = x, ys = (double)n - x, D = w * ((double)m1 - x) + ((double)m2 - n + x);
  // Only an urn asked for more than one x keeps its nodes: first in the
  // shared scratch, then in a window from R_alloc that doubles to take in
  // any node asked for, up to 2^16 of them. A single x keeps its own on
  // the stack, about its start, and pays a peak search for that start
  // rather than a walk over nodes it does not sum: far from odds 1 the
  // plain start n / expm1(s) = D, which weighs both colors alike, lies
  // some 100 nodes from the peak on average over urns as users have them,
  // and a few Newton steps cost less than three nodes. The peak node does
  // not depend on the start, so neighbouring x, which have neighbouring
  // peaks, start from the last one.
  bool keep = ++gridCalls >= 2;
  int jStart = gridLastPeak;
  if (!keep || !gridHasPeak) {
    // The start: within half the peak's width of it. Node positions as
    // doubles, rounded to the nearest node on conversion. For n <=
    // GRID_DRAWS the step is at least 0.6 / sqrt(n) and ln s is within some
    // 60 of the grid's, so the bound only keeps out NaN.
    Slope slope(x, m1, n, m2, w);
    double c, r1, r2, s = peakSearch(slope, n, 0.5, &c, &r1, &r2);
    double jr = std::log(s / gridS) / gridH;
    if (!(std::fabs(jr) < 1E6)) return R_NaN;
    jStart = (int)(jr < 0. ? jr - 0.5 : jr + 0.5);
  }
  const int OWN = 64;
  double own[3 * OWN];
  bool have[OWN] = {};
  int ownLo = jStart - OWN / 2;
  // Another urn may have claimed the scratch since.
  if (gridNodes == gridScratch && gridClaim != gridScratchClaim) gridNodes = nullptr, gridLen = 0;
  auto slow = [&](int j, double *out) -> const double * {
    int i = j - gridLo;
    if (keep && !gridNodes) {
      gridClaim = ++gridScratchClaim;
      gridNodes = gridScratch, gridLen = GRID_SCRATCH, gridLo = j - GRID_SCRATCH / 2;
      for (int k = 0; k < 3 * GRID_SCRATCH; k++) gridScratch[k] = R_NaN;
      i = j - gridLo;
    }
    if (keep && !(i >= 0 && i < gridLen) && gridLen < 65536 && std::abs(i) < 65536) {
      int len = 2 * gridLen, lo = std::min(gridLo, j - len / 4);
      len = std::max(len, std::max(gridLo + gridLen, j + 1) - lo + len / 4);
      double *grown = (double *)R_alloc((size_t)3 * len, sizeof(double));
      for (int k = 0; k < 3 * len; k++) grown[k] = R_NaN;
      for (int k = 0; k < 3 * gridLen; k++) grown[3 * (gridLo - lo) + k] = gridNodes[k];
      gridNodes = grown, gridLo = lo, gridLen = len, i = j - lo;
    }
    if (gridNodes && i >= 0 && i < gridLen) {
      double *p = gridNodes + 3 * i;
      if (std::isnan(p[0])) gridNode(j, p);
      return p;
    }
    unsigned o = (unsigned)(j - ownLo);
    if (!keep && o < (unsigned)OWN) {
      if (!have[o]) gridNode(j, own + 3 * o), have[o] = true;
      return own + 3 * o;
    }
    gridNode(j, out);
    return out;
  };
  auto node = [&](int j, double *out) -> const double * {
    unsigned i = (unsigned)(j - gridLo);
    if (i < (unsigned)gridLen && !std::isnan(gridNodes[3 * i])) return gridNodes + 3 * i;
    return slow(j, out);
  };
  double buf[3];
  // ln of the integrand at node j up to a constant, for finding the peak;
  // a function of x, the urn and j alone.
  auto level = [&](int j) {
    const double *q = node(j, buf);
    return -D * q[0] + (1. + n) * j * gridH + xs * q[1] + ys * q[2];
  };
  // The integrand is unimodal in j; ties go to the lower node.
  int j0 = jStart;
  double l0 = level(j0), up = level(j0 + 1), down = 0.;
  if (up > l0) {
    while (up > l0) {
      if (j0 > 2000000) return R_NaN;
      down = l0, l0 = up, up = level(++j0 + 1);
    }
  } else {
    down = level(j0 - 1);
    while (down >= l0) {
      if (j0 < -2000000) return R_NaN;
      up = l0, l0 = down, down = level(--j0 - 1);
    }
  }
  // The second difference is -(H / width)^2 at a Gaussian peak: the step
  // must be from 0.15 of the peak's width to 0.75 (NARROW_MOST for a
  // narrow peak).
  if (keep) gridLastPeak = j0, gridHasPeak = true;
  double bend = 2. * l0 - up - down;
  bool narrow = gridH <= NARROW_PEAK * std::sqrt(bend);
  double most = narrow ? NARROW_MOST : 0.75;
  if (!(bend >= 0.15 * 0.15 && bend <= most * most)) return R_NaN;
  double tol = narrow ? NARROW_TOL : HALVING_TOL;
  double ref[3];
  const double *r = node(j0, buf);
  ref[0] = r[0], ref[1] = r[1], ref[2] = r[2];
  // The sums end on the log scale, so that the next node need not wait for
  // this one's exponential: past a term whose ratio r to the one before is
  // at most 1/2, a log-concave tail holds at most t r / (1 - r) <= 2 t r,
  // below POINT_REST_TOL of the peak's term 1 once 2 l - l_prev is below
  // ln(POINT_REST_TOL / 2). A batch's logarithms come first and their
  // exponentials after, so that these wait on no branch and overlap.
  const double restLn = std::log(0.5 * POINT_REST_TOL);
  double sums[2] = {1., 0.};  // by the parity of j - j0
  const int BATCH = 32;
  double lns[BATCH];
  for (int dir = -1; dir <= 1; dir += 2) {
    double prev = 0.;
    bool done = false;
    for (int k = 1; !done;) {
      int first = k, count = 0;
      while (count < BATCH) {
        const double *q = node(j0 + dir * k, buf);
        double l = -D * (q[0] - ref[0]) + (1. + n) * (dir * k) * gridH + xs * (q[1] - ref[1]) +
                   ys * (q[2] - ref[2]);
        lns[count++] = l, k++;
        if ((l <= prev - M_LN2 && 2. * l - prev <= restLn) || k >= 100000) {
          done = true;
          break;
        }
        prev = l;
      }
      for (int i = 0; i < count; i++) sums[(first + i) & 1] += expNonPositive(lns[i]);
    }
  }
  double fine = gridH * (sums[0] + sums[1]), coarse = 2. * gridH * sums[0];
  if (!(std::fabs(fine - coarse) <= tol * fine)) return R_NaN;
  Integrand f(x, m1, n, m2, w);
  return std::min(f.g(ref[0]) + std::log(D * ref[0] * fine), 0.);
}

bool CWalleniusNCHypergeometricLog::integrable(int x) const {
  // A subnormal weight keeps too few bits in w s and w^2 for the integral's
  // relative accuracy; a D below 1e-150 (every lighter item taken) puts the
  // peak near 1/D, where 1/D^2 in its width leaves the double range.
  double D = w * ((double)m1 - x) + ((double)m2 - n + x);
  return w >= DBL_MIN && D >= 1E-150;
}

double CWalleniusNCHypergeometricLog::lnP(int x) {
  if (x < cxMin || x > cxMax) return R_NegInf;
  if (central) return Rf_dhyper(x, m1, m2, n, 1);
  if (!integrable(x)) {
    // The engine's own methods hold these urns, or stop with its message.
    int i = x - cacheLo;
    if (i >= 0 && i < cacheLen && !std::isnan(cache[i])) return cache[i];
    CWalleniusNCHypergeometric engine(n, m1, m1 + m2, w, 1E-12);
    double l = std::log(engine.probability(x));
    if (i >= 0 && i < cacheLen) cache[i] = l;
    return l;
  }
  // In small urns the recursion costs less than one integral and gives
  // every x at once. Where it ran for the tails' window instead, its values
  // stay out, so that a value does not depend on what else the call asks.
  bool small = (double)n * ((double)cxMax - cxMin + 1.) <= POINT_RECURSION_STATES;
  if (!recursion && small) runRecursion();
  if (small && recursion && x >= recursionLo && x <= recursionHi && recursion[x] >= 1E-36)
    return std::min(std::log(recursion[x]), 0.);  // next to 1 it may round above
  int i = x - cacheLo;
  if (i >= 0 && i < cacheLen && !std::isnan(cache[i])) return cache[i];
  double l = n <= GRID_DRAWS ? gridIntegral(x) : R_NaN;
  if (std::isnan(l)) l = integral(x);
  if (i >= 0 && i < cacheLen) cache[i] = l;
  return l;
}

double CWalleniusNCHypergeometricLog::lnBeyond(int x, bool upward, int budget, bool window) {
  // ln of the sum over y beyond x (x included) of P(y) / P(x); NaN when
  // more than `budget` terms would be needed. The window's own sums may
  // take the recursion's values.
  auto lnp = [&](int y) { return window ? lnPWindow(y) : lnP(y); };
  double l0 = lnp(x), sum = 1., prev = 1.;
  // A tail from a probability below the double range (the engine's values)
  // holds only such terms: the callers that may sum toward the mode skip these.
  if (l0 == R_NegInf) return 0.;
  int y = x;
  for (int k = 0;; k++) {
    if (upward ? y >= cxMax : y <= cxMin) return std::log(sum);
    if (k >= budget) return R_NaN;
    y += upward ? 1 : -1;
    double t = std::exp(lnp(y) - l0);
    // Terms that grow past 1e100 lead through the mode: not a tail of x.
    if (t > 1E100) return R_NaN;
    sum += t;
    double r = t / prev;
    prev = t;
    if (t == 0. || (r < 1. && t * r <= TAIL_TOL * (1. - r) * sum)) return std::log(sum);
  }
}

void CWalleniusNCHypergeometricLog::buildWindow() {
  // The mode, climbing from the approximate mean; then the window of terms
  // above TAIL_TOL of the whole, as multiples of P(mode). Its terms are
  // some 20 standard deviations' worth of integrals (40 us each), or one
  // recursion over some 35 of them for each of the n draws (5 ns a state):
  // the recursion is the cheaper up to about 4000 draws. Point
  // probabilities stay the integrals, so that they do not depend on what
  // else a call asks.
  if (n <= 4000 && !recursion) runRecursion();
  int x0 = xPeak;
  while (x0 < cxMax && lnPWindow(x0 + 1) > lnPWindow(x0)) x0++;
  while (x0 > cxMin && lnPWindow(x0 - 1) > lnPWindow(x0)) x0--;
  lnPeak = lnPWindow(x0);
  // Each term as the walks find it, where the support fits on the stack:
  // the running sums read it again rather than pay a logarithm and an
  // exponential per x once more, a seventh of a small urn's tail.
  const int KEPT = 4096;
  double kept[KEPT];
  const bool keep = (double)cxMax - cxMin < KEPT;
  auto term = [&](int x) { return std::exp(lnPWindow(x) - lnPeak); };
  if (keep) kept[x0 - cxMin] = 1.;
  double sum = 1., prev = 1.;
  lo = x0;
  // A term that would leave the normal doubles stays out: beyond the
  // window every tail is summed on the log scale.
  while (lo > cxMin) {
    double t = term(lo - 1), r = t / prev;
    if (t < 1E-300) break;
    lo--, sum += t, prev = t;
    if (keep) kept[lo - cxMin] = t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * sum) break;
  }
  hi = x0, prev = 1.;
  while (hi < cxMax) {
    double t = term(hi + 1), r = t / prev;
    if (t < 1E-300) break;
    hi++, sum += t, prev = t;
    if (keep) kept[hi - cxMin] = t;
    if (r < 1. && t * r <= TAIL_TOL * (1. - r) * sum) break;
  }
  int len = hi - lo + 1;
  below = (double *)R_alloc(len, sizeof(double));
  above = (double *)R_alloc(len, sizeof(double));
  // The mass beyond each end of the window, summed outward from there.
  double rlo = 0., rhi = 0.;
  if (lo > cxMin)
    rlo = std::exp(lnPWindow(lo - 1) - lnPeak + lnBeyond(lo - 1, false, INT32_MAX, true));
  if (hi < cxMax)
    rhi = std::exp(lnPWindow(hi + 1) - lnPeak + lnBeyond(hi + 1, true, INT32_MAX, true));
  auto at = [&](int x) { return keep ? kept[x - cxMin] : term(x); };
  double s = rlo;
  for (int i = 0; i < len; i++) below[i] = s += at(lo + i);
  s = rhi;
  for (int i = len - 1; i >= 0; i--) above[i] = s += at(lo + i);
  windowBuilt = true;
}

double CWalleniusNCHypergeometricLog::lnTailCanonical(int x, bool lower) {
  // A tail holding at most 3/4 of the mass is formed directly; the other
  // is its complement, which on the log scale keeps the accuracy that a
  // direct value rounded near 1 has lost, and keeps p monotone (so that
  // q(p(x)) = x) where both are near 1. The side of the mean says which
  // tail to try first.
  if (std::isnan(sideMean)) {
    CWalleniusNCHypergeometric approx(n, m1, m1 + m2, w, 1E-8);
    sideMean = approx.mean();
  }
  bool small = x + 0.5 < sideMean;  // NaN: the upper tail first
  double t = std::min(lnTailSummed(x, small), 0.);
  // Next to the median the first guess holds a little more than half; up
  // to 3/4 its complement loses at most a factor 3 of relative accuracy,
  // which a second integral would not repay.
  if (t > LN_3_4) t = std::min(lnTailSummed(x, small = !small), 0.);
  return small == lower ? t : std::log1p(-std::exp(t));
}

bool CWalleniusNCHypergeometricLog::tailsIntegrable() const {
  // Urns of at most 4000 states in all have every point from the recursion,
  // whose sums cost less than one integral. A weight below 1e-100 puts the
  // peak past 1e100, where the direct sums or the engine take over.
  return (double)n * ((double)cxMax - cxMin + 1.) > 4000. && w >= 1E-100;
}

double CWalleniusNCHypergeometricLog::lnTailSummed(int x, bool lower) {
  // ln P(X <= x) or ln P(X > x), for cxMin <= x < cxMax.
  if (central) return Rf_phyper(x, m1, m2, n, lower, 1);
  if (tailsIntegrable()) return lnTailIntegral(x, lower);
  int from = lower ? x : x + 1;
  // Within 10 standard deviations of the mean a direct sum would not end
  // soon; beyond, it is tried before the window is built.
  // The choice depends on x alone, so that a value does not depend on what
  // else the call asked.
  if (std::fabs(from - approxMean) > 10. * approxSd + 2. && lnP(from) > R_NegInf) {
    double r = lnBeyond(from, !lower, DIRECT_TERMS + (int)std::min(5. * approxSd, 1E8));
    if (!std::isnan(r)) return lnP(from) + r;
  }
  if (!windowBuilt) buildWindow();
  if (from >= lo && from <= hi) return std::log(lower ? below[from - lo] : above[from - lo]) + lnPeak;
  if (lower ? from < lo : from > hi) return lnP(from) + lnBeyond(from, !lower, INT32_MAX);
  // Beyond the window on the far side: the other tail is below 1e-18, and
  // the complement is exact in double.
  return std::log1p(-std::exp(lnTailSummed(x, !lower)));
}

double CWalleniusNCHypergeometricLog::lnProbability(int x) {
  if (x < xMin || x > xMax) return R_NegInf;
  if (degenerate) return x == xMin ? 0. : R_NegInf;
  int c = swap ? n - x : x;
  double l = lnP(c);
  // dhyper's value near 1 is as close as a double can be.
  if (!(l > -M_LN2) || central) return l;
  prepareTails();
  // Above 1/2, 1 - P(x) is what callers lose first (1 - d); the two tails
  // beside x are each below 1/2, so their sums keep it to their rounding.
  double rest = 0.;
  if (c > cxMin) rest += std::exp(lnTailSummed(c - 1, true));
  if (c < cxMax) rest += std::exp(lnTailSummed(c, false));
  return std::log1p(-std::min(rest, 1.));
}

double CWalleniusNCHypergeometricLog::lnTail(int x, bool lower) {
  if (x < xMin) return lower ? R_NegInf : 0.;
  if (x >= xMax) return lower ? 0. : R_NegInf;
  if (degenerate) return lower ? 0. : R_NegInf;
  if (central) return lnTailSummed(x, lower);
  // The integrals need no cache: its set-up cost several integrals in urns
  // of 1e5 items.
  if (!tailsIntegrable()) prepareTails();
  // P(X <= x) = P(X' > n - x - 1) with X' = n - X.
  return swap ? lnTailCanonical(n - x - 1, !lower) : lnTailCanonical(x, lower);
}

int CWalleniusNCHypergeometricLog::tailEdge(bool lower, bool zero) {
  // In the odds <= 1 orientation: for the lower tail, the last x where
  // P(X <= x) is exactly 0 in double (zero) or the first where it is
  // exactly 1; for the upper tail, the first x where P(X > x) is 0 or the
  // last where it is 1. The tail beyond an x whose bound is below the
  // threshold is below it too, so a bisection over x places the edge. An
  // exp below -745.2 underflows to 0, and 1 - u is 1 in double for u below
  // 2^-54: the thresholds keep a margin over the tails' own errors.
  int slot = 2 * lower + zero;
  if (edgeKnown[slot]) return edges[slot];
  const double threshold = zero ? -746. : -42.;  // 2^-60 = e^-41.6
  // The bound that decides: of this tail for 0, of the other one for 1;
  // `small` says whether x's below the edge hold small lower tails.
  bool boundLower = zero == lower, small = boundLower;
  double u = 0.;  // the bound's parameter, which moves little from x to x
  auto holds = [&](int x) { return lnTailBound(x, boundLower, u) < threshold; };
  // Bisection between an x that holds (or one off the support) and one that
  // does not.
  int in = small ? cxMin - 1 : cxMax, out = small ? cxMax : cxMin - 1;
  int probe = small ? cxMin : cxMax - 1;
  if (holds(probe)) {
    in = probe;
    while (std::abs(out - in) > 1) {
      int mid = in + (out - in) / 2;
      if (holds(mid)) in = mid;
      else out = mid;
    }
  }
  edgeKnown[slot] = true;
  return edges[slot] = in;
}

double CWalleniusNCHypergeometricLog::tail(int x, bool lower) {
  // Far into either end of a large support every value is 0 or 1 in double:
  // past the edges the bound proves it, without an integral. A call that
  // asks for a few values does not pay for finding the edges.
  if (x >= xMin && x < xMax && !degenerate && !central && ++linearTails > 8) {
    int c = swap ? n - x - 1 : x;
    bool l = swap ? !lower : lower;
    if (l ? c <= tailEdge(true, true) : c >= tailEdge(false, true)) return 0.;
    if (l ? c >= tailEdge(true, false) : c <= tailEdge(false, false)) return 1.;
  }
  return std::exp(lnTail(x, lower));
}
