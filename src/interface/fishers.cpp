// R entry points of Fisher's univariate noncentral hypergeometric
// distribution: point and cumulative probabilities, quantiles, moments and
// the mode. Each checks its arguments, builds one engine object and answers
// from a probability table or by direct evaluation. The table holds values
// relative to its peak, which its sum normalises.
#include "fishers.h"
#include "interface.h"
#include "univariate.h"

extern "C" SEXP dFNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision) {
  // For few x one normalising sum and one term each beat a whole table.
  auto tableServes = [](CFishersNCHypergeometric &fnc, int k, double cutoff) {
    return k > 1 && k > (int)fnc.MakeTable(nullptr, 0, nullptr, nullptr, cutoff) / 32;
  };
  return densityEntry<CFishersNCHypergeometric>(rx, rm1, rm2, rn, rodds, rprecision,
                                                TableValues::Relative, tableServes);
}

extern "C" SEXP pFNCHypergeo(SEXP rx, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  return cumulativeEntry<CFishersNCHypergeometric>(rx, rm1, rm2, rn, rodds, rprecision, rlower,
                                                   TableValues::Relative);
}

extern "C" SEXP qFNCHypergeo(SEXP rp, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                             SEXP rlower) {
  return quantileEntry<CFishersNCHypergeometric>(rp, rm1, rm2, rn, rodds, rprecision, rlower,
                                                 TableValues::Relative);
}

extern "C" SEXP momentsFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprecision,
                                   SEXP rmoment) {
  // Keyed by the urn, odds and precision of the last exact computation; R
  // asks for the mean and then the variance of the same distribution.
  static MomentsCache cache = {0, 0, 0, 0., 0., 0., 0.};
  return momentsEntry<CFishersNCHypergeometric>(rm1, rm2, rn, rodds, rprecision, rmoment, cache);
}

extern "C" SEXP modeFNCHypergeo(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds) {
  checkScalarLengths({rm1, rm2, rn, rodds});
  UrnArguments u = readUrn(rm1, rm2, rn, rodds);
  checkUrn(u);
  return modeResult<CFishersNCHypergeometric>({u, 1E-8, false});
}
