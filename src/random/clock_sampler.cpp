// Wallenius' noncentral hypergeometric variates for urns that may change
// with every variate, exact in distribution at a set-up of a few operations.
// Every item waits an exponential time, of rate odds for color 1 and 1 for
// color 2, and the n taken are the n that come first: the next item to come
// is of color 1 with probability proportional to the color's weight left,
// which is the urn drawn item by item (Wallenius 1963). The waiting times
// have no memory, so the items left after a time t wait as a fresh urn; and
// the number below t of each color is binomial. One split at a time where a
// little less than n are expected takes most items by two binomial variates,
// the few left are drawn item by item, the rarer color by geometric skips.
#include "random.h"

#include <algorithm>
#include <cmath>

namespace {

// Waiting-time rates of the two colors scaled to make the larger 1: only
// their ratio matters, and scaled they keep counts times rates finite.
struct Rates {
  double r1, r2;
  explicit Rates(double odds) : r1(odds > 1. ? 1. : odds), r2(odds > 1. ? 1. / odds : 1.) {}
};

// P(T < s | T < span) for a waiting time of rate r.
double below(double r, double s, double span) { return std::expm1(-r * s) / std::expm1(-r * span); }

// How many of color 1 are among the `take` first of a1 and a2 items that
// all wait below `span`, 0 < take < a1 + a2, by drawing every waiting time;
// for the few items of the rare split that overshot.
int firstAmongFew(int take, int a1, int a2, double span, const Rates &q) {
  double t[32];
  int color1[32];
  int k = 0;
  for (int c = 0; c < 2; c++) {
    double r = c ? q.r2 : q.r1;
    double e = std::expm1(-r * span);
    for (int i = 0; i < (c ? a2 : a1); i++, k++) {
      // Inversion of P(T < t | T < span) = expm1(-r t) / expm1(-r span).
      t[k] = -std::log1p(unif_rand() * e) / r;
      color1[k] = !c;
    }
  }
  // Insertion sort: at most 32 items.
  for (int i = 1; i < k; i++) {
    double ti = t[i];
    int ci = color1[i], j = i;
    for (; j > 0 && t[j - 1] > ti; j--) t[j] = t[j - 1], color1[j] = color1[j - 1];
    t[j] = ti, color1[j] = ci;
  }
  int x = 0;
  for (int i = 0; i < take; i++) x += color1[i];
  return x;
}

// How many of color 1 are among the `take` first of a1 and a2 items whose
// waiting times all lie below `span`, by splitting the span where `take`
// are expected until few items are left about the cut.
int firstBelow(int take, int a1, int a2, double span, const Rates &q) {
  int x = 0;
  RejectionRounds rounds;
  for (;; rounds.next("No split found in function firstBelow")) {
    if (take == 0 || a1 == 0) return x;
    if (a2 == 0) return x + take;
    if (a1 + a2 <= 32) return x + firstAmongFew(take, a1, a2, span, q);
    // Bisection for the time where take + 1/2 items are expected.
    double lo = 0., hi = span, target = take + 0.5;
    for (int i = 0; i < 30; i++) {
      double s = 0.5 * (lo + hi);
      (a1 * below(q.r1, s, span) + a2 * below(q.r2, s, span) < target ? lo : hi) = s;
    }
    double s = 0.5 * (lo + hi);
    int k1 = binomialVariate(a1, below(q.r1, s, span));
    int k2 = binomialVariate(a2, below(q.r2, s, span));
    if (k1 + k2 <= take) {
      // All taken; the others wait below span - s after s.
      x += k1;
      take -= k1 + k2;
      a1 -= k1;
      a2 -= k2;
      span -= s;
    } else {
      a1 = k1;
      a2 = k2;
      span = s;
    }
  }
}

// How many of color 1 are among the next `take` items of the urn, item by
// item. While one color has the smaller share p of the weight, the items of
// the other come in runs: a geometric skip of rate pmax >= p over the next
// h items finds the next candidate, which is of the rare color with
// probability p / pmax, so each rare item costs one logarithm.
int walk(int take, int a1, int a2, const Rates &q) {
  int x = 0;
  while (take > 0) {
    if (a1 == 0) return x;
    if (a2 == 0) return x + take;
    double w1 = a1 * q.r1, w2 = a2 * q.r2;
    bool rare1 = w1 < w2;
    double wr = rare1 ? w1 : w2;
    if (8. * wr > w1 + w2 || take < 4) {
      if (w1 > unif_rand() * (w1 + w2)) x++, a1--;
      else a2--;
      take--;
      continue;
    }
    int &common = rare1 ? a2 : a1;
    double rc = rare1 ? q.r2 : q.r1;
    // The rare share grows as the other color is taken: bound it over h.
    int h = common / 8;
    if (h < 1) h = 1;
    if (h > take) h = take;
    double pmax = wr / (wr + (common - h) * rc);
    double skip = std::floor(std::log(unif_rand()) / std::log1p(-pmax));
    int run = skip >= h ? h : (int)skip;
    common -= run;
    take -= run;
    if (!rare1) x += run;
    if (run == h) continue;
    double now = wr / (wr + common * rc);
    bool rare = unif_rand() * pmax < now;
    if (rare == rare1) x++, a1--;
    else a2--;
    take--;
  }
  return x;
}

// A time t below which about `target` of the urn's items are expected, or
// a little less, and P(T < t) of each color: Newton's steps from 0 stay
// below the root of a concave increasing count, and a rough root will do.
struct Split {
  double t, p1, p2;
};
Split splitTime(double target, int a1, int a2, const Rates &q) {
  Split s{target / (a1 * q.r1 + a2 * q.r2), 0., 0.};
  for (int i = 0;; i++) {
    double e1 = std::expm1(-q.r1 * s.t), e2 = std::expm1(-q.r2 * s.t);
    s.p1 = -e1, s.p2 = -e2;
    if (i == 3) break;
    double slope = a1 * q.r1 * (1. + e1) + a2 * q.r2 * (1. + e2);
    double step = (target - (a1 * s.p1 + a2 * s.p2)) / slope;
    if (!(step > 0.02 * s.t)) break;
    s.t += step;
  }
  return s;
}

}  // namespace

// R's rbinom draws too widely once n p q passes some 1e8 (7% too much
// variance at n = 1e9, p = 1/2, measured), so a large count is a sum of
// variates of n p q at most 2^24 each, which rbinom draws to its own
// accuracy. The ends draw no uniform number.
int binomialVariate(int count, double p) {
  if (count == 0 || p <= 0.) return 0;
  if (p >= 1.) return count;
  double most = std::max(0x1p24 / (p * (1. - p)), 0x1p26);
  int chunk = most >= (double)count ? count : (int)most, k = 0;
  for (; count > chunk; count -= chunk) k += (int)rbinom((double)chunk, p);
  return k + (int)rbinom((double)count, p);
}

int walleniusClockVariate(int n, int m1, int m2, double odds, double splitBelow) {
  Rates q(odds);
  int x = 0;
  for (;;) {
    if (n == 0 || m1 == 0) return x;
    if (m2 == 0) return x + n;
    if (n == m1 + m2) return x + m1;
    double w1 = m1 * q.r1, w2 = m2 * q.r2;
    double rare = n * (w1 < w2 ? w1 : w2) / (w1 + w2);
    // Item by item while that is cheaper than a split and its remainder.
    if (n < 40 || rare < 12.) return x + walk(n, m1, m2, q);
    double sd = std::sqrt(n * (1. - (double)n / ((double)m1 + m2)));
    double target = n - splitBelow * sd;
    if (target > m1 + (double)m2 - 1.) target = m1 + (double)m2 - 1.;
    if (target < 1.) target = 1.;
    Split s = splitTime(target, m1, m2, q);
    int k1 = binomialVariate(m1, s.p1), k2 = binomialVariate(m2, s.p2);
    if ((double)k1 + k2 > n) return x + firstBelow(n, k1, k2, s.t, q);
    x += k1;
    n -= k1 + k2;
    m1 -= k1;
    m2 -= k2;
  }
}
