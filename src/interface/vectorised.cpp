// The routines behind the exported univariate R functions: each walks the
// recycled elements of its arguments the way dhyper does, checks every
// element with the entry points' checks, and reuses one engine while
// consecutive elements share their urn, odds and precision. An element that
// fails a check gives NaN (NA for quantiles and variates), and the call one
// warning that names the first such element. Without a precision the
// accurate log-scale engines answer; with one, the entry points do, with
// that precision's tables.
#include "fishers.h"
#include "interface.h"
#include "random.h"
#include "wallenius.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// A numeric argument read element by element, recycled.
struct Arg {
  SEXP v;
  R_xlen_t len;
  // The data, read once: R's accessors are calls, a dozen per element.
  const double *real = nullptr;
  const int *ints = nullptr;
  // The type first: XLENGTH of NULL or a function is an internal error.
  Arg(SEXP v_, const char *name) : v(v_), len(0) {
    if (!Rf_isNumeric(v) && !Rf_isLogical(v)) Rf_error("`%s` must be numeric", name);
    len = XLENGTH(v);
    if (TYPEOF(v) == REALSXP) real = REAL_RO(v);
    else ints = TYPEOF(v) == INTSXP ? INTEGER_RO(v) : LOGICAL_RO(v);
  }
  double operator[](R_xlen_t i) const {
    // A division per read would cost more than a whole-support value.
    R_xlen_t j = i < len ? i : len > 1 ? i % len : 0;
    if (real) return real[j];
    return ints[j] == NA_INTEGER ? NA_REAL : (double)ints[j];
  }
};

bool readFlag(SEXP v, const char *name) {
  int f = Rf_asLogical(v);
  if (f == NA_LOGICAL) Rf_error("`%s` must be TRUE or FALSE", name);
  return f != 0;
}

// The urn arguments and the optional precision of one call.
struct Urn {
  Arg m1, m2, n, odds;
  bool hasPrecision;
  SEXP rprecision;
  Urn(SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprec)
      : m1(rm1, "m1"), m2(rm2, "m2"), n(rn, "n"), odds(rodds, "odds"),
        hasPrecision(!Rf_isNull(rprec)), rprecision(rprec) {
    if (hasPrecision && !Rf_isNumeric(rprec)) Rf_error("`precision` must be numeric or NULL");
  }
  double precision(R_xlen_t i) const {
    if (!hasPrecision) return 0.;
    R_xlen_t len = XLENGTH(rprecision);
    return TYPEOF(rprecision) == REALSXP ? REAL(rprecision)[i % len]
                                         : Arg(rprecision, "precision")[i];
  }
  R_xlen_t length(R_xlen_t first) const {
    R_xlen_t lens[5] = {first, m1.len, m2.len, n.len, odds.len};
    R_xlen_t out = 0;
    for (R_xlen_t l : lens) {
      if (l == 0) return 0;
      out = std::max(out, l);
    }
    if (hasPrecision) {
      if (XLENGTH(rprecision) == 0) return 0;
      out = std::max(out, XLENGTH(rprecision));
    }
    return out;
  }
  // Whether every element has the same parameters.
  bool scalar() const {
    return m1.len == 1 && m2.len == 1 && n.len == 1 && odds.len == 1 &&
           (!hasPrecision || XLENGTH(rprecision) == 1);
  }
  // Whether elements i and j have the same parameters (NA never matches).
  bool same(R_xlen_t i, R_xlen_t j) const {
    return m1[i] == m1[j] && m2[i] == m2[j] && n[i] == n[j] && odds[i] == odds[j] &&
           precision(i) == precision(j);
  }
};

// One element's parameters; NA, a fault message, or usable.
struct Element {
  UrnArguments u;
  double precision;
  bool na;
  const char *fault;
};

// A count as an int for the checks: beyond the int range it keeps the
// check it fails (a negative count, or more than the 2e9 items allowed).
int asCount(double c, int big) {
  if (c < 0.) return -1;
  if (c > 2147483647.) return big;
  return (int)c;
}

// Without SSE4.1, floor is a library call; from 2^52 on every double is whole.
inline bool isWhole(double c) {
  return !(std::fabs(c) < 4503599627370496.) || (double)(long long)c == c;
}

// dhyper's tolerance for whole numbers: v is taken as r = nearbyint(v)
// within 1e-7 of v (or of 1). Infinities are whole.
inline bool nearWhole(double v, double r) {
  return !(std::fabs(v - r) > 1E-7 * std::max(1., std::fabs(v)));
}

// A count within that tolerance is that whole number: counts computed in
// floating point keep their urn.
inline bool wholeCount(double *c) {
  if (isWhole(*c)) return true;
  double r = std::nearbyint(*c);
  if (!nearWhole(*c, r)) return false;
  *c = r;
  return true;
}

Element checkElement(double m1, double m2, double n, double odds, double precision,
                     bool hasPrecision) {
  Element e{{0, 0, 0, 0.}, precision, false, nullptr};
  if (std::isnan(m1) || std::isnan(m2) || std::isnan(n) || std::isnan(odds) ||
      std::isnan(e.precision)) {
    e.na = true;
    return e;
  }
  if (!wholeCount(&m1) || !wholeCount(&m2) || !wholeCount(&n)) {
    e.fault = "m1, m2 and n must be whole numbers";
    return e;
  }
  e.u = {asCount(m1, 2000000001), asCount(m2, 2000000001), asCount(n, 2147483647), odds};
  e.fault = univariateParameterFault(e.u.m1, e.u.m2, e.u.n, e.u.odds);
  if (!e.fault && hasPrecision && !(e.precision >= 0. && e.precision <= 1.))
    e.fault = "precision must be a number from 0 to 1";
  return e;
}

Element readElement(const Urn &a, R_xlen_t i) {
  return checkElement(a.m1[i], a.m2[i], a.n[i], a.odds[i], a.precision(i), a.hasPrecision);
}

// The first element that failed a check, reported once at the end.
struct Faults {
  R_xlen_t first = -1;
  const char *message = nullptr;
  void note(R_xlen_t i, const char *msg) {
    if (first < 0) first = i, message = msg;
  }
  void report(const char *produced) const {
    if (first >= 0)
      Rf_warning("%s produced: element %.0f: %s", produced, (double)first + 1., message);
  }
};

// Honours a user interrupt once every 1024 calls: an element costs from a
// fraction of a microsecond to milliseconds, and there may be 2^52 of them.
struct InterruptPoll {
  unsigned count = 0;
  void operator()() {
    if (++count % 1024 == 0) R_CheckUserInterrupt();
  }
};

// An outcome as an int: NA stays NA (reported through *na), a non-whole
// value is rounded down for a cumulative probability, and values beyond
// the int range lie outside every support.
int asOutcome(double v, bool *na, bool *whole) {
  *na = std::isnan(v);
  if (*na) return 0;
  // The common case, a whole x in the int range, without library calls.
  if (std::fabs(v) <= 2147483647.) {
    int k = (int)v;
    if ((double)k == v) return *whole = true, k;
  }
  double r = std::nearbyint(v);
  *whole = nearWhole(v, r);
  double f = *whole ? r : std::floor(v);
  if (f < -2147483647.) return -2147483647;
  if (f > 2147483647.) return 2147483647;
  return (int)f;
}

// dhyper's rule for names and dims: from the first argument as long as the result.
void copyAttributes(SEXP result, std::initializer_list<SEXP> args) {
  R_xlen_t len = XLENGTH(result);
  for (SEXP a : args) {
    if (XLENGTH(a) == len) {
      SEXP dim = Rf_getAttrib(a, R_DimSymbol);
      if (!Rf_isNull(dim)) {
        Rf_setAttrib(result, R_DimSymbol, dim);
        Rf_setAttrib(result, R_DimNamesSymbol, Rf_getAttrib(a, R_DimNamesSymbol));
      } else {
        Rf_setAttrib(result, R_NamesSymbol, Rf_getAttrib(a, R_NamesSymbol));
      }
      return;
    }
  }
}

// The Fisher's and Wallenius' halves: the accurate engine, and the entry
// points of the precision-given path.
struct Fishers {
  typedef CFishersNCHypergeometricLog Accurate;
  static double approximateMean(const UrnArguments &u) {
    return CFishersNCHypergeometric(u.n, u.m1, u.m1 + u.m2, u.odds, 1E-7).mean();
  }
  static double point(Accurate &e, int x) { return e.probability(x); }
  static constexpr bool tableQuantileReadsOtherSums = false;
  static int variate(StochasticLib3 &sto, const UrnArguments &u) {
    return fishersVariate(sto, u.n, u.m1, u.m1 + u.m2, u.odds);
  }
  static SEXP d(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p) { return dFNCHypergeo(x, a, b, c, o, p); }
  static SEXP p(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP l) {
    return pFNCHypergeo(x, a, b, c, o, p, l);
  }
  static SEXP q(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP l) {
    return qFNCHypergeo(x, a, b, c, o, p, l);
  }
  static SEXP r(SEXP k, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p) { return rFNCHypergeo(k, a, b, c, o, p); }
  static SEXP moments(SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP m) {
    return momentsFNCHypergeo(a, b, c, o, p, m);
  }
  static SEXP mode(SEXP a, SEXP b, SEXP c, SEXP o, SEXP) { return modeFNCHypergeo(a, b, c, o); }
};

struct Wallenius {
  typedef CWalleniusNCHypergeometricLog Accurate;
  static double approximateMean(const UrnArguments &u) {
    return CWalleniusNCHypergeometric(u.n, u.m1, u.m1 + u.m2, u.odds, 1E-7).mean();
  }
  static double point(Accurate &e, int x) { return std::exp(e.lnProbability(x)); }
  // The table's probabilities add up to 1 only to about the precision; p
  // above the mean is 1 less the upper sum, while q reads the sums from
  // below, and so can stop one x late.
  static constexpr bool tableQuantileReadsOtherSums = true;
  // The entry point's sampler pays a probability evaluation or more per
  // new urn; the waiting-time sampler pays two binomial variates at most
  // (each a sum of a few in urns of 1e8 items and more).
  static int variate(StochasticLib3 &sto, const UrnArguments &u) {
    if (u.odds == 1.) return sto.Hypergeometric(u.n, u.m1, u.m1 + u.m2);
    if (u.odds == 0.) return 0;  // the checks ensured n <= m2
    return walleniusClockVariate(u.n, u.m1, u.m2, u.odds);
  }
  static SEXP d(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p) { return dWNCHypergeo(x, a, b, c, o, p); }
  static SEXP p(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP l) {
    return pWNCHypergeo(x, a, b, c, o, p, l);
  }
  static SEXP q(SEXP x, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP l) {
    return qWNCHypergeo(x, a, b, c, o, p, l);
  }
  static SEXP r(SEXP k, SEXP a, SEXP b, SEXP c, SEXP o, SEXP p) { return rWNCHypergeo(k, a, b, c, o, p); }
  static SEXP moments(SEXP a, SEXP b, SEXP c, SEXP o, SEXP p, SEXP m) {
    return momentsWNCHypergeo(a, b, c, o, p, m);
  }
  static SEXP mode(SEXP a, SEXP b, SEXP c, SEXP o, SEXP p) { return modeWNCHypergeo(a, b, c, o, p); }
};

// The scalar arguments of one entry-point call, protected by the caller.
struct EntryArgs {
  SEXP m1, m2, n, odds, precision;
  explicit EntryArgs(const Element &e)
      : m1(Rf_protect(Rf_ScalarInteger(e.u.m1))), m2(Rf_protect(Rf_ScalarInteger(e.u.m2))),
        n(Rf_protect(Rf_ScalarInteger(e.u.n))), odds(Rf_protect(Rf_ScalarReal(e.u.odds))),
        precision(Rf_protect(Rf_ScalarReal(e.precision))) {}
  static const int count = 5;
};

template <class Engine>
double distribution(Engine &e, int x, bool lower, bool logscale);
double distribution(CFishersNCHypergeometricLog &e, int x, bool lower, bool logscale);
double distribution(CWalleniusNCHypergeometricLog &e, int x, bool lower, bool logscale);

// The smallest x with P(X <= x) >= p, or with P(X > x) <= p for the upper
// tail, compared with the values p gives on the scale the caller gave:
// q(p(x)) is then x wherever p(x) differs from its neighbours.
// `tail` gives the tails of e as distribution() does.
template <class Engine, class Tail>
int quantile(Engine &e, double p, bool lower, bool logp, Tail &&tail) {
  if (lower ? p >= (logp ? 0. : 1.) : p <= (logp ? R_NegInf : 0.)) return e.xMax;
  int lo = e.xMin, hi = e.xMax;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    double t = tail(mid);
    if (lower ? t >= p : t <= p) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// The accurate engines' values on the scale asked. Fisher's engine has
// direct forms off the log scale, which save a logarithm and an exponential;
// Wallenius' tails off the log scale skip the values that are 0 or 1.
template <class Engine>
double density(Engine &e, int x, bool logscale) {
  double l = e.lnProbability(x);
  return logscale ? l : std::exp(l);
}
template <class Engine>
double distribution(Engine &e, int x, bool lower, bool logscale) {
  double l = e.lnTail(x, lower);
  return logscale ? l : std::exp(l);
}
double density(CFishersNCHypergeometricLog &e, int x, bool logscale) {
  return logscale ? e.lnProbability(x) : e.probability(x);
}
double distribution(CFishersNCHypergeometricLog &e, int x, bool lower, bool logscale) {
  return logscale ? e.lnTail(x, lower) : e.tail(x, lower);
}
double distribution(CWalleniusNCHypergeometricLog &e, int x, bool lower, bool logscale) {
  return logscale ? e.lnTail(x, lower) : e.tail(x, lower);
}

// An accurate engine for one urn; Fisher's keeps a small window's terms
// when tails are asked, and for `only`, the one x asked of its urn, its
// term or its tails' sums as its normalising sum passes them.
template <class Engine>
void build(std::optional<Engine> &e, const UrnArguments &u, bool, int) {
  e.emplace(u.n, u.m1, u.m1 + u.m2, u.odds);
}
void build(std::optional<CFishersNCHypergeometricLog> &e, const UrnArguments &u, bool tails,
           int only) {
  e.emplace(u.n, u.m1, u.m1 + u.m2, u.odds, tails, only);
}

enum Kind { DENSITY, DISTRIBUTION, QUANTILE };

// d, p or q over the recycled elements. `first` holds x, q or p.
template <class Family>
SEXP evaluate(Kind kind, SEXP rfirst, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprec,
              SEXP rlower, SEXP rlog) {
  Arg first(rfirst, kind == QUANTILE ? "p" : kind == DENSITY ? "x" : "q");
  Urn a(rm1, rm2, rn, rodds, rprec);
  bool lower = kind == DENSITY || readFlag(rlower, "lower.tail");
  bool logscale = readFlag(rlog, kind == DENSITY ? "log" : "log.p");
  R_xlen_t len = a.length(first.len);

  SEXP result = Rf_protect(Rf_allocVector(kind == QUANTILE ? INTSXP : REALSXP, len));
  double *out = kind == QUANTILE ? nullptr : REAL(result);
  int *iout = kind == QUANTILE ? INTEGER(result) : nullptr;
  auto setNA = [&](R_xlen_t i) {
    if (iout) iout[i] = NA_INTEGER;
    else out[i] = NA_REAL;
  };
  Faults faults;
  InterruptPoll poll;
  bool nonWhole = false;
  double firstNonWhole = 0.;
  std::optional<typename Family::Accurate> engine;
  const void *vmax = vmaxget();
  const bool scalar = a.scalar();

  for (R_xlen_t i = 0; i < len;) {
    poll();
    Element e = readElement(a, i);
    if (e.na || e.fault) {
      if (e.fault) faults.note(i, e.fault);
      if (e.na) setNA(i);
      else if (iout) iout[i] = NA_INTEGER;
      else out[i] = R_NaN;
      i++;
      continue;
    }
    R_xlen_t end = scalar ? len : i + 1;
    while (end < len && a.same(end, i)) end++;
    vmaxset(vmax);

    // Each element's x (or p) as the engine takes it; NA gives NA.
    auto value = [&](R_xlen_t j, bool *skip) -> double {
      poll();
      double v = first[j];
      *skip = std::isnan(v);
      if (*skip) return 0.;
      if (kind == QUANTILE) {
        if (logscale ? v > 0. : (v < 0. || v > 1.)) {
          faults.note(j, "p outside [0, 1]");
          iout[j] = NA_INTEGER;
          *skip = true;
        }
        return v;
      }
      bool na, whole = true;
      int x = asOutcome(v, &na, &whole);
      if (kind == DENSITY && !whole) {
        if (!nonWhole) nonWhole = true, firstNonWhole = v;
        out[j] = logscale ? R_NegInf : 0.;
        *skip = true;
      }
      return x;
    };

    if (!a.hasPrecision) {
      int only = CFishersNCHypergeometricLog::NO_X;
      if (kind != QUANTILE && end == i + 1) {
        bool na, whole = true;
        int x = asOutcome(first[i], &na, &whole);
        if (!na && (whole || kind == DISTRIBUTION)) only = x;
      }
      build(engine, e.u, kind != DENSITY, only);
      // Quantiles of one urn share the tails their searches pass through:
      // each is the same value whichever search asks first.
      std::unordered_map<int, double> known;
      auto tail = [&](int x) {
        if (end == i + 1) return distribution(*engine, x, lower, logscale);
        auto it = known.find(x);
        if (it != known.end()) return it->second;
        double t = distribution(*engine, x, lower, logscale);
        known.emplace(x, t);
        return t;
      };
      for (R_xlen_t j = i; j < end; j++) {
        bool skip;
        double v = value(j, &skip);
        if (skip) {
          if (std::isnan(first[j])) setNA(j);
          continue;
        }
        if (kind == QUANTILE) {
          iout[j] = quantile(*engine, v, lower, logscale, tail);
        } else {
          out[j] = kind == DENSITY ? density(*engine, (int)v, logscale)
                                   : distribution(*engine, (int)v, lower, logscale);
        }
      }
    } else {
      // The entry point on the run's values, at the precision given.
      R_xlen_t count = end - i;
      SEXP values = Rf_protect(Rf_allocVector(kind == QUANTILE ? REALSXP : INTSXP, count));
      for (R_xlen_t j = i; j < end; j++) {
        bool skip;
        double v = value(j, &skip);
        if (kind == QUANTILE) {
          // The entry point compares p times the sum with running sums that
          // p(x) was their quotient by, and rounding can put x + 1 first:
          // qhyper's fuzz of 1000 ulps keeps q(p(x)) = x. An upper tail is
          // taken from 1 - p, whose rounding is absolute.
          double pv = logscale ? std::exp(v) : v;
          pv = lower ? pv * (1. - 1000. * DBL_EPSILON)
                     : pv + (1. - pv) * 1000. * DBL_EPSILON + 8. * DBL_EPSILON;
          REAL(values)[j - i] = skip ? R_NaN : std::min(pv, 1.);
        } else {
          INTEGER(values)[j - i] = skip ? NA_INTEGER : (int)v;
        }
      }
      EntryArgs ea(e);
      SEXP rlowerTail = Rf_protect(Rf_ScalarLogical(lower));
      SEXP got = Rf_protect(kind == DENSITY ? Family::d(values, ea.m1, ea.m2, ea.n, ea.odds, ea.precision)
                            : kind == DISTRIBUTION
                                ? Family::p(values, ea.m1, ea.m2, ea.n, ea.odds, ea.precision, rlowerTail)
                                : Family::q(values, ea.m1, ea.m2, ea.n, ea.odds, ea.precision, rlowerTail));
      if (kind == QUANTILE && Family::tableQuantileReadsOtherSums) {
        // A step back wherever p one x lower already reaches the target,
        // with the p the entry point gives: q(p(x)) = x.
        int *qv = INTEGER(got), bottom = std::max(0, e.u.n - e.u.m2);
        for (int round = 0; round < 3; round++) {
          SEXP back = Rf_protect(Rf_allocVector(INTSXP, count));
          bool any = false;
          for (R_xlen_t k = 0; k < count; k++) {
            bool ok = !ISNAN(REAL(values)[k]) && qv[k] != NA_INTEGER && qv[k] > bottom;
            INTEGER(back)[k] = ok ? qv[k] - 1 : bottom;
            any = any || ok;
          }
          SEXP pb = Rf_protect(any ? Family::p(back, ea.m1, ea.m2, ea.n, ea.odds, ea.precision, rlowerTail)
                                   : R_NilValue);
          bool moved = false;
          for (R_xlen_t k = 0; any && k < count; k++) {
            if (ISNAN(REAL(values)[k]) || qv[k] == NA_INTEGER || qv[k] <= bottom) continue;
            double target = REAL(values)[k], at = REAL(pb)[k];
            if (lower ? at >= target : at <= target) qv[k]--, moved = true;
          }
          Rf_unprotect(2);
          if (!moved) break;
        }
      }
      for (R_xlen_t j = i; j < end; j++) {
        bool skip;
        double raw = first[j];
        if (std::isnan(raw)) {
          setNA(j);
          continue;
        }
        if (kind == QUANTILE) {
          if (ISNAN(REAL(values)[j - i])) continue;
          // p = 0 and 1 give the ends of the support, as the accurate path
          // and qhyper do; a table cut at the precision would stop inside.
          bool zero = logscale ? raw == R_NegInf : raw == 0.;
          bool one = logscale ? raw == 0. : raw == 1.;
          int bottom = std::max(0, e.u.n - e.u.m2), top = std::min(e.u.n, e.u.m1);
          iout[j] = zero ? (lower ? bottom : top) : one ? (lower ? top : bottom) : INTEGER(got)[j - i];
          continue;
        }
        if (kind == DENSITY) {
          bool na, whole = true;
          asOutcome(raw, &na, &whole);
          skip = !whole;
          if (skip) continue;
        }
        double pr = REAL(got)[j - i];
        out[j] = logscale ? std::log(pr) : pr;
      }
      Rf_unprotect(3 + EntryArgs::count);
    }
    i = end;
  }
  vmaxset(vmax);
  if (nonWhole) Rf_warning("non-integer x = %f", firstNonWhole);
  faults.report(kind == QUANTILE ? "NAs" : "NaNs");
  copyAttributes(result, {rfirst, rm1, rm2, rn, rodds});
  Rf_unprotect(1);
  return result;
}

// One argument's elements in order, recycled by a running index: a
// division per element and argument (the index modulo the length) cost
// more than a variate.
struct Cursor {
  const double *real;
  const int *ints;
  R_xlen_t len, j;
  Cursor(const Arg &a)
      : real(TYPEOF(a.v) == REALSXP ? REAL(a.v) : nullptr),
        ints(TYPEOF(a.v) == INTSXP ? INTEGER(a.v) : TYPEOF(a.v) == LGLSXP ? LOGICAL(a.v) : nullptr),
        len(a.len), j(0) {}
  double get() const {
    if (real) return real[j];
    return ints[j] == NA_INTEGER ? NA_REAL : (double)ints[j];
  }
  void advance() {
    if (++j == len) j = 0;
  }
};

// The urn parameters of consecutive elements; NA never equals itself, so an
// NA element is a run of its own.
struct UrnValues {
  double m1, m2, n, odds, precision;
  bool operator==(const UrnValues &o) const {
    return m1 == o.m1 && m2 == o.m2 && n == o.n && odds == o.odds && precision == o.precision;
  }
};
struct UrnCursor {
  Cursor m1, m2, n, odds;
  std::optional<Cursor> precision;
  explicit UrnCursor(const Urn &a) : m1(a.m1), m2(a.m2), n(a.n), odds(a.odds) {
    if (a.hasPrecision) precision.emplace(Arg(a.rprecision, "precision"));
  }
  UrnValues get() const {
    return {m1.get(), m2.get(), n.get(), odds.get(), precision ? precision->get() : 1E-7};
  }
  void advance() {
    m1.advance(), m2.advance(), n.advance(), odds.advance();
    if (precision) precision->advance();
  }
};

// Random variates: rhyper's count, parameters recycled over it. A run of
// equal parameters longer than 4 is one entry-point call, which may draw
// from a table; shorter runs draw per variate, by one generator under one
// bracket of R's random state.
template <class Family>
SEXP variates(SEXP rnran, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprec) {
  R_xlen_t count;
  // As rhyper's nn: a vector other than one number gives its length (an
  // empty one, no variates).
  if (Rf_xlength(rnran) != 1) count = Rf_xlength(rnran);
  else {
    double k = Arg(rnran, "nran")[0];
    if (k < 0.) Rf_error("`nran` must not be negative");
    if (!(k < 4503599627370496.) || k != std::floor(k))
      Rf_error("`nran` must be a count or a vector whose length is the count");
    count = (R_xlen_t)k;
  }
  Urn a(rm1, rm2, rn, rodds, rprec);
  if (count > 0 && a.length(1) == 0) Rf_error("the urn parameters must not be empty");
  SEXP result = Rf_protect(Rf_allocVector(INTSXP, count));
  int *out = INTEGER(result);
  Faults faults;
  StochasticLib3 sto(0);
  bool rngHeld = false, naIn = false;
  InterruptPoll poll;
  UrnCursor cursor(a);
  UrnValues next = count > 0 ? cursor.get() : UrnValues{};
  for (R_xlen_t i = 0; i < count;) {
    poll();
    UrnValues v = next;
    R_xlen_t end = i + 1;
    for (cursor.advance(); end < count; cursor.advance(), end++) {
      next = cursor.get();
      if (!(next == v) || end - i >= INT32_MAX) break;
    }
    Element e = checkElement(v.m1, v.m2, v.n, v.odds, v.precision, a.hasPrecision);
    if (e.na || e.fault) {
      if (e.fault) faults.note(i, e.fault);
      naIn = naIn || e.na;
      for (R_xlen_t j = i; j < end; j++) out[j] = NA_INTEGER;
      i = end;
      continue;
    }
    if (end - i <= 4) {
      if (!rngHeld) GetRNGstate(), rngHeld = true;
      sto.SetAccuracy(e.precision);
      for (R_xlen_t j = i; j < end; j++) out[j] = Family::variate(sto, e.u);
      i = end;
      continue;
    }
    if (rngHeld) PutRNGstate(), rngHeld = false;
    EntryArgs ea(e);
    SEXP k = Rf_protect(Rf_ScalarInteger((int)(end - i)));
    SEXP got = Rf_protect(Family::r(k, ea.m1, ea.m2, ea.n, ea.odds, ea.precision));
    for (R_xlen_t j = i; j < end; j++) out[j] = INTEGER(got)[j - i];
    Rf_unprotect(2 + EntryArgs::count);
    i = end;
  }
  if (rngHeld) PutRNGstate();
  faults.report("NAs");
  // rhyper warns of variates that an NA parameter left NA, as of others.
  if (faults.first < 0 && naIn) Rf_warning("NAs produced");
  Rf_unprotect(1);
  return result;
}

// The exact mean and variance from the accurate probabilities, summed
// outward from the approximate mean xm. Both distributions are log-concave,
// so past the mode a side's ratio r of neighbouring terms only falls, and
// the rest of that side is below the geometric series of its last term p:
// p S0 of mass, p (d^2 S0 + 2 d S1 + S2) of the second moment about xm at
// distance d, with S0 = r / (1 - r), S1 = r / (1 - r)^2, S2 = r (1 + r) /
// (1 - r)^3. A side ends where both are below 1e-17 of their sums, or at
// the end of the support. The variance is then summed about the mean, in a
// second pass over the kept terms: about xm it would cancel where nearly all
// the mass is on one value.
template <class Family>
void exactMoments(const UrnArguments &u, double *mean, double *var) {
  std::optional<typename Family::Accurate> engine;
  build(engine, u, false, CFishersNCHypergeometricLog::NO_X);
  int lo = std::max(0, u.n - u.m2), hi = std::min(u.n, u.m1);
  double start = Family::approximateMean(u);
  if (!std::isfinite(start)) start = lo;  // any start serves; the sums find the mass
  int xm = (int)std::min(std::max(std::nearbyint(start), (double)lo), (double)hi);
  std::vector<double> terms[2];  // upward from xm, downward from xm - 1
  double s0 = 0., s1 = 0., s2 = 0.;
  InterruptPoll poll;
  for (int side = 0; side < 2; side++) {
    int dir = side ? -1 : 1;
    double last = -1.;
    for (int x = side ? xm - 1 : xm; side ? x >= lo : x <= hi; x += dir) {
      poll();
      double p = Family::point(*engine, x), d = (double)x - xm;
      terms[side].push_back(p);
      s0 += p, s1 += d * p, s2 += d * d * p;
      if (last > 0. && p < last) {
        double r = p / last, S0 = r / (1. - r), S1 = S0 / (1. - r), S2 = S1 * (1. + r) / (1. - r);
        double ad = std::fabs(d);
        if (p * S0 <= 1E-17 * s0 && p * (ad * ad * S0 + 2. * ad * S1 + S2) <= 1E-17 * s2) break;
      }
      if (p == 0. && last == 0.) break;  // beyond the doubles on this side
      last = p;
    }
  }
  double shift = s1 / s0, v = 0.;
  for (int side = 0; side < 2; side++)
    for (size_t k = 0; k < terms[side].size(); k++) {
      double d = (side ? -1. - (double)k : (double)k) - shift;
      v += d * d * terms[side][k];
    }
  *mean = xm + shift;
  *var = v / s0;
}

// Mean, variance or mode per element, through the entry points.
template <class Family>
SEXP summaries(bool mode, SEXP rm1, SEXP rm2, SEXP rn, SEXP rodds, SEXP rprec, SEXP rmoment) {
  Urn a(rm1, rm2, rn, rodds, rprec);
  Arg moment(mode ? Rf_ScalarInteger(1) : rmoment, "moment");
  R_xlen_t len = a.length(moment.len);
  SEXP result = Rf_protect(Rf_allocVector(mode ? INTSXP : REALSXP, len));
  Faults faults;
  InterruptPoll poll;
  double exactMean = 0., exactVar = 0.;
  R_xlen_t exactAt = -1;  // the element whose urn the exact moments are of
  for (R_xlen_t i = 0; i < len; i++) {
    poll();
    double mo = moment[i];
    // A run of equal parameters (a recycled scalar) asks the entry point
    // once; its values are costly in large urns.
    if (i > 0 && a.same(i, i - 1) && mo == moment[i - 1]) {
      if (mode) INTEGER(result)[i] = INTEGER(result)[i - 1];
      else REAL(result)[i] = REAL(result)[i - 1];
      continue;
    }
    Element e = readElement(a, i);
    if (!a.hasPrecision) e.precision = 1E-7;
    if (!e.fault && !mode && !std::isnan(mo) && mo != 1. && mo != 2.)
      e.fault = "Only moments 1 and 2 supported";
    if (e.na || e.fault || std::isnan(mo)) {
      if (e.fault) faults.note(i, e.fault);
      if (mode) INTEGER(result)[i] = NA_INTEGER;
      else REAL(result)[i] = e.fault ? R_NaN : NA_REAL;
      continue;
    }
    if (!mode && !a.hasPrecision) {
      // No precision given: the exact moments to double accuracy. One sum
      // gives both, which the next element keeps when its urn is the same.
      if (exactAt < 0 || !a.same(i, exactAt)) {
        exactMoments<Family>(e.u, &exactMean, &exactVar);
        exactAt = i;
      }
      REAL(result)[i] = mo == 1. ? exactMean : exactVar;
      continue;
    }
    EntryArgs ea(e);
    SEXP sel = Rf_protect(Rf_ScalarInteger((int)mo));
    SEXP got = Rf_protect(mode ? Family::mode(ea.m1, ea.m2, ea.n, ea.odds, ea.precision)
                               : Family::moments(ea.m1, ea.m2, ea.n, ea.odds, ea.precision, sel));
    if (mode) INTEGER(result)[i] = INTEGER(got)[0];
    else REAL(result)[i] = REAL(got)[0];
    Rf_unprotect(2 + EntryArgs::count);
  }
  copyAttributes(result, {rm1, rm2, rn, rodds});
  faults.report(mode ? "NAs" : "NaNs");
  Rf_unprotect(1);
  return result;
}

}  // namespace

extern "C" {

SEXP dFNCvec(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP log) {
  return evaluate<Fishers>(DENSITY, x, m1, m2, n, odds, precision, R_NilValue, log);
}
SEXP pFNCvec(SEXP q, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp) {
  return evaluate<Fishers>(DISTRIBUTION, q, m1, m2, n, odds, precision, lower, logp);
}
SEXP qFNCvec(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp) {
  return evaluate<Fishers>(QUANTILE, p, m1, m2, n, odds, precision, lower, logp);
}
SEXP rFNCvec(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision) {
  return variates<Fishers>(nran, m1, m2, n, odds, precision);
}
SEXP momentsFNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment) {
  return summaries<Fishers>(false, m1, m2, n, odds, precision, moment);
}
SEXP modeFNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds) {
  return summaries<Fishers>(true, m1, m2, n, odds, R_NilValue, R_NilValue);
}

SEXP dWNCvec(SEXP x, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP log) {
  return evaluate<Wallenius>(DENSITY, x, m1, m2, n, odds, precision, R_NilValue, log);
}
SEXP pWNCvec(SEXP q, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp) {
  return evaluate<Wallenius>(DISTRIBUTION, q, m1, m2, n, odds, precision, lower, logp);
}
SEXP qWNCvec(SEXP p, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP lower, SEXP logp) {
  return evaluate<Wallenius>(QUANTILE, p, m1, m2, n, odds, precision, lower, logp);
}
SEXP rWNCvec(SEXP nran, SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision) {
  return variates<Wallenius>(nran, m1, m2, n, odds, precision);
}
SEXP momentsWNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision, SEXP moment) {
  return summaries<Wallenius>(false, m1, m2, n, odds, precision, moment);
}
SEXP modeWNCvec(SEXP m1, SEXP m2, SEXP n, SEXP odds, SEXP precision) {
  return summaries<Wallenius>(true, m1, m2, n, odds, precision, R_NilValue);
}

}  // extern "C"
