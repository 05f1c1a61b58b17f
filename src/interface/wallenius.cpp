// R entry points of Wallenius' univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation. The engine's tables hold
// probabilities, so unlike Fisher's they need no normalising sum.
#include "interface.h"
#include "univariate.h"
#include "wallenius.h"

extern "C" SEXP dWNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  // The engine says whether one recursion for the whole table is cheaper
  // than separate probabilities, whatever the number of x.
  auto tableServes = [](CWalleniusNCHypergeometric &wnc, int k, double) {
    int useTable = 0;
    if (k > 1) wnc.MakeTable(nullptr, 0, &useTable, nullptr, 0.);
    return useTable != 0;
  };
  return densityEntry<CWalleniusNCHypergeometric>(rx, rm1, rm2, rn, rodds, rprecision,
                                                  TableValues::Probabilities, tableServes);
}

extern "C" SEXP pWNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  return cumulativeEntry<CWalleniusNCHypergeometric>(rx, rm1, rm2, rn, rodds, rprecision, rlower,
                                                     TableValues::Probabilities);
}

extern "C" SEXP qWNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  return quantileEntry<CWalleniusNCHypergeometric>(rp, rm1, rm2, rn, rodds, rprecision, rlower,
                                                   TableValues::Probabilities);
}

extern "C" SEXP momentsWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                                   SEXP rmoment) {
  // Its own cache, apart from the Fisher's one: keyed by the urn, odds and
  // precision of the last exact computation.
  static MomentsCache cache = {0, 0, 0, 0., 0., 0., 0.};
  return momentsEntry<CWalleniusNCHypergeometric>(rm1, rm2, rn, rodds, rprecision, rmoment, cache);
}

extern "C" SEXP modeWNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  checkScalarLengths({rm1, rm2, rn, rodds, rprecision});
  return modeResult<CWalleniusNCHypergeometric>(readUrnCall(rm1, rm2, rn, rodds, rprecision));
}
