// Internal routines that let the test suite call each sampling method of the
// generators directly, past the dispatchers' method choice. Registered, but
// not exported from the namespace.
#include "random.h"
#include "interface.h"

#include <cstring>

namespace {

// The central methods take no odds; these adapters give them the same shape.
struct Probe3 : StochasticLib3 {
  Probe3() : StochasticLib3(0) {}
  int hyp(int n, int m, int N, double) { return Hypergeometric(n, m, N); }
  int inv(int n, int m, int N, double) { return HypInversionMod(n, m, N); }
  int rou(int n, int m, int N, double) { return HypRatioOfUnifoms(n, m, N); }
  double storedAccuracy() const { return accuracy; }
};

struct Entry {
  const char *name;
  int (Probe3::*method)(int, int, int, double);
  bool checks;  // a dispatcher, which checks its parameters itself
};

const Entry methods[] = {
    {"Hypergeometric", &Probe3::hyp, true},
    {"HypInversionMod", &Probe3::inv, false},
    {"HypRatioOfUnifoms", &Probe3::rou, false},
    {"WalleniusNCHyp", &StochasticLib3::WalleniusNCHyp, true},
    {"WalleniusNCHypUrn", &StochasticLib3::WalleniusNCHypUrn, false},
    {"WalleniusNCHypInversion", &StochasticLib3::WalleniusNCHypInversion, false},
    {"WalleniusNCHypRatioOfUnifoms", &StochasticLib3::WalleniusNCHypRatioOfUnifoms, false},
    {"WalleniusNCHypTable", &StochasticLib3::WalleniusNCHypTable, false},
    {"FishersNCHyp", &StochasticLib3::FishersNCHyp, true},
    {"FishersNCHypInversion", &StochasticLib3::FishersNCHypInversion, false},
    {"FishersNCHypRatioOfUnifoms", &StochasticLib3::FishersNCHypRatioOfUnifoms, false},
};

}  // namespace

// count variates of the named method for (n, m, N, odds) from a generator
// with the given accuracy; "SetAccuracy" instead returns the accuracy the
// generator stores.
extern "C" SEXP probeRandom(SEXP rname, SEXP rcount, SEXP rn, SEXP rm, SEXP rN, SEXP rodds,
                            SEXP raccuracy) {
  const char *name = probeName(rname);
  int count = probeInt(Rf_asReal(rcount));
  int n = probeInt(Rf_asReal(rn)), m = probeInt(Rf_asReal(rm)), N = probeInt(Rf_asReal(rN));
  double odds = Rf_asReal(rodds);
  Probe3 sto;
  sto.SetAccuracy(Rf_asReal(raccuracy));
  if (!std::strcmp(name, "SetAccuracy")) return Rf_ScalarReal(sto.storedAccuracy());

  const Entry *entry = nullptr;
  for (const Entry &e : methods)
    if (!std::strcmp(name, e.name)) entry = &e;
  if (!entry) Rf_error("unknown method %s", name);
  if (count < 0 || count > 100000000) Rf_error("the probe draws 0 to 1e8 variates");
  // The methods behind a dispatcher trust its checks; a missing or negative
  // count would overflow their arithmetic. Other faults of the urn still
  // reach them, for the tests of their own messages.
  if (!entry->checks && (n < 0 || m < 0 || N < 0 || !R_finite(odds) || odds < 0.))
    Rf_error("a sampling method takes only counts of at least 0 and finite odds of at least 0");
  int (Probe3::*method)(int, int, int, double) = entry->method;

  SEXP result = PROTECT(Rf_allocVector(INTSXP, count));
  int *out = INTEGER(result);
  GetRNGstate();
  for (int i = 0; i < count; i++) out[i] = (sto.*method)(n, m, N, odds);
  PutRNGstate();
  UNPROTECT(1);
  return result;
}

// count Wallenius' variates of the waiting-time sampler whose splits aim
// `below` standard deviations below n; the parameters are trusted.
extern "C" SEXP probeClock(SEXP rcount, SEXP rn, SEXP rm1, SEXP rm2, SEXP rodds, SEXP rbelow) {
  int count = probeInt(Rf_asReal(rcount));
  int n = probeInt(Rf_asReal(rn)), m1 = probeInt(Rf_asReal(rm1)), m2 = probeInt(Rf_asReal(rm2));
  double odds = Rf_asReal(rodds), below = Rf_asReal(rbelow);
  if (count < 0 || count > 100000000) Rf_error("the probe draws 0 to 1e8 variates");
  if (n < 0 || m1 < 0 || m2 < 0 || n > m1 + (double)m2 || m1 + (double)m2 > 2E9 ||
      !(odds > 0. && R_finite(odds)))
    Rf_error("the waiting-time sampler takes 0 <= n <= m1 + m2 <= 2e9 and finite odds above 0");
  SEXP result = PROTECT(Rf_allocVector(INTSXP, count));
  GetRNGstate();
  for (int i = 0; i < count; i++) INTEGER(result)[i] = walleniusClockVariate(n, m1, m2, odds, below);
  PutRNGstate();
  UNPROTECT(1);
  return result;
}

// count vectors (columns) of the named multivariate sampler for the urn
// (m, odds) and n taken, from a generator with the given accuracy. The
// counts and weights reach the sampler unchecked, so its own checks show.
extern "C" SEXP probeMultiRandom(SEXP rname, SEXP rcount, SEXP rm, SEXP rodds, SEXP rn,
                                 SEXP raccuracy) {
  const char *name = CHAR(STRING_ELT(rname, 0));
  typedef void (StochasticLib3::*Multi)(int *, const int *, const double *, int, int);
  Multi method = !std::strcmp(name, "MultiWalleniusNCHyp")        ? &StochasticLib3::MultiWalleniusNCHyp
                 : !std::strcmp(name, "MultiFishersNCHyp")        ? &StochasticLib3::MultiFishersNCHyp
                 : !std::strcmp(name, "MultiComplWalleniusNCHyp") ? &StochasticLib3::MultiComplWalleniusNCHyp
                                                                  : nullptr;
  if (!method) Rf_error("unknown method %s", name);
  int count = Rf_asInteger(rcount);
  if (count < 0) Rf_error("negative count");
  int colors = LENGTH(rm);
  if (LENGTH(rodds) != colors) Rf_error("odds and m differ in length");
  int n = Rf_asInteger(rn);
  StochasticLib3 sto(0);
  sto.SetAccuracy(Rf_asReal(raccuracy));
  SEXP result = PROTECT(Rf_allocMatrix(INTSXP, colors, count));
  GetRNGstate();
  for (int j = 0; j < count; j++)
    (sto.*method)(INTEGER(result) + (R_xlen_t)j * colors, INTEGER(rm), REAL(rodds), n, colors);
  PutRNGstate();
  UNPROTECT(1);
  return result;
}
