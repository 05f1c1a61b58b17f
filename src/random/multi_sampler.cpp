// Multivariate Fisher's and Wallenius' noncentral hypergeometric variates.
// Colors of equal weight are merged into groups. The items taken are split
// among the groups exactly for Fisher's, from conditioned binomials, where
// that is cheap; otherwise by univariate noncentral draws (Wallenius': by
// simulating the urn while that is cheap), refined by a fixed number of
// exchange passes between pairs of groups. Each group's share goes to its
// colors by central hypergeometric draws.
#include "fishers.h"
#include "random.h"
#include "wallenius.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

namespace {

struct Messages {
  const char *range, *negative, *tooMany;
};
const Messages walleniusMessages = {
    "Parameter out of range in function MultiWalleniusNCHyp",
    "Parameter negative in function MultiWalleniusNCHyp",
    "Taking more items than there are in function MultiWalleniusNCHyp"};
const Messages fishersMessages = {
    "Parameter out of range in function MultiFishersNCHyp",
    "Parameter negative in function MultiFishersNCHyp",
    "Taking more items than there are in function MultiFishersNCHyp"};

// The working state of one draw. Static: at MAXCOLORS entries per array it
// is about 0.5 MB, too much for R's C stack, and the samplers run once per
// vector, so the storage is reused rather than taken anew for each one.
// Nothing in it is read before the draw that needs it has written it.
struct Groups {
  int order[MAXCOLORS];          // colors by descending weight
  int groupOfColor[MAXCOLORS];   // group of each sorted position
  int items[MAXCOLORS];          // per group; shrinks as colors get their share
  double weight[MAXCOLORS];
  int result[MAXCOLORS];         // items taken from each group
  int remaining[MAXCOLORS];      // urn simulation: items still in the urn
  double cumulative[MAXCOLORS];  // urn simulation: running sums of weight
  int passOrder[MAXCOLORS];      // exchange passes: groups by variance
  double variance[MAXCOLORS];
  int colors;                    // sorted colors that are drawn from
  int count;                     // groups
};
Groups work;

// The complementary draw's reciprocal weights and the items it leaves.
double complementWeights[MAXCOLORS];
int complementLeft[MAXCOLORS];

// Checks, sorts and groups the colors. Returns false when the draw is
// already written to destination (nothing to take, or everything). Ntot is
// the number of items of the colors of nonzero weight. For Fisher's, when
// more than half of them are taken, *inverted is set and the groups, with
// reciprocal weights, draw the *taken items left behind instead.
bool prepare(int *destination, const int *source, const double *weights, int n, int colors,
             const Messages &msg, bool fishers, int *Ntot, int *taken, bool *inverted) {
  if (colors > MAXCOLORS || colors < 0 || n < 0) FatalError(msg.range);
  if (colors == 0) return false;
  if (n == 0) {
    for (int i = 0; i < colors; i++) destination[i] = 0;
    return false;
  }
  long long total = 0;
  for (int i = 0; i < colors; i++) {
    // A NaN weight would sort and group arbitrarily.
    if (source[i] < 0 || !(weights[i] >= 0.)) FatalError(msg.negative);
    if (weights[i] != 0.) total += source[i];
  }
  // Every count is an int; the urn as a whole must be one too.
  if (total > INT_MAX) FatalError(msg.range);

  // Selection sort by descending weight; an empty color counts as weight 0,
  // so empty and weightless colors end up in the tail.
  int *order = work.order;
  for (int i = 0; i < colors; i++) order[i] = i;
  for (int i = 0; i < colors - 1; i++) {
    int best = i;
    double w = source[order[i]] > 0 ? weights[order[i]] : 0.;
    for (int j = i + 1; j < colors; j++) {
      int c = order[j];
      if (source[c] > 0 && weights[c] > w) {
        w = weights[c];
        best = j;
      }
    }
    std::swap(order[i], order[best]);
  }
  int k = colors;
  while (k > 0 && (weights[order[k - 1]] == 0. || source[order[k - 1]] == 0)) {
    destination[order[k - 1]] = 0;
    k--;
  }
  if (k == 0) FatalError(msg.tooMany);
  if (total < n) FatalError(msg.tooMany);
  if (total == n) {
    for (int i = 0; i < k; i++) destination[order[i]] = source[order[i]];
    return false;
  }

  // Fisher's distribution of the items left behind is Fisher's with
  // reciprocal weights; taking the smaller side costs less.
  *inverted = fishers && n > total / 2;
  if (*inverted) {
    for (int i = 0, j = k - 1; i < j; i++, j--) std::swap(order[i], order[j]);
    n = (int)total - n;
  }
  // Items times weights are summed, and a weight times a count is divided
  // by such a sum: where the heaviest weight would overflow them, every
  // weight is taken relative to it, which changes no ratio.
  double top = weights[order[0]];  // the largest weight; the smallest when inverted
  bool relative = *inverted ? top < (double)total * 1E-300 : top > 1E300 / (double)total;
  int g = -1;
  double previous = 0.;
  for (int i = 0; i < k; i++) {
    int c = order[i];
    double w = *inverted ? (relative ? top / weights[c] : 1. / weights[c])
                         : (relative ? weights[c] / top : weights[c]);
    if (g < 0 || w != previous) {
      g++;
      work.weight[g] = w;
      work.items[g] = 0;
      work.result[g] = 0;
      previous = w;
    }
    work.groupOfColor[i] = g;
    work.items[g] += source[c];
  }
  work.colors = k;
  work.count = g + 1;
  *Ntot = (int)total;
  *taken = n;
  return true;
}

// Gives each sorted color its share of its group's result.
void handToColors(StochasticLib1 &sto, int *destination, const int *source) {
  for (int i = 0; i < work.colors; i++) {
    int c = work.order[i], g = work.groupOfColor[i];
    if (source[c] == work.items[g]) {
      destination[c] = work.result[g];
    } else {
      int x = sto.Hypergeometric(work.result[g], source[c], work.items[g]);
      destination[c] = x;
      work.result[g] -= x;
      work.items[g] -= source[c];
    }
  }
}

typedef int (StochasticLib3::*PairSampler)(int, int, int, double);

// Running sums of remaining items times weight, from group `from` on.
void accumulate(int from, int count) {
  double sum = from > 0 ? work.cumulative[from - 1] : 0.;
  for (int g = from; g < count; g++) {
    sum += work.remaining[g] * work.weight[g];
    work.cumulative[g] = sum;
  }
}

// Exchanges groups g and h in every group array and in the color map.
void swapGroups(int g, int h) {
  std::swap(work.items[g], work.items[h]);
  std::swap(work.weight[g], work.weight[h]);
  std::swap(work.result[g], work.result[h]);
  std::swap(work.remaining[g], work.remaining[h]);
  for (int i = 0; i < work.colors; i++) {
    if (work.groupOfColor[i] == g) work.groupOfColor[i] = h;
    else if (work.groupOfColor[i] == h) work.groupOfColor[i] = g;
  }
}

// Wallenius' urn, item by item, over the groups. An exhausted group moves
// to the end and leaves the urn; once two groups are left, a univariate
// draw takes all the remaining items at once.
void simulateUrn(StochasticLib3 &sto, int n) {
  int count = work.count;
  for (int g = 0; g < count; g++) work.remaining[g] = work.items[g];
  accumulate(0, count);
  for (int left = n; left > 0; left--) {
    double u = unif_rand() * work.cumulative[count - 1];
    int g = 0;
    while (g < count - 1 && !(work.cumulative[g] > u)) g++;
    work.result[g]++;
    if (--work.remaining[g] > 0) {
      accumulate(g, count);
      continue;
    }
    if (g != count - 1) swapGroups(g, count - 1);
    count--;
    int draws = left - 1;
    if (draws > 50 && count == 2) {
      int x = sto.WalleniusNCHyp(draws, work.remaining[0], work.remaining[0] + work.remaining[1],
                                 work.weight[0] / work.weight[1]);
      work.result[0] += x;
      work.result[1] += draws - x;
      return;
    }
    if (count == 1) {
      work.result[0] += draws;
      return;
    }
    accumulate(0, count);
  }
}

// One side of the split, groups first .. end - 1, takes r items: each group
// in turn against all the groups after it within the side.
void splitSide(StochasticLib3 &sto, PairSampler draw, int first, int end, int r) {
  // Suffix sums, in the urn-simulation arrays that this path leaves unused;
  // subtracting from the side's total instead would cancel when one group
  // outweighs the rest.
  int *after = work.remaining;
  double *afterWeight = work.cumulative;
  int M = 0;
  double W = 0.;
  for (int g = end - 1; g > first; g--) {
    M += work.items[g];
    W += work.items[g] * work.weight[g];
    after[g - 1] = M;
    afterWeight[g - 1] = W;
  }
  for (int g = first; g < end - 1; g++) {
    int x = (sto.*draw)(r, work.items[g], work.items[g] + after[g],
                        work.weight[g] * after[g] / afterWeight[g]);
    work.result[g] = x;
    r -= x;
  }
  work.result[end - 1] = r;
}

// The split into a heavy and a light side at the geometric mean of the
// extreme weights, each side's share from their mean weights.
void splitGroups(StochasticLib3 &sto, PairSampler draw, int n, int Ntot) {
  const int count = work.count;
  const double *w = work.weight;
  double gm = std::sqrt(w[0] * w[count - 1]);
  // The product overflows or underflows for extreme weights; the factors
  // do not.
  if (!(gm > 0. && R_finite(gm))) gm = std::sqrt(w[0]) * std::sqrt(w[count - 1]);
  int low = 0, high = count - 1;
  while (high > low + 1) {
    int mid = (low + high) / 2;
    if (w[mid] > gm) low = mid;
    else high = mid;
  }
  const int split = high;
  int Mheavy = 0;
  double Wheavy = 0., Wlight = 0.;
  for (int g = 0; g < split; g++) {
    Mheavy += work.items[g];
    Wheavy += work.items[g] * w[g];
  }
  for (int g = split; g < count; g++) Wlight += work.items[g] * w[g];
  const int Mlight = Ntot - Mheavy;
  int x = (sto.*draw)(n, Mheavy, Ntot, (Wheavy / Mheavy) / (Wlight / Mlight));
  splitSide(sto, draw, 0, split, x);
  splitSide(sto, draw, split, count, n - x);
}

// The pass order: groups by descending variance (selection sort, the first
// of equal variances wins).
void orderByVariance() {
  int *order = work.passOrder;
  for (int g = 0; g < work.count; g++) order[g] = g;
  for (int i = 0; i < work.count - 1; i++) {
    int best = i;
    double v = work.variance[order[i]];
    for (int j = i + 1; j < work.count; j++) {
      if (work.variance[order[j]] > v) {
        v = work.variance[order[j]];
        best = j;
      }
    }
    std::swap(order[i], order[best]);
  }
}

int passCount(int count, double accuracy) {
  return (count < 6 ? 4 : 5) + (accuracy < 1E-6 ? 2 : 0);
}

// Fisher's engine over the groups, built anew for each vector in static
// storage: its MAXCOLORS arrays (0.5 MB) do not belong on the C stack, and
// transient memory would pile up over the vectors of one call.
CMultiFishersNCHypergeometric *fishersGroupEngine(int n) {
  alignas(CMultiFishersNCHypergeometric) static unsigned char
      storage[sizeof(CMultiFishersNCHypergeometric)];
  return new (storage) CMultiFishersNCHypergeometric(n, work.items, work.weight, work.count, 1E-9);
}

// Gibbs passes: the items of each pair of groups are redrawn from their
// exact conditional distribution, univariate Fisher's with the ratio of
// their weights, so every step keeps the target and the passes only help.
// The pairs follow the groups by descending variance, where the split is
// least reliable.
void fishersExchange(StochasticLib3 &sto, int n, double accuracy) {
  const int count = work.count;
  fishersGroupEngine(n)->variance(work.variance, nullptr);
  orderByVariance();
  const int passes = passCount(count, accuracy);
  for (int pass = 0; pass < passes; pass++) {
    for (int j = 0; j < count; j++) {
      int g1 = work.passOrder[j], g2 = work.passOrder[j + 1 < count ? j + 1 : 0];
      int t = work.result[g1] + work.result[g2];
      int x = sto.FishersNCHyp(t, work.items[g1], work.items[g1] + work.items[g2],
                               work.weight[g1] / work.weight[g2]);
      work.result[g1] = x;
      work.result[g2] = t - x;
    }
  }
}

// Metropolis-Hastings passes: a pair of groups proposes new shares from
// univariate Wallenius' with the ratio of their weights, which is near but
// not their conditional distribution; weighing the proposal by the ratio of
// multivariate probabilities makes each step keep the target.
void walleniusExchange(StochasticLib3 &sto, int n, double accuracy) {
  const int count = work.count;
  CMultiWalleniusNCHypergeometric joint(n, work.items, work.weight, count, 1E-8);
  // The engine's approximate variance is the formula the pass order needs.
  joint.variance(work.variance, nullptr);
  orderByVariance();
  const int passes = passCount(count, accuracy);
  bool known = false;  // whether P holds the probability of the current state
  double P = 0.;
  for (int pass = 0; pass < passes; pass++) {
    for (int j = 0; j < count; j++) {
      int g1 = work.passOrder[j], g2 = work.passOrder[j + 1 < count ? j + 1 : 0];
      int x1 = work.result[g1], x2 = work.result[g2];
      int t = x1 + x2, m1 = work.items[g1], m12 = m1 + work.items[g2];
      double odds = work.weight[g1] / work.weight[g2];
      int x = sto.WalleniusNCHyp(t, m1, m12, odds);
      if (x == x1) continue;
      if (!known) {
        P = joint.probability(work.result);
        known = true;
      }
      CWalleniusNCHypergeometric pair(t, m1, m12, odds, accuracy);
      double pOld = pair.probability(x1), pNew = pair.probability(x);
      work.result[g1] = x;
      work.result[g2] = t - x;
      double Pnew = joint.probability(work.result);
      if (pOld * Pnew >= pNew * P || pOld * Pnew > unif_rand() * pNew * P) {
        P = Pnew;
      } else {
        work.result[g1] = x1;
        work.result[g2] = x2;
      }
    }
  }
}

}  // namespace

// Exact draws among three or more groups. Independent counts x_g of
// Bin(m_g, p_g), p_g = w_g t / (1 + w_g t), conditioned on adding up to n
// are Fisher's distribution for any t > 0: their probability is
// prod choose(m_g, x_g) w_g^x_g times t^n over a constant. The group of
// the largest variance takes what the others leave, k, accepted with
// b(k) / b(mode) of its own binomial; so a proposal is accepted with
// about the square root of its share of the variance of the sum, and t
// is chosen to put the sum's mean at n. False, with nothing drawn, where
// that share would leave more than 64 proposals per draw.
bool fishersConditional(int n) {
  const int count = work.count;
  const int *m = work.items;
  // The arrays of the other paths, which this one leaves unused.
  double *lnw = work.cumulative, *p = work.variance;
  double lo = R_PosInf, hi = R_NegInf;
  for (int g = 0; g < count; g++) {
    lnw[g] = std::log(work.weight[g]);
    lo = std::min(lo, -lnw[g]), hi = std::max(hi, -lnw[g]);
  }
  // u = ln t: the mean of the sum rises in u from 0 to the items; it is n
  // within [lo - 40, hi + 40], where every p_g is within e^-40 of 0 or 1
  // at the ends. Newton's steps inside a bisection bracket.
  double ulo = lo - 40. - std::log((double)INT_MAX), uhi = hi + 40. + std::log((double)INT_MAX);
  double u = 0.5 * (lo + hi);
  for (int it = 0; it < 100; it++) {
    double mean = 0., slope = 0.;
    for (int g = 0; g < count; g++) {
      double p = 1. / (1. + std::exp(-(u + lnw[g])));
      mean += m[g] * p;
      slope += m[g] * p * (1. - p);
    }
    if (mean < n) ulo = u; else uhi = u;
    double next = slope > 0. ? u + (n - mean) / slope : 0.5 * (ulo + uhi);
    if (!(next > ulo && next < uhi)) next = 0.5 * (ulo + uhi);
    bool done = std::fabs(next - u) < 1E-3 || uhi - ulo < 1E-6;
    u = next;
    if (done) break;
  }
  int a = 0;
  double varMax = -1., varSum = 0.;
  for (int g = 0; g < count; g++) {
    p[g] = 1. / (1. + std::exp(-(u + lnw[g])));
    double v = m[g] * p[g] * (1. - p[g]);
    varSum += v;
    if (v > varMax) varMax = v, a = g;
  }
  if (!(varMax > 0.) || varMax * 4096. < varSum) return false;
  // ln p and ln q of the group that takes the rest, from u itself, so that
  // neither loses digits where it is tiny.
  double z = u + lnw[a];
  double lnp = -std::log1p(std::exp(-z)), lnq = -std::log1p(std::exp(z));
  double pa = std::exp(lnp), qa = std::exp(lnq);
  int mode = (int)std::min(std::floor((m[a] + 1.) * pa), (double)m[a]);
  double top = LnBinomialTerm(mode, m[a])(pa, qa, lnp, lnq);
  RejectionRounds rounds;
  for (;; rounds.next("No draw accepted in function MultiFishersNCHyp")) {
    long long sum = 0;
    for (int g = 0; g < count && sum <= n; g++)
      if (g != a) sum += work.result[g] = binomialVariate(m[g], p[g]);
    long long k = n - sum;
    if (k < 0 || k > m[a]) continue;
    double ratio = LnBinomialTerm((double)k, m[a])(pa, qa, lnp, lnq) - top;
    if (std::log(unif_rand()) <= ratio) {
      work.result[a] = (int)k;
      return true;
    }
  }
}

void StochasticLib3::MultiWalleniusNCHyp(int *destination, const int *source,
                                         const double *weights, int n, int colors) {
  int Ntot, taken;
  bool inverted;
  if (!prepare(destination, source, weights, n, colors, walleniusMessages, false, &Ntot, &taken,
               &inverted))
    return;
  const int count = work.count;
  if (count == 1) {
    work.result[0] = n;
  } else if (count == 2) {
    work.result[0] = WalleniusNCHyp(n, work.items[0], Ntot, work.weight[0] / work.weight[1]);
    work.result[1] = n - work.result[0];
  } else if (n < 5000. * count) {
    simulateUrn(*this, n);
  } else {
    splitGroups(*this, &StochasticLib3::WalleniusNCHyp, n, Ntot);
    walleniusExchange(*this, n, accuracy);
  }
  handToColors(*this, destination, source);
}

void StochasticLib3::MultiFishersNCHyp(int *destination, const int *source,
                                       const double *weights, int n, int colors) {
  int Ntot, taken;
  bool inverted;
  if (!prepare(destination, source, weights, n, colors, fishersMessages, true, &Ntot, &taken,
               &inverted))
    return;
  const int count = work.count;
  if (count == 1) {
    work.result[0] = taken;
  } else if (count == 2) {
    work.result[0] = FishersNCHyp(taken, work.items[0], Ntot, work.weight[0] / work.weight[1]);
    work.result[1] = taken - work.result[0];
  } else if (!fishersConditional(taken)) {
    splitGroups(*this, &StochasticLib3::FishersNCHyp, taken, Ntot);
    fishersExchange(*this, taken, accuracy);
  }
  if (inverted)
    for (int g = 0; g < count; g++) work.result[g] = work.items[g] - work.result[g];
  handToColors(*this, destination, source);
}

void StochasticLib3::MultiComplWalleniusNCHyp(int *destination, const int *source,
                                              const double *weights, int n, int colors) {
  if (colors <= 0) {
    if (colors < 0 || n > 0) FatalError("Parameter out of range in function MultiWalleniusNCHyp");
    return;
  }
  if (colors > MAXCOLORS) FatalError("Parameter out of range in function MultiWalleniusNCHyp");
  long long Ntot = 0;
  for (int i = 0; i < colors; i++) {
    if (weights[i] == 0.) FatalError("Zero weight in function MultiComplWalleniusNCHyp");
    complementWeights[i] = 1. / weights[i];
    Ntot += source[i];
  }
  // Beyond the int range the count left cannot be formed; the sampler's
  // own range check reports it.
  long long left = Ntot - n;
  if (left > INT_MAX || left < INT_MIN) left = -1;
  MultiWalleniusNCHyp(complementLeft, source, complementWeights, (int)left, colors);
  for (int i = 0; i < colors; i++) destination[i] = source[i] - complementLeft[i];
}
