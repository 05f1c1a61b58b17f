// Internal routines that let the test suite call each sampling method of the
// generators directly, past the dispatchers' method choice. Registered, but
// not exported from the namespace.
#include "random.h"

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
};

const Entry methods[] = {
    {"Hypergeometric", &Probe3::hyp},
    {"HypInversionMod", &Probe3::inv},
    {"HypRatioOfUnifoms", &Probe3::rou},
    {"WalleniusNCHyp", &StochasticLib3::WalleniusNCHyp},
    {"WalleniusNCHypUrn", &StochasticLib3::WalleniusNCHypUrn},
    {"WalleniusNCHypInversion", &StochasticLib3::WalleniusNCHypInversion},
    {"WalleniusNCHypRatioOfUnifoms", &StochasticLib3::WalleniusNCHypRatioOfUnifoms},
    {"WalleniusNCHypTable", &StochasticLib3::WalleniusNCHypTable},
    {"FishersNCHyp", &StochasticLib3::FishersNCHyp},
    {"FishersNCHypInversion", &StochasticLib3::FishersNCHypInversion},
    {"FishersNCHypRatioOfUnifoms", &StochasticLib3::FishersNCHypRatioOfUnifoms},
};

}  // namespace

// count variates of the named method for (n, m, N, odds) from a generator
// with the given accuracy; "SetAccuracy" instead returns the accuracy the
// generator stores.
extern "C" SEXP probeRandom(SEXP rname, SEXP rcount, SEXP rn, SEXP rm, SEXP rN, SEXP rodds,
                            SEXP raccuracy) {
  const char *name = CHAR(STRING_ELT(rname, 0));
  int count = Rf_asInteger(rcount);
  int n = Rf_asInteger(rn), m = Rf_asInteger(rm), N = Rf_asInteger(rN);
  double odds = Rf_asReal(rodds);
  Probe3 sto;
  sto.SetAccuracy(Rf_asReal(raccuracy));
  if (!std::strcmp(name, "SetAccuracy")) return Rf_ScalarReal(sto.storedAccuracy());

  int (Probe3::*method)(int, int, int, double) = nullptr;
  for (const Entry &e : methods)
    if (!std::strcmp(name, e.name)) method = e.method;
  if (!method) Rf_error("unknown method %s", name);
  if (count < 0) Rf_error("negative count");

  SEXP result = PROTECT(Rf_allocVector(INTSXP, count));
  int *out = INTEGER(result);
  GetRNGstate();
  for (int i = 0; i < count; i++) out[i] = (sto.*method)(n, m, N, odds);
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
