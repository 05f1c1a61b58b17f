// Wallenius' noncentral hypergeometric variates. Few items are drawn by
// simulating the urn item by item, small urns by inversion of a probability
// table, the rest by ratio-of-uniforms rejection whose acceptance test
// estimates the probability instead of computing it where it can; a peak too
// narrow for the hat is drawn by inversion outward from the mean.
#include "random.h"
#include "wallenius.h"

#include <cmath>

int StochasticLib3::WalleniusNCHyp(int n, int m, int N, double odds) {
  // An infinite odds is out of range: the urn cannot weigh it against 1.
  if (!(n < N && m < N && n > 0 && m > 0 && odds > 0. && R_finite(odds))) {
    if (n == 0) return 0;
    if (m == 0) return 0;
    if (m == N) return n;
    if (n == N) return m;
    if (odds == 0.) {
      // In double: a negative m would overflow N - m.
      if (n > (double)N - m) FatalError("Not enough items with nonzero weight in function WalleniusNCHyp");
      return 0;
    }
    FatalError("Parameter out of range in function WalleniusNCHyp");
  }
  if (odds == 1.) return Hypergeometric(n, m, N);
  // One uniform per item is cheapest while few items are taken.
  if (n < 30) return WalleniusNCHypUrn(n, m, N, odds);
  if ((double)n * N < 10000.) return WalleniusNCHypTable(n, m, N, odds);
  return WalleniusNCHypRatioOfUnifoms(n, m, N, odds);
}

int StochasticLib3::WalleniusNCHypUrn(int n, int m, int N, double odds) {
  int x = 0;
  int m1 = m, m2 = N - m;
  double w1 = m1 * odds, w2 = m2;
  do {
    double u = unif_rand();
    // Odds beyond about DBL_MAX / m overflow the weights to infinity, and
    // inf > u * inf would take color 2 every time; the same comparison
    // divided by odds stays finite there.
    bool first = R_finite(w1 + w2) ? w1 > u * (w1 + w2) : m1 > u * (m1 + m2 / odds);
    if (first) {
      x++;
      if (--m1 == 0) return x;  // the rest are of color 2
      w1 = m1 * odds;
    } else {
      if (--m2 == 0) return x + n - 1;  // the rest are of color 1
      w2 = m2;
    }
  } while (--n);
  return x;
}

int StochasticLib3::WalleniusNCHypInversion(int n, int m, int N, double odds) {
  // One object per direction, so that each walks its own neighbouring x and
  // keeps its incremental caches warm.
  CWalleniusNCHypergeometric down(n, m, N, odds, accuracy), up(n, m, N, odds, accuracy);
  double accura = accuracy * 0.01;
  if (accura > 1E-7) accura = 1E-7;
  int xmin = n - (N - m);  // n + m - N without overflow
  if (xmin < 0) xmin = 0;
  int xmax = n < m ? n : m;
  int xstart = (int)down.mean();

  // A search that ends with u still positive has left the mass of the
  // neglected tails; it starts over from u drawn over the mass it found,
  // which draws from the same distribution as a fresh u and cannot miss
  // twice but for rounding.
  double u = unif_rand(), found = 0.;
  RejectionRounds rounds;
  for (;;rounds.next("No variate found in function WalleniusNCHypInversion")) {
    int x1 = xstart, x2 = xstart + 1;
    bool goDown = true, goUp = true;
    double swept = 0.;
    while (goDown || goUp) {
      if (goDown) {
        if (x1 < xmin) {
          goDown = false;
        } else {
          double f = down.probability(x1);
          swept += f;
          u -= f;
          if (u <= 0.) return x1;
          x1--;
          if (f < accura) goDown = false;
        }
      }
      if (goUp) {
        if (x2 > xmax) {
          goUp = false;
        } else {
          double f = up.probability(x2);
          swept += f;
          u -= f;
          if (u <= 0.) return x2;
          x2++;
          if (f < accura) goUp = false;
        }
      }
    }
    if (found == 0.) found = swept;
    if (!(found > 0.)) FatalError("No probability found in function WalleniusNCHypInversion");
    u = found * unif_rand();
  }
}

int StochasticLib3::WalleniusNCHypRatioOfUnifoms(int n, int m, int N, double odds) {
  // Set-up remembered across calls, keyed by (n, m, N, odds).
  static int wnc_n_last = -1, wnc_m_last = -1, wnc_N_last = -1;
  static double wnc_o_last = -1.;
  static int wnc_chopdown, wnc_lowest, wnc_highest;
  static double wnc_fmax, wnc_a, wnc_h;

  CWalleniusNCHypergeometric wnc(n, m, N, odds, accuracy);

  if (n != wnc_n_last || m != wnc_m_last || N != wnc_N_last || odds != wnc_o_last) {
    double mean = wnc.mean();
    double var = wnc.variance();
    // Too narrow a peak for the hat: the inversion is faster and exact.
    int chopdown = var < 4.;
    double fmax = 0., a = 0., h = 0.;
    int lowest = 0, highest = 0;
    if (!chopdown) {
      int xmin = n - (N - m);
      if (xmin < 0) xmin = 0;
      int xmax = n < m ? n : m;
      int top = wnc.modeAndPeak(&fmax);
      // Hat width from the height of the peak (a normal peak of that height
      // has sd 1/(sqrt(2 pi) fmax)), widened for a skew mode.
      double sd = 0.3989422804014327 / fmax;
      double s = 0.8579 * std::sqrt(0.5 + sd * sd) + 0.4 + 0.4 * std::fabs(mean - top);
      // Extreme odds near an end of the support make the peak skew: widen.
      double r = mean - s - xmin;
      if (xmax - mean - s < r) r = xmax - mean - s;
      double k = 0.;
      if ((odds > 5. || odds < 0.2) && r >= -0.5 && r <= 8.) {
        if (r < 1.) r = 1.;
        k = 0.029 * std::pow((double)N, 0.23) / (r * r);
      }
      h = 2. * (s + k);
      a = mean + 0.5;
      double lo = mean - 4. * h, hi = mean + 4. * h;
      lowest = lo < xmin ? xmin : (int)lo;
      highest = hi > xmax ? xmax : (int)hi;
    }
    wnc_chopdown = chopdown;
    wnc_fmax = fmax;
    wnc_a = a;
    wnc_h = h;
    wnc_lowest = lowest;
    wnc_highest = highest;
    wnc_n_last = n;
    wnc_m_last = m;
    wnc_N_last = N;
    wnc_o_last = odds;
  }

  if (wnc_chopdown) return WalleniusNCHypInversion(n, m, N, odds);

  const double a = wnc_a, h = wnc_h, fmax = wnc_fmax;
  const int lowest = wnc_lowest, highest = wnc_highest;
  const double mean = a - 0.5;
  const double hh = 0.25 * h * h;  // (h/2)^2, where the hat leaves its flat top

  RejectionRounds rounds;
  for (;;rounds.next("No variate accepted in function WalleniusNCHypRatioOfUnifoms")) {
    double u;
    int k;
    if (!ratioOfUniformsPoint(a, h, &u, &k)) continue;
    if (k < lowest || k > highest) continue;
    double d = k - mean;
    double hat = hh >= d * d ? 1. : hh / (d * d);
    if (wnc.BernouilliH(k, hat * fmax * 1.01, u * u * fmax * 1.01, this)) return k;
  }
}

int StochasticLib3::WalleniusNCHypTable(int n, int m, int N, double odds) {
  // Table remembered across calls, keyed by (n, m, N, odds); made with a
  // fixed accuracy, so the key needs no accuracy.
  static int wnc_n_last = -1, wnc_m_last = -1, wnc_N_last = -1;
  static double wnc_o_last = -1.;
  static double wnc_table[512];
  static int wnc_xfirst, wnc_len;

  if (n != wnc_n_last || m != wnc_m_last || N != wnc_N_last || odds != wnc_o_last) {
    // The fill overwrites the table: forget the old key first, so that a
    // fill that fails halfway is not taken for the old table.
    wnc_n_last = -1;
    CWalleniusNCHypergeometric wnc(n, m, N, odds, 1E-8);
    int x1 = 0, x2 = 0;
    int complete = wnc.MakeTable(wnc_table, 512, &x1, &x2, 0.);
    wnc_xfirst = x1;
    wnc_len = complete ? x2 - x1 + 1 : 0;
    wnc_n_last = n;
    wnc_m_last = m;
    wnc_N_last = N;
    wnc_o_last = odds;
  }
  if (wnc_len == 0) return WalleniusNCHypRatioOfUnifoms(n, m, N, odds);

  // u beyond the table's total (its neglected tails) draws again, over the
  // total, as in the inversion.
  double u = unif_rand(), total = 0.;
  for (int i = 0; i < wnc_len; i++) total += wnc_table[i];
  RejectionRounds rounds;
  for (;;rounds.next("No variate found in function WalleniusNCHypTable")) {
    for (int i = 0; i < wnc_len; i++) {
      u -= wnc_table[i];
      if (u < 0.) return wnc_xfirst + i;
    }
    if (!(total > 0.)) FatalError("No probability found in function WalleniusNCHypTable");
    u = total * unif_rand();
  }
}
