// Fisher's noncentral hypergeometric distribution, many colors.
// P(x) is proportional to prod_i choose(m_i, x_i) odds_i^x_i. Approximate
// means solve mu_i = m_i r odds_i / (r odds_i + 1) with sum mu_i = n by
// Newton steps on ln r; exact probabilities and moments come from one
// enumeration of the significant outcomes outward from the approximate means.
#include "fishers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Scratch of the operations that the design gives a local array of
// MAXCOLORS entries; static, as such arrays do not belong on the C stack.
// Nothing is kept from one call to the next, and none of these operations
// calls another that uses the same array.
double usedMeans[MAXCOLORS];  // mean, variance: approximate means of used colors
int usedX[MAXCOLORS];         // probability: the outcome of the used colors
int startOrder[MAXCOLORS];    // SumOfAll: colors by how far rounding moved them

// The enumeration's levels, one per used color: the items left for this
// color and those after it, the color's range and starting value, and the
// sum and last accepted term of its walk so far (the last color has only
// its items left). They stand
// for the frames of a recursion that could be 9999 levels deep.
struct Level {
  int remaining, lo, hi, start;
  bool upward;
  double sum, prev, first;  // first: the term at start
};
Level levels[MAXCOLORS];

// The enumeration's cut-off, and a bound on the mass it has left out. The
// sub-sums of one level are log-concave in x (a binomial term times a
// coefficient of prod_i (1 + w_i z)^m_i, whose roots are real), so beyond a
// pruned term t, whose ratio to the term before is rho <= 1, every term is
// at most t and the ratios fall further: the tail is at most
// t min(rho / (1 - rho), the number of x left).
double cutoff;
double leftOut;

// A user interrupt (or a time limit) is honoured every 2^20 colors'
// terms, some milliseconds: an outcome costs a term per color, and counted
// by outcomes, 1500 colors went 10 s between checks. It ends the call, so
// it cannot change a result that is returned.
const unsigned InterruptInterval = 1u << 20;

}  // namespace

CMultiFishersNCHypergeometric::CMultiFishersNCHypergeometric(int n_, const int *m_,
                                                             const double *odds_, int nColors_,
                                                             double accuracy_) {
  n = n_;
  nColors = nColors_;
  accuracy = accuracy_;
  reductionFlags = 2;
  NUsed = N = nUsed = 0;
  lnFacSum = lnScale = invSum = 0.;
  for (int j = 0; j < nColors; j++) {
    colorUsed[j] = 1;
    m[nUsed] = m_[j];
    N += m_[j];
    if (m_[j] <= 0) {
      colorUsed[j] = 0;
      reductionFlags |= 1;
      if (m_[j] < 0) FatalError("Parameter m negative in constructor for CMultiFishersNCHypergeometric");
    }
    odds[nUsed] = odds_[j];
    if (odds_[j] <= 0.) {
      colorUsed[j] = 0;
      reductionFlags |= 1;
      if (odds_[j] < 0.)
        FatalError("Parameter odds negative in constructor for CMultiFishersNCHypergeometric");
    }
    if (colorUsed[j]) {
      if (nUsed > 0 && odds[nUsed] != odds[nUsed - 1]) reductionFlags &= ~2;
      NUsed += m_[j];
      nUsed++;
    }
  }
  if (n > N) FatalError("Taking more items than there are in constructor for CMultiFishersNCHypergeometric");
  if (NUsed < n)
    FatalError("Not enough items with nonzero weight in constructor for CMultiFishersNCHypergeometric");
  for (int i = 0; i < nUsed; i++) {
    lnFacSum += LnFac(m[i]);
    lnOdds[i] = std::log(odds[i]);
  }
  combinations = 0;
}

void CMultiFishersNCHypergeometric::mean1(double *mu) {
  if (nUsed == 0) return;
  if (nUsed == 1) {
    mu[0] = n;
    return;
  }
  if (nUsed == 2) {
    CFishersNCHypergeometric two(n, m[0], NUsed, odds[0] / odds[1], accuracy);
    mu[0] = two.mean();
    mu[1] = n - mu[0];
    return;
  }
  if (n == NUsed || n == 0) {
    for (int i = 0; i < nUsed; i++) mu[i] = n ? m[i] : 0.;
    return;
  }
  // mu_i = m_i r w_i / (r w_i + 1), with r making them add up to n. The
  // fixed-point iteration r' = r (N - q) n / (q (N - n)) needs hundreds of
  // steps for odds 1e-100 and 1e100 in one urn, and r w_i overflows there;
  // so solve for s = ln r, where mu_i = m_i / (1 + e^-(s + ln w_i)) and
  // the sum rises with s, by Newton steps kept inside a bracket.
  const double dn = n, dN = NUsed;
  auto logSum = [&](double sign) {  // ln sum m_i w_i^sign, without overflow
    double top = -HUGE_VAL;
    for (int i = 0; i < nUsed; i++) top = std::fmax(top, std::log((double)m[i]) + sign * lnOdds[i]);
    double sum = 0.;
    for (int i = 0; i < nUsed; i++) sum += std::exp(std::log((double)m[i]) + sign * lnOdds[i] - top);
    return top + std::log(sum);
  };
  auto share = [&](int i, double s) { return 1. / (1. + std::exp(-(s + lnOdds[i]))); };
  // g(s) = sum mu_i - n, formed as a whole number (the items of the colors
  // past their midpoint, minus n) plus the small shares and minus the small
  // complements: with odds far apart most shares round to 0 or 1, and a
  // plain sum then loses the terms that decide g's sign.
  auto excess = [&](double s, double &dg) {
    long long whole = -n;
    double small = 0., dg_ = 0.;
    for (int i = 0; i < nUsed; i++) {
      const double x = s + lnOdds[i];
      const double p = 1. / (1. + std::exp(-x)), q = 1. / (1. + std::exp(x));
      if (x > 0.) {
        whole += m[i];
        small -= m[i] * q;
      } else {
        small += m[i] * p;
      }
      dg_ += m[i] * p * q;
    }
    dg = dg_;
    return (double)whole + small;
  };
  // Below lo every mu_i < e^s m_i w_i, so their sum < n; above hi every
  // m_i - mu_i < e^-s m_i / w_i, so their sum > n.
  double lo = std::log(dn) - logSum(1.), hi = logSum(-1.) - std::log(dN - dn);
  // Start where the fixed-point iteration starts, r = n N / ((N - n) sum m_i w_i).
  double s = std::log(dn) + std::log(dN) - std::log(dN - dn) - logSum(1.);
  if (!increasingRoot(excess, lo, hi, s, 1e-14, 100))
    FatalError("convergence problem in function CMultiFishersNCHypergeometric::mean");
  for (int i = 0; i < nUsed; i++) mu[i] = m[i] * share(i, s);
}

void CMultiFishersNCHypergeometric::mean(double *mu) {
  mean1(usedMeans);
  for (int j = 0, i = 0; j < nColors; j++) mu[j] = colorUsed[j] ? usedMeans[i++] : 0.;
}

void CMultiFishersNCHypergeometric::variance(double *var, double *mu) {
  mean1(usedMeans);
  const double dn = n, dN = NUsed;
  for (int j = 0, i = 0; j < nColors; j++) {
    if (!colorUsed[j]) {
      var[j] = 0.;
      if (mu) mu[j] = 0.;
      continue;
    }
    // Each color against all the others, as in the two-color approximation.
    const double mean = usedMeans[i], dm = m[i];
    const double r1 = mean * (dm - mean);
    const double r2 = (dn - mean) * (mean + dN - dn - dm);
    var[j] = (r1 <= 0. || r2 <= 0.) ? 0. : dN * r1 * r2 / ((dm * r2 + (dN - dm) * r1) * (dN - 1.));
    if (mu) mu[j] = mean;
    i++;
  }
}

double CMultiFishersNCHypergeometric::lng(const int *x) {
  double y = 0.;
  for (int i = 0; i < nUsed; i++) y += x[i] * lnOdds[i] - LnFac(x[i]) - LnFac(m[i] - x[i]);
  return y + lnFacSum - lnScale;
}

void CMultiFishersNCHypergeometric::SumOfAll() {
  mean1(sumX);
  int d = -n;
  for (int i = 0; i < nUsed; i++) {
    xStart[i] = (int)(sumX[i] + 0.4999999);
    d += xStart[i];
  }
  // Rounding may leave the starting outcome a few items off n. They go to,
  // or come from, the colors whose means were rounded furthest the other
  // way, ties in color order: the first colors that can take them might
  // hold a mean of 1e-300, and a start that far below the mode makes the
  // enumeration's terms overflow.
  if (d != 0) {
    const int step = d < 0 ? 1 : -1;
    int k = 0;
    for (int i = 0; i < nUsed; i++) {
      if (d < 0 ? xStart[i] < m[i] : xStart[i] >= 1) startOrder[k++] = i;
    }
    auto gap = [&](int i) { return step * (sumX[i] - xStart[i]); };
    const int moves = std::min(k, std::abs(d));
    std::partial_sort(startOrder, startOrder + moves, startOrder + k, [&](int a, int b) {
      return gap(a) > gap(b) || (gap(a) == gap(b) && a < b);
    });
    for (int j = 0; j < moves; j++) xStart[startOrder[j]] += step;
  }
  lnScale = 0.;
  lnScale = lng(xStart);
  int after = 0;
  for (int i = nUsed - 1; i >= 0; i--) {
    itemsAfter[i] = after;
    after += m[i];
  }
  // The tails left out must hold less than the accuracy times the sum. A cut
  // at the accuracy itself leaves out about 5 times that in urns of a few
  // colors, and a second pass costs more than cutting 100 times lower at
  // once (which adds about 40 % outcomes); where even that leaves out too
  // much, cut again lower, down to no cut at all.
  double sum;
  for (cutoff = accuracy * 0.01;; ) {
    for (int i = 0; i < nUsed; i++) sumX[i] = sumXX[i] = 0.;
    combinations = 0;
    leftOut = 0.;
    sum = loop(n, 0);
    if (leftOut <= accuracy * sum || cutoff == 0.) break;
    // The bound is about linear in the cut.
    const double shrink = 0.5 * accuracy * sum / leftOut;
    cutoff *= shrink < 1e-6 ? 1e-6 : shrink < 0.1 ? shrink : 0.1;
    if (cutoff < 1e-300) cutoff = 0.;
  }
  invSum = 1. / sum;
  for (int i = 0; i < nUsed; i++) {
    const double mean = sumX[i] * invSum;
    sumXX[i] = sumXX[i] * invSum - mean * mean;
    sumX[i] = mean;
  }
}

// The recursion "sum over x_c of loop(nRemaining - x_c, c + 1)", walked
// upward from the color's start and then downward, each direction pruned
// once a term is below the cut-off and falling; made iterative with the
// same visits in the same order, so that its depth costs no C stack.
double CMultiFishersNCHypergeometric::loop(int nRemaining, int color) {
  const int last = nUsed - 1;
  unsigned sinceInterrupt = 0;
  int c = color;
  double t = 0.;  // the value of the level just finished, for its parent
  bool entering = true;
  levels[c].remaining = nRemaining;
  for (;;) {
    if (entering) {
      if (c >= last) {
        // One complete outcome.
        xCurrent[c] = levels[c].remaining;
        t = std::exp(lng(xCurrent));
        for (int i = 0; i < nUsed; i++) {
          const double x = xCurrent[i];
          sumX[i] += x * t;
          sumXX[i] += x * x * t;
        }
        if (combinations < INT_MAX) combinations++;
        sinceInterrupt += (unsigned)nUsed;
        if (sinceInterrupt >= InterruptInterval) {
          sinceInterrupt = 0;
          R_CheckUserInterrupt();
        }
        entering = false;
      } else {
        Level &L = levels[c];
        const int left = L.remaining - itemsAfter[c];
        L.lo = left > 0 ? left : 0;
        L.hi = m[c] < L.remaining ? m[c] : L.remaining;
        if (L.hi < L.lo) {
          t = 0.;
          entering = false;
        } else {
          L.start = xStart[c] < L.lo ? L.lo : xStart[c];
          if (L.start > L.hi) L.start = L.hi;
          L.sum = L.prev = 0.;
          L.upward = true;
          xCurrent[c] = L.start;
          levels[c + 1].remaining = L.remaining - L.start;
          c++;
          continue;
        }
      }
    }
    // Level c has finished with value t; return it to its parent.
    if (c == color) return t;
    c--;
    Level &L = levels[c];
    L.sum += t;
    const bool stop = t < cutoff && t < L.prev;
    if (stop) {
      // The first step down follows the start, whose term is L.first.
      const double before = (!L.upward && xCurrent[c] == L.start - 1) ? L.first : L.prev;
      const double rho = t / before;
      // No term beyond is above t: at most t for each x left, or the series.
      const double left = L.upward ? L.hi - xCurrent[c] : xCurrent[c] - L.lo;
      if (t > 0.) leftOut += t * (rho < 1. && rho / (1. - rho) < left ? rho / (1. - rho) : left);
    } else {
      L.prev = t;
    }
    if (L.upward && xCurrent[c] == L.start) L.first = t;
    int next = 0;
    bool more = false;
    if (L.upward) {
      if (!stop && xCurrent[c] < L.hi) {
        next = xCurrent[c] + 1;
        more = true;
      } else {
        // Downward from below the start, with prev carried over.
        L.upward = false;
        next = L.start - 1;
        more = next >= L.lo;
      }
    } else if (!stop && xCurrent[c] > L.lo) {
      next = xCurrent[c] - 1;
      more = true;
    }
    if (more) {
      xCurrent[c] = next;
      levels[c + 1].remaining = L.remaining - next;
      c++;
      entering = true;
    } else {
      t = L.sum;
      entering = false;
    }
  }
}

double CMultiFishersNCHypergeometric::probability(const int *x) {
  long long sum = 0;
  for (int j = 0, i = 0; j < nColors; j++) {
    if (colorUsed[j]) {
      usedX[i++] = x[j];
      sum += x[j];
    } else if (x[j] != 0) {
      return 0.;
    }
  }
  if (sum != n) FatalError("sum of x values not equal to n in function CMultiFishersNCHypergeometric::probability");
  for (int i = 0; i < nUsed; i++) {
    // In 64 bits: m_i + n can pass 2^31.
    if (usedX[i] > m[i] || usedX[i] < 0 || usedX[i] < (long long)m[i] + n - NUsed) return 0.;
  }
  if (n == 0 || n == NUsed) return 1.;
  if (nUsed > 2 && (reductionFlags & 2)) {
    // Equal odds: the central multivariate hypergeometric probability, one
    // color at a time against those after it.
    double p = 1.;
    int nLeft = n, NLeft = NUsed;
    for (int i = 0; i < nUsed - 1; i++) {
      CFishersNCHypergeometric central(nLeft, m[i], NLeft, 1., 1e-8);
      p *= central.probability(usedX[i]);
      nLeft -= usedX[i];
      NLeft -= m[i];
    }
    return p;
  }
  if (nUsed > 2) {
    if (combinations == 0) SumOfAll();
    return std::exp(lng(usedX)) * invSum;
  }
  if (nUsed == 2) {
    const double ratio = odds[0] / odds[1];
    if (ratio == 0. || std::isinf(ratio)) {
      // Beyond the range of doubles (odds 1e-200 against 1e200, say) the
      // next outcome is below 1e-289 of the one at the end of the support.
      const int end = ratio == 0. ? std::max(0, n - m[1]) : std::min(n, m[0]);
      return usedX[0] == end ? 1. : 0.;
    }
    CFishersNCHypergeometric two(n, m[0], NUsed, ratio, accuracy);
    return two.probability(usedX[0]);
  }
  return 1.;
}

double CMultiFishersNCHypergeometric::moments(double *mu, double *var, int *combinations_) {
  if (combinations == 0) SumOfAll();
  for (int j = 0, i = 0; j < nColors; j++) {
    if (colorUsed[j]) {
      mu[j] = sumX[i];
      var[j] = sumXX[i];
      i++;
    } else {
      mu[j] = var[j] = 0.;
    }
  }
  if (combinations_) *combinations_ = combinations;
  return 1.;
}
