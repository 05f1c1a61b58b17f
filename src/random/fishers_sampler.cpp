// Fisher's noncentral hypergeometric variates. The distribution is symmetric
// in n and m and turns into itself with inverted odds when the colors or the
// taken and left items are exchanged, so every case reduces to
// n <= m <= N/2. Small urns are drawn by chop-down inversion from 0, the rest
// by ratio-of-uniforms rejection (Kinderman and Monahan 1977).
#include "random.h"
#include "fishers.h"

#include <cfloat>
#include <cmath>
#include <utility>

StochasticLib3::StochasticLib3(int seed) : StochasticLib1(seed), accuracy(1E-8) {}

void StochasticLib3::SetAccuracy(double accur) {
  if (accur < 0.) accur = 0.;
  if (accur > 0.01) accur = 0.01;
  accuracy = accur;
}

int StochasticLib3::FishersNCHyp(int n, int m, int N, double odds) {
  // A NaN or infinite odds would reach the methods as a NaN hat and never be
  // accepted; it is out of range like a negative one.
  if (n > N || m > N || n < 0 || m < 0 || odds <= 0. || !R_finite(odds)) {
    if (odds == 0.) {
      // In double: a negative m would overflow N - m.
      if (n > (double)N - m) FatalError("Not enough items with nonzero weight in function FishersNCHyp");
      return 0;
    }
    FatalError("Parameter out of range in function FishersNCHyp");
  }
  if (odds == 1.) return Hypergeometric(n, m, N);

  UrnReduction r = reduceUrn(n, m, N);
  if (n == 0) return r.offset;
  // One reflection exchanges the roles of the colors.
  if (r.factor == -1) odds = 1. / odds;
  // Odds below 1/DBL_MAX invert to infinity: every item taken is then of the
  // weighted color, but for a chance below 1e-280 (at most (2e9)^2 against
  // 1.8e308), and no hat could be centred on it.
  if (odds > DBL_MAX) return n * r.factor + r.offset;

  int x = (n <= 29 && N <= 1023 && odds > 1E-5 && odds < 1E5)
              ? FishersNCHypInversion(n, m, N, odds)
              : FishersNCHypRatioOfUnifoms(n, m, N, odds);
  return x * r.factor + r.offset;
}

int StochasticLib3::FishersNCHypInversion(int n, int m, int N, double odds) {
  // Set-up remembered across calls, keyed by (n, m, N, odds).
  static int fnc_n_last = -1, fnc_m_last = -1, fnc_N_last = -1;
  static double fnc_o_last = -1.;
  static double fnc_f0, fnc_sum;

  double L = (double)N - m - n;

  if (n != fnc_n_last || m != fnc_m_last || N != fnc_N_last || odds != fnc_o_last) {
    // Weight of x scaled by the product of the ratio denominators above x,
    // which keeps the whole run free of division. 1E-100 keeps the running
    // products inside the double range for n <= 29 and N <= 1023.
    double f = 1E-100, sum = 1E-100, scale = 1.;
    for (int i = 1; i <= n; i++) {
      f *= (double)(m - i + 1) * (n - i + 1) * odds;
      double k = i * (L + i);
      sum = sum * k + f;
      scale *= k;
    }
    fnc_f0 = scale * 1E-100;
    fnc_sum = sum;
    fnc_n_last = n;
    fnc_m_last = m;
    fnc_N_last = N;
    fnc_o_last = odds;
  }

  double u = unif_rand() * fnc_sum;
  double f = fnc_f0;
  int x = 0;
  for (;;) {
    u -= f;
    if (u <= 0.) return x;
    x++;
    f *= (double)(m - x + 1) * (n - x + 1) * odds;
    u *= x * (L + x);
    if (x == n) return n;
  }
}

int StochasticLib3::FishersNCHypRatioOfUnifoms(int n, int m, int N, double odds) {
  // Set-up remembered across calls, keyed by (n, m, N, odds).
  static int fnc_n_last = -1, fnc_m_last = -1, fnc_N_last = -1;
  static double fnc_o_last = -1.;
  static double fnc_logb, fnc_a, fnc_h, fnc_lfm;
  static int fnc_bound;

  int L = N - m - n;

  if (n != fnc_n_last || m != fnc_m_last || N != fnc_N_last || odds != fnc_o_last) {
    // The engine's approximate mean and variance, which hold next to odds 1
    // and for large odds alike, and its exact mode.
    CFishersNCHypergeometric fnc(n, m, N, odds, accuracy);
    // Each call of variance() would solve for the mean again, and the
    // engine has the logarithm of the odds: urns that change per variate
    // pay this set-up with every variate.
    double mean = fnc.mean();
    double var = varianceFromMean(mean, n, m, N);
    double logb = fnc.lnOdds;
    double a = mean + 0.5;
    double h = 1.717 * std::sqrt(var + 0.5) + 1.028 + 0.032 * std::fabs(logb);
    double b = mean + 4. * h;
    int bound = b > n ? n : (int)b;
    int mode = fnc.mode();
    double lfm = mode * logb - fc_lnpk(mode, L, m, n);
    fnc_logb = logb;
    fnc_a = a;
    fnc_h = h;
    fnc_lfm = lfm;
    fnc_bound = bound;
    fnc_n_last = n;
    fnc_m_last = m;
    fnc_N_last = N;
    fnc_o_last = odds;
  }
  const double logb = fnc_logb, a = fnc_a, h = fnc_h, lfm = fnc_lfm;
  const int bound = fnc_bound;

  RejectionRounds rounds;
  for (;;rounds.next("No variate accepted in function FishersNCHypRatioOfUnifoms")) {
    double u;
    int k;
    if (!ratioOfUniformsPoint(a, h, &u, &k)) continue;
    if (k > bound) continue;
    double lf = k * logb - fc_lnpk(k, L, m, n) - lfm;  // ln(f(k) / f(mode))
    if (lf >= u * (4. - u) - 3.) return k;
    if (u * (u - lf) > 1.) continue;
    if (2. * std::log(u) <= lf) return k;
  }
}
