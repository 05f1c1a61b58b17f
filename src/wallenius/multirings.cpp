// Exact means and variances of the multivariate Wallenius' distribution
// from single integrals over the urn in continuous time: every item of
// color j rings at an Exp(w_j) time, and the first n to ring are taken.
// An item of color i is taken when at most n - 1 of the other N - 1 ring
// before it; with S1(t) the number of those rung by t (independent
// binomials, Bin(m_j, 1 - e^(-w_j t)), one item fewer of color i),
//   P(taken) = int w_i e^(-w_i t) P(S1(t) <= n - 1) dt,
//   P(left)  = int w_i e^(-w_i t) P(S1(t) >= n) dt.
// Two items of color i are both taken when the later rings with at most
// n - 2 of the other N - 2 before it, and both left when at least n of
// those ring before the earlier; with S2(t) their count,
//   P(both taken) = int 2 w_i e^(-w_i t) (1 - e^(-w_i t)) P(S2(t) <= n - 2) dt,
//   P(both left)  = int 2 w_i e^(-2 w_i t) P(S2(t) >= n) dt.
// E X_i = m_i P(taken), and Var X_i = m_i p (1 - p) + m_i (m_i - 1) (p2 - p^2)
// with p and p2 those of taken or of left, whichever p is the smaller: a
// color almost all taken keeps its small variance.
//
// The counts' distributions are convolutions capped at n (one cell holds n
// or more), every term positive, so that their tails keep their relative
// accuracy; a color's own counts come from the colors before it and those
// after it, two convolutions a color at a node. All integrals share
// their nodes: Gauss-Kronrod (7, 15) on intervals, the one that most holds
// back the least converged integral bisected each time.
#include "wallenius.h"

#include <R_ext/Utils.h>
#include <Rmath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Terms below this are left out: they are beyond anything a double sum holds.
const double NEGLIGIBLE = 1E-300;
// |K15 - G7| of each integral, summed over the intervals, below this part of
// the integral: the Kronrod sum is then far closer, near the rounding.
const double KRONROD_TOL = 1E-10;
// Beyond the last node every chance of at most n - 1 rung is below this,
// and the integrals of chances left take their rest in closed form.
const double END_CHANCE = 1E-30;
// The integrals' relative error, some 1e-15 measured, and the variance's
// that a result must keep.
const double INTEGRAL_ERROR = 1E-14;
const double VARIANCE_TOL = 1E-9;
// Work past which the enumeration is left to answer (multiply-adds, doubles).
const double MOST_WORK = 4E9;
const double MOST_MEMORY = 1E7;

// Gauss-Kronrod (7, 15) on [-1, 1]: the Kronrod nodes from the outside in,
// the odd ones the Gauss nodes, and the centre last.
const double KRONROD_X[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.};
const double KRONROD_W[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
const double GAUSS_W[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                           0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// A count's distribution over lo .. lo + len - 1, capped at n: when the
// last cell is n it holds the chance of n or more.
struct Counts {
  double *p;
  int lo, len;
  double total() const {
    double s = 0.;
    for (int k = 0; k < len; k++) s += p[k];
    return s;
  }
};

struct Rings {
  int colors, n;
  const int *m;
  const double *w;
  double work = 0.;
  int nodes = 0;
  // Scratch, from R_alloc: freed with the call, also on an interrupt.
  double *suffix;        // colors + 1 capped counts of the colors from j on
  int *suffixLo, *suffixLen;
  double *prefix, *next, *own, *ownMore, *binomial, *below, *above, *rest;

  Rings(const int *m_, const double *w_, int colors_, int n_)
      : colors(colors_), n(n_), m(m_), w(w_) {
    size_t cells = (size_t)n + 1;
    suffix = (double *)R_alloc((colors + 1) * cells, sizeof(double));
    suffixLo = (int *)R_alloc(colors + 1, sizeof(int));
    suffixLen = (int *)R_alloc(colors + 1, sizeof(int));
    double *more = (double *)R_alloc(8 * cells + 2, sizeof(double));
    prefix = more, next = more + cells, own = more + 2 * cells, binomial = more + 3 * cells;
    below = more + 4 * cells, above = more + 5 * cells, rest = more + 6 * cells;
    ownMore = more + 7 * cells;
  }

  // Bin(M, p) into out (n + 1 cells), capped at n, from its mode outward
  // by the terms' ratios, to where they are negligible.
  Counts binomialCounts(int M, double p, double q, double *out) const {
    if (M == 0 || p == 0.) return out[0] = 1., Counts{out, 0, 1};
    if (q == 0.) return out[0] = 1., Counts{out, std::min(M, n), 1};
    int mode = std::min(M, (int)std::floor((M + 1.) * p));
    double top = Rf_dbinom_raw(mode, M, p, q, 0), down = q / p, up = p / q;
    int lo = mode;
    for (double t = top; lo > 0;) {
      t *= lo * down / (M - lo + 1.);
      if (t < NEGLIGIBLE) break;
      lo--;
    }
    // All that a double holds is at n or more.
    if (lo >= n) return out[0] = 1., Counts{out, n, 1};
    // Cells from lo up to the cap; the terms from the cap on add into it.
    double t = Rf_dbinom_raw(lo, M, p, q, 0), capped = 0.;
    int last = lo - 1;
    for (int k = lo; k <= M; k++) {
      if (k >= n) capped += t;
      else out[k - lo] = t, last = k;
      if (k > mode && (t < NEGLIGIBLE || (k >= n && t <= 1E-17 * capped))) break;
      t *= (M - k) * up / (k + 1.);
    }
    // Cells run on to n - 1 wherever the cap holds anything.
    int len = last - lo + 1;
    if (capped > 0.) out[len++] = capped;
    return Counts{out, lo, len};
  }

  // a * b capped at n, into out.
  Counts convolve(const Counts &a, const Counts &b, double *out) {
    int lo = a.lo + b.lo;
    if (lo >= n) return out[0] = a.total() * b.total(), Counts{out, n, 1};
    int hi = std::min(a.lo + a.len - 1 + b.lo + b.len - 1, n);
    int len = hi - lo + 1;
    std::fill(out, out + len, 0.);
    // The sums of b from each cell on, for the parts that land on the cap.
    double s = 0.;
    for (int j = b.len - 1; j >= 0; j--) rest[j] = s += b.p[j];
    for (int i = 0; i < a.len; i++) {
      double ai = a.p[i];
      if (ai == 0.) continue;
      // Cells below the cap: j with a.lo + i + b.lo + j < n.
      int under = std::min(b.len, n - (a.lo + i) - b.lo);
      double *o = out + i;
      for (int j = 0; j < under; j++) o[j] += ai * b.p[j];
      if (under < b.len) out[n - lo] += ai * rest[std::max(under, 0)];
    }
    work += (double)a.len * b.len;
    // Cells that fell below what a sum holds, at either end (the cap's kept).
    while (len > 1 && lo + len - 1 < n && out[len - 1] < NEGLIGIBLE) len--;
    int skip = 0;
    while (skip < len - 1 && out[skip] < NEGLIGIBLE) skip++;
    if (skip) std::memmove(out, out + skip, (len - skip) * sizeof(double));
    return Counts{out, lo + skip, len - skip};
  }

  // a with one item more, rung with chance p: a cell's chance stays with
  // q and moves up with p, the cap's stays whole.
  Counts addItem(const Counts &a, double p, double q, double *out) const {
    if (a.lo >= n) return out[0] = a.p[0], Counts{out, n, 1};
    bool capped = a.lo + a.len - 1 == n;
    int len = capped ? a.len : a.len + 1;
    out[0] = a.p[0] * q;
    for (int k = 1; k < a.len; k++) out[k] = a.p[k] * q + a.p[k - 1] * p;
    if (capped) out[len - 1] = a.p[a.len - 1] + a.p[a.len - 2] * p;
    else out[len - 1] = a.p[a.len - 1] * p;
    return Counts{out, a.lo, len};
  }

  // The running sums of suffix s: below[j] = P(B <= lo + j), above[j] =
  // P(B >= lo + j), and their total.
  double runningSums(int s) {
    const double *b = suffix + (size_t)s * (n + 1);
    int len = suffixLen[s];
    double acc = 0.;
    for (int j = 0; j < len; j++) below[j] = acc += b[j];
    acc = 0.;
    for (int j = len - 1; j >= 0; j--) above[j] = acc += b[j];
    return acc;
  }

  // P(A + B <= limit) and P(A + B >= n) for A in `a`, B in the suffix s,
  // from its running sums.
  void chances(const Counts &a, int s, double total, int limit, double *atMost, double *atLeast) const {
    int blo = suffixLo[s], blen = suffixLen[s];
    double most = 0., least = 0.;
    for (int i = 0; i < a.len; i++) {
      int k = a.lo + i;
      int j = limit - k - blo;  // B <= limit - k
      if (j >= 0) most += a.p[i] * (j >= blen ? total : below[j]);
      j = n - k - blo;  // B >= n - k
      if (j < blen) least += a.p[i] * (j <= 0 ? total : above[j]);
    }
    *atMost = most, *atLeast = least;
  }

  // The four integrands of every color at t, four to a color: taken, left,
  // both taken, both left.
  void integrands(double t, double *out) {
    nodes++;
    // The suffixes: the colors from j on, j = colors down to 0.
    size_t cells = (size_t)n + 1;
    suffix[(size_t)colors * cells] = 1., suffixLo[colors] = 0, suffixLen[colors] = 1;
    for (int j = colors - 1; j >= 0; j--) {
      double u = w[j] * t, p = -std::expm1(-u), q = std::exp(-u);
      Counts b = binomialCounts(m[j], p, q, binomial);
      Counts after{suffix + (j + 1) * cells, suffixLo[j + 1], suffixLen[j + 1]};
      Counts c = convolve(after, b, suffix + j * cells);
      suffixLo[j] = c.lo, suffixLen[j] = c.len;
    }
    // The colors before i with m_i - 2 of color i, then one item and
    // another: one convolution a color, and the steps keep every term
    // positive.
    Counts before{prefix, 0, 1};
    prefix[0] = 1.;
    for (int i = 0; i < colors; i++) {
      double u = w[i] * t, p = -std::expm1(-u), q = std::exp(-u);
      double *o = out + 4 * i, atMost, atLeast, total = runningSums(i + 1);
      o[2] = o[3] = 0.;
      Counts one = before;
      if (m[i] >= 2) {
        Counts two = convolve(before, binomialCounts(m[i] - 2, p, q, binomial), own);
        chances(two, i + 1, total, n - 2, &atMost, &atLeast);
        o[2] = 2. * w[i] * q * p * atMost, o[3] = 2. * w[i] * q * q * atLeast;
        one = addItem(two, p, q, ownMore);
      }
      chances(one, i + 1, total, n - 1, &atMost, &atLeast);
      o[0] = w[i] * q * atMost, o[1] = w[i] * q * atLeast;
      Counts c = addItem(one, p, q, next);
      std::swap(prefix, next);
      before = Counts{prefix, c.lo, c.len};
    }
  }
};

// One interval's Kronrod sums and |K15 - G7| of every integral.
struct Interval {
  double a, b;
  double *value, *error;
};

}  // namespace

bool ringWalleniusMoments(const int *mAll, const double *oddsAll, int colorsAll, int n,
                          double budget, double *mean, double *var) {
  // The colors that can be taken; the others keep 0.
  int *used = (int *)R_alloc(colorsAll, sizeof(int));
  int colors = 0;
  double items = 0.;
  for (int i = 0; i < colorsAll; i++) {
    mean[i] = var[i] = 0.;
    if (mAll[i] > 0 && oddsAll[i] > 0.) used[colors++] = i, items += mAll[i];
  }
  if (colors < 3 || n <= 0 || n >= items) return false;
  if ((double)(colors + 1) * (n + 1.) > MOST_MEMORY) return false;
  int *m = (int *)R_alloc(colors, sizeof(int));
  double *w = (double *)R_alloc(colors, sizeof(double)), wMax = 0.;
  for (int i = 0; i < colors; i++) {
    m[i] = mAll[used[i]], w[i] = oddsAll[used[i]] / oddsAll[used[0]];
    wMax = std::max(wMax, w[i]);
  }
  Rings rings(m, w, colors, n);
  const int dims = 4 * colors;

  // The time by which n items have rung on average, where the chances turn:
  // sum m_j (1 - e^(-w_j t)) = n, by bisection in ln t.
  auto rung = [&](double t) {
    double s = 0.;
    for (int i = 0; i < colors; i++) s += m[i] * -std::expm1(-w[i] * t);
    return s;
  };
  double lo = 1E-300, hi = 1E300;
  for (int it = 0; it < 200 && hi / lo > 1. + 1E-6; it++) {
    double mid = std::sqrt(lo) * std::sqrt(hi);  // lo hi may pass the doubles
    (rung(mid) < n ? lo : hi) = mid;
  }
  double turn = std::sqrt(lo) * std::sqrt(hi);
  // The last node: where every chance of at most n - 1 (and n - 2) rung
  // is negligible.
  double *f = (double *)R_alloc(15 * (size_t)dims, sizeof(double));
  // The first intervals: [0, e], then by factors of 4 up to the end, with
  // e where the heaviest color's density barely changes.
  const double RATIO = 4.;
  auto firstEdge = [&](double end) { return std::min(end / RATIO, 0.05 / wMax); };
  auto nextBreak = [&](double a, double end) { return RATIO * a > end / RATIO ? end : RATIO * a; };
  // The work the integrals will take, from that of the nodes so far: one
  // rule on each first interval and some four bisections. Past the budget,
  // the enumeration answers.
  auto affordable = [&](double end) {
    int first = 1;
    for (double a = firstEdge(end); a < end; a = nextBreak(a, end)) first++;
    return rings.work / rings.nodes * 15. * (first + 4.) <= budget;
  };
  double end = 2. * turn;
  // Before any node, the same from the counts' spreads at the turn: a
  // capped convolution of some 75 standard deviations by the running one's.
  double spread = 0., widest = 0.;
  for (int i = 0; i < colors; i++) {
    double q = std::exp(-w[i] * turn), v = m[i] * q * (1. - q);
    spread += v, widest = std::max(widest, std::min(m[i] + 1., 75. * std::sqrt(v) + 2.));
  }
  rings.work = 2. * colors * std::min(n + 1., 75. * std::sqrt(spread) + 2.) * std::min(n + 1., widest);
  rings.nodes = 1;
  if (!affordable(end)) return false;
  rings.work = 0., rings.nodes = 0;
  for (int it = 0;; it++) {
    if (it > 2000 || !std::isfinite(end)) return false;
    rings.integrands(end, f);
    if (it == 0 && !affordable(end)) return false;
    double worst = 0.;
    for (int i = 0; i < colors; i++) {
      double q = std::exp(-w[i] * end), p = -std::expm1(-w[i] * end);
      if (q > 0.) worst = std::max(worst, f[4 * i] / (w[i] * q));
      if (q > 0. && p > 0. && m[i] >= 2) worst = std::max(worst, f[4 * i + 2] / (2. * w[i] * q * p));
    }
    if (worst <= END_CHANCE) break;
    end *= 1.5;
  }

  const int MOST_INTERVALS = std::max(64, (int)std::min(4000., MOST_MEMORY / (2. * dims)));
  Interval *intervals = (Interval *)R_alloc(MOST_INTERVALS, sizeof(Interval));
  // Interval k keeps its sums at store + 2 dims k; the store doubles as the
  // intervals grow, since with 10000 colors a slot holds 80000 doubles.
  int count = 0, room = std::min(MOST_INTERVALS, 64);
  double *store = (double *)R_alloc(2 * (size_t)dims * room, sizeof(double));
  double *total = (double *)R_alloc(2 * (size_t)dims, sizeof(double)), *error = total + dims;
  std::fill(total, total + 2 * dims, 0.);
  auto integrate = [&](double a, double b) {
    if (count == room) {
      room = std::min(MOST_INTERVALS, 2 * room);
      double *grown = (double *)R_alloc(2 * (size_t)dims * room, sizeof(double));
      std::memcpy(grown, store, 2 * (size_t)dims * count * sizeof(double));
      store = grown;
      for (int k = 0; k < count; k++)
        intervals[k].value = store + 2 * (size_t)dims * k, intervals[k].error = intervals[k].value + dims;
    }
    Interval &I = intervals[count];
    I.a = a, I.b = b, I.value = store + 2 * (size_t)dims * count, I.error = I.value + dims;
    count++;
    double c = 0.5 * (a + b), h = 0.5 * (b - a);
    for (int k = 0; k < 7; k++) {
      rings.integrands(c - h * KRONROD_X[k], f + (2 * k) * (size_t)dims);
      rings.integrands(c + h * KRONROD_X[k], f + (2 * k + 1) * (size_t)dims);
    }
    rings.integrands(c, f + 14 * (size_t)dims);
    for (int d = 0; d < dims; d++) {
      double K = KRONROD_W[7] * f[14 * (size_t)dims + d], G = GAUSS_W[3] * f[14 * (size_t)dims + d];
      for (int k = 0; k < 7; k++) {
        double pair = f[(2 * k) * (size_t)dims + d] + f[(2 * k + 1) * (size_t)dims + d];
        K += KRONROD_W[k] * pair;
        if (k % 2 == 1) G += GAUSS_W[k / 2] * pair;
      }
      I.value[d] = h * K, I.error[d] = std::fabs(h * (K - G));
      total[d] += I.value[d], error[d] += I.error[d];
    }
    R_CheckUserInterrupt();
    return rings.work <= std::min(MOST_WORK, 3. * budget);
  };
  if (!affordable(end)) return false;
  double edge = firstEdge(end);
  if (!integrate(0., edge)) return false;
  for (double a = edge; a < end; a = nextBreak(a, end))
    if (count + 1 >= MOST_INTERVALS || !integrate(a, nextBreak(a, end))) return false;
  for (;;) {
    // The integral furthest from its tolerance, and the interval that holds
    // most of its error.
    int worst = -1;
    double ratio = 1.;
    for (int d = 0; d < dims; d++) {
      double r = error[d] / std::max(KRONROD_TOL * std::fabs(total[d]), 1E-300);
      if (r > ratio) ratio = r, worst = d;
    }
    if (worst < 0) break;
    if (count + 1 >= MOST_INTERVALS) return false;
    int at = 0;
    for (int k = 1; k < count; k++)
      if (intervals[k].error[worst] > intervals[at].error[worst]) at = k;
    // Replace it by its halves: the last interval takes its slot.
    Interval old = intervals[at];
    double a = old.a, b = old.b;
    count--;
    if (at != count) {
      std::memcpy(old.value, intervals[count].value, 2 * (size_t)dims * sizeof(double));
      intervals[at].a = intervals[count].a, intervals[at].b = intervals[count].b;
    }
    if (!integrate(a, 0.5 * (a + b)) || !integrate(0.5 * (a + b), b)) return false;
    // The sums again from the intervals, where subtraction would leave
    // the rounding of what was taken out.
    std::fill(total, total + 2 * dims, 0.);
    for (int k = 0; k < count; k++)
      for (int d = 0; d < dims; d++) total[d] += intervals[k].value[d], error[d] += intervals[k].error[d];
  }

  for (int i = 0; i < colors; i++) {
    double q = std::exp(-w[i] * end);
    double taken = total[4 * i], left = total[4 * i + 1] + q;
    double both = total[4 * i + 2], neither = total[4 * i + 3] + q * q;
    // The two chances of one item hold all of it, to the integrals' accuracy.
    if (!(std::fabs(taken + left - 1.) <= 1E-9)) return false;
    double M = m[i], p = std::min(taken, left), p2 = taken <= left ? both : neither;
    mean[used[i]] = taken <= left ? M * taken : M - M * left;
    double v = M * p * (1. - p) + M * (M - 1.) * (p2 - p * p);
    // A count held near one value by the others' (odds far apart) has its
    // variance as a small difference of the two parts: the enumeration then.
    if (!(INTEGRAL_ERROR * (M * p + M * (M - 1.) * std::max(p2, p * p)) <= VARIANCE_TOL * v))
      return false;
    var[used[i]] = v;
  }
  return true;
}
