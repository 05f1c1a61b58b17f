// Fisher's noncentral hypergeometric variates for urns that may change with
// every variate. The ratio of neighbouring terms, f(x + 1)/f(x) =
// (m - x)(n - x) odds / ((x + 1)(L + x + 1)), falls as x grows, so the terms
// fall at least geometrically away from the mode: beyond mode + 1 by the
// ratio at mode + 1, below mode - 1 by the one at mode - 1. A narrow peak is
// drawn by rejection from that envelope, which needs neither logarithms of
// factorials nor a normalising sum and accepts nearly every draw; a wide
// one, whose envelope would be flat, by the dispatcher's methods.
#include "fishers.h"
#include "random.h"

#include <cfloat>
#include <cmath>

namespace {

// f(x + 1)/f(x) in the urn reduced to n <= m <= N/2, L = N - m - n >= 0.
double termRatio(int x, int n, int m, double L, double odds) {
  double dx = x;
  return ((double)m - dx) * odds * ((double)n - dx) / ((dx + 1.) * (L + dx + 1.));
}

// The distance j >= 1 from the mode with P(j) proportional to rho^(j - 1),
// 0 <= rho < 1; large enough to leave every support as a double.
double geometricDistance(double rho) { return 1. + std::floor(std::log(unif_rand()) / std::log(rho)); }

}  // namespace

int fishersVariate(StochasticLib3 &sto, int n, int m, int N, double odds) {
  if (odds == 1. || !(odds > 0.) || !R_finite(odds) || n <= 0 || m <= 0 || n >= N || m >= N)
    return sto.FishersNCHyp(n, m, N, odds);
  int n0 = n, m0 = m;
  double odds0 = odds;
  UrnReduction r = reduceUrn(n, m, N);
  if (n == 0) return r.offset;
  if (r.factor == -1) odds = 1. / odds;
  if (odds > DBL_MAX) return sto.FishersNCHyp(n0, m0, N, odds0);
  double L = (double)N - m - n;

  CFishersNCHypergeometric f(n, m, N, odds, 1E-8);
  int mode = f.mode();
  // Envelope relative to f(mode) = 1: up from mode + 1 by rhoUp, down from
  // mode - 1 by rhoDown; each tail's weight is its first term over 1 - rho.
  double up1 = mode < n ? termRatio(mode, n, m, L, odds) : 0.;
  double rhoUp = mode + 1 < n ? termRatio(mode + 1, n, m, L, odds) : 0.;
  double down1 = mode > 0 ? 1. / termRatio(mode - 1, n, m, L, odds) : 0.;
  double rhoDown = mode > 1 ? 1. / termRatio(mode - 2, n, m, L, odds) : 0.;
  double wUp = up1 / (1. - rhoUp), wDown = down1 / (1. - rhoDown);
  // Total weight against the peak's sqrt(2 pi) sd: a weight of 12 still
  // accepts some 2 draws in 3 (about sd 3); beyond it the tails grow as sd^2.
  if (!(rhoUp < 1. && rhoDown < 1. && 1. + wUp + wDown <= 12.)) return sto.FishersNCHyp(n0, m0, N, odds0);

  RejectionRounds rounds;
  for (;; rounds.next("No variate accepted in function fishersVariate")) {
    double u = unif_rand() * (1. + wUp + wDown);
    if (u < 1.) return mode * r.factor + r.offset;
    bool upward = u < 1. + wUp;
    double rho = upward ? rhoUp : rhoDown;
    double j = geometricDistance(rho);
    if (upward ? j > n - mode : j > mode) continue;
    // f(mode +- j) / envelope = the product of the ratios beyond the first
    // over rho each, at most 1.
    int k = mode, step = upward ? 1 : -1, d = (int)j;
    double accept = 1.;
    for (int i = 1; i < d; i++) {
      double t = upward ? termRatio(k + i, n, m, L, odds) : 1. / termRatio(k - i - 1, n, m, L, odds);
      accept *= t / rho;
    }
    if (d == 1 || unif_rand() < accept) return (mode + step * d) * r.factor + r.offset;
  }
}
