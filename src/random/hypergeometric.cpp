// Central hypergeometric variates. Symmetry reductions bring every case to
// 1 <= n <= m <= N/2; small urns are drawn by chop-down inversion from the
// mode, the rest by ratio-of-uniforms rejection with a Stirling-free hat
// (Kachitvichyanukul & Schmeiser 1985; Stadlober 1989).
#include "random.h"

#include <cmath>
#include <utility>

StochasticLib1::StochasticLib1(int seed) { (void)seed; }

double StochasticLib1::fc_lnpk(int k, int L, int m, int n) {
  return LnFac(k) + LnFac(m - k) + LnFac(n - k) + LnFac(L + k);
}

int StochasticLib1::Hypergeometric(int n, int m, int N) {
  if (n > N || m > N || n < 0 || m < 0)
    FatalError("Parameter out of range in hypergeometric function");

  UrnReduction r = reduceUrn(n, m, N);
  if (n == 0) return r.offset;

  int x = (n > 70 || N > 680) ? HypRatioOfUnifoms(n, m, N) : HypInversionMod(n, m, N);
  return x * r.factor + r.offset;
}

UrnReduction reduceUrn(int &n, int &m, int N) {
  UrnReduction r = {1, 0};
  int N2 = N / 2;
  if (m > N2) {
    m = N - m;
    r.factor = -1;
    r.offset = n;
  }
  if (n > N2) {
    n = N - n;
    r.offset += r.factor * m;
    r.factor = -r.factor;
  }
  if (n > m) std::swap(n, m);
  return r;
}

int StochasticLib1::HypInversionMod(int n, int m, int N) {
  // Set-up remembered across calls, keyed by (n, m, N).
  static int hyp_n_last = -1, hyp_m_last = -1, hyp_N_last = -1;
  static int hyp_mode, hyp_mp, hyp_bound;
  static double hyp_fm;

  double L = N - m - n;
  double Mp = m + 1, np = n + 1;

  if (n != hyp_n_last || m != hyp_m_last || N != hyp_N_last) {
    double p = Mp / (N + 2.);
    double modef = np * p;
    int mode = (int)modef;
    int mp;
    // Two equal modes: start from the lower one.
    if (mode == modef && p == 0.5) {
      mp = mode--;
    } else {
      mp = mode + 1;
    }
    int Li = N - m - n;
    double fm = std::exp(LnFac(N - m) - LnFac(Li + mode) - LnFac(n - mode) + LnFac(m) -
                         LnFac(m - mode) - LnFac(mode) - LnFac(N) + LnFac(N - n) + LnFac(n));
    // About 11 standard deviations above the mode; beyond it the mass is
    // below rounding, and a draw that gets there is repeated.
    double b = modef + 11. * std::sqrt(modef * (1. - p) * (1. - n / (double)N) + 1.);
    int bound = b > n ? n : (int)b;
    // The key last: a set-up that fails halfway is redone by the next call.
    hyp_mode = mode;
    hyp_mp = mp;
    hyp_fm = fm;
    hyp_bound = bound;
    hyp_n_last = n;
    hyp_m_last = m;
    hyp_N_last = N;
  }
  const int mode = hyp_mode, mp = hyp_mp, bound = hyp_bound;
  const double fm = hyp_fm;

  RejectionRounds rounds;
  for (;;rounds.next("No variate found in function HypInversionMod")) {
    double U = unif_rand() - fm;
    if (U <= 0.) return mode;
    // Instead of dividing the running probabilities by the ratio of
    // neighbouring terms, U and the other running value are multiplied by it.
    double c = fm, d = fm;
    int k1 = mp - 1, k2 = mode + 1;
    for (int I = 1; I <= mode; I++, k1--, k2++) {
      double divisor = (np - k1) * (Mp - k1);
      U *= divisor;
      d *= divisor;
      c *= k1 * (L + k1);
      U -= c;
      if (U <= 0.) return mp - I - 1;
      divisor = k2 * (L + k2);
      U *= divisor;
      c *= divisor;
      d *= (np - k2) * (Mp - k2);
      U -= d;
      if (U <= 0.) return mode + I;
    }
    for (k2 = mp + mode; k2 <= bound; k2++) {
      U *= k2 * (L + k2);
      d *= (np - k2) * (Mp - k2);
      U -= d;
      if (U <= 0.) return k2;
    }
  }
}

int StochasticLib1::HypRatioOfUnifoms(int n, int m, int N) {
  // Set-up remembered across calls, keyed by (n, m, N).
  static int hyp_n_last = -1, hyp_m_last = -1, hyp_N_last = -1;
  static double hyp_a, hyp_h, hyp_g;
  static int hyp_bound;

  int L = N - m - n;

  if (n != hyp_n_last || m != hyp_m_last || N != hyp_N_last) {
    double rNN = 1. / ((double)N * (N + 2.));
    int mode = (int)((double)(m + 1) * (n + 1) * rNN * N);
    double var = (double)(N - n) * ((double)(N - m) * ((double)n * m)) / (((double)N - 1.) * N * N);
    // 8/e and 3 - 2 sqrt(3/e): the smallest hat of this shape that covers
    // the distribution.
    double h = std::sqrt(2.9430355293715387 * (var + 0.5)) + 0.8989161620588988;
    double a = (double)n * m * rNN * (N + 2.) + 0.5;
    double g = fc_lnpk(mode, L, m, n);
    double b = a + 4. * h;
    int bound = b > n ? n : (int)b;
    hyp_a = a;
    hyp_h = h;
    hyp_g = g;
    hyp_bound = bound;
    hyp_n_last = n;
    hyp_m_last = m;
    hyp_N_last = N;
  }
  const double a = hyp_a, h = hyp_h, g = hyp_g;
  const int bound = hyp_bound;

  RejectionRounds rounds;
  for (;;rounds.next("No variate accepted in function HypRatioOfUnifoms")) {
    double u;
    int k;
    if (!ratioOfUniformsPoint(a, h, &u, &k)) continue;
    if (k > bound) continue;
    double lf = g - fc_lnpk(k, L, m, n);  // ln(f(k) / f(mode))
    // Squeezes by ln u bounded on both sides, then the exact test.
    if (lf >= u * (4. - u) - 3.) return k;
    if (u * (u - lf) > 1.) continue;
    if (2. * std::log(u) <= lf) return k;
  }
}
