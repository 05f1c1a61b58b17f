// Random variates of the univariate Fisher's and Wallenius' distributions.
// A call wanting more variates than half a probability table's length draws
// them all by inverting one table that covers the distribution; smaller calls use the sampler per variate.
#include "interface.h"
#include "fishers.h"
#include "random.h"
#include "wallenius.h"

namespace {

typedef int (StochasticLib3::*Sampler)(int, int, int, double);

template <class Distribution>
SEXP randomVariates(Sampler sampler, SEXP rnran, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds,
                    SEXP rprecision) {
  checkScalarLengths({rnran, rm1, rm2, rn, rodds, rprecision});
  int nran = INTEGER(rnran)[0];
  int m1 = INTEGER(rm1)[0], m2 = INTEGER(rm2)[0], n = INTEGER(rn)[0];
  double odds = REAL(rodds)[0];
  double precision = REAL(rprecision)[0];

  checkOddsAndSigns(m1, m2, n, odds);
  if (nran <= 0) Rf_error("Parameter nran must be positive");
  checkUrnCounts(m1, m2, n, odds);
  precision = validPrecision(precision);
  int N = m1 + m2;

  SEXP result = PROTECT(Rf_allocVector(INTSXP, nran));
  int *out = INTEGER(result);
  StochasticLib3 sto(0);
  sto.SetAccuracy(precision);

  // Up to 4 variates never pay for a table. The table is made before R's
  // random state is read: nothing in it draws, and a failure there then
  // leaves no draws behind. It covers the distribution to the precision, so
  // every value that matters can be drawn.
  ProbabilityTable t = {nullptr, 0, 0, 0.};
  if (nran > 4) {
    Distribution dist(n, m1, N, odds, precision);
    double cutoff = tableCutoff(precision);
    int length = (int)dist.MakeTable(nullptr, 0, nullptr, nullptr, cutoff);
    if (nran > length / 2) {
      t = dist.coveringTable(cutoff);
      for (int i = 1; i <= t.xlast - t.xfirst; i++) t.values[i] += t.values[i - 1];
      // Probabilities that vanish or overflow cannot be inverted; the
      // sampler reports or mends its own.
      double total = t.values[t.xlast - t.xfirst];
      if (!(total > 0.) || !R_finite(total)) t.values = nullptr;
    }
  }

  GetRNGstate();
  if (t.values) {
    const double *table = t.values;
    const int len = t.xlast - t.xfirst + 1;
    const double total = table[len - 1];
    for (int i = 0; i < nran; i++) {
      double u = total * unif_rand();
      int lo = 0, hi = len;
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (table[mid] > u) hi = mid;
        else lo = mid + 1;
      }
      // u rounded up to the total lands past the end.
      out[i] = lo < len ? t.xfirst + lo : t.xlast;
    }
  } else {
    for (int i = 0; i < nran; i++) out[i] = (sto.*sampler)(n, m1, N, odds);
  }
  PutRNGstate();
  UNPROTECT(1);
  return result;
}

}  // namespace

extern "C" SEXP rFNCHypergeo(SEXP rnran, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds,
                             SEXP rprecision) {
  return randomVariates<CFishersNCHypergeometric>(&StochasticLib3::FishersNCHyp, rnran, rm1,
                                                  rm2, rn, rodds, rprecision);
}

extern "C" SEXP rWNCHypergeo(SEXP rnran, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds,
                             SEXP rprecision) {
  return randomVariates<CWalleniusNCHypergeometric>(&StochasticLib3::WalleniusNCHyp, rnran,
                                                    rm1, rm2, rn, rodds, rprecision);
}
