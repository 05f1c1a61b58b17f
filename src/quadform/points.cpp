// The three methods over a vector of points against one form: one .Call per
// R call instead of one .C per point, which was most of the time of a short
// call. Each point gets what the method's .C routine gives it (Farebrother's
// series shares its form's weights across points, to the same bits); what is
// decided here is what the routines cannot answer (NA, infinite points,
// points outside the support) and which results are probabilities.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "quadform.h"

#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace {

void checkType(SEXP v, SEXPTYPE type, const char *name) {
  if (static_cast<SEXPTYPE>(TYPEOF(v)) != type) Rf_error("Parameter %s has the wrong type", name);
}

void checkScalar(SEXP v, SEXPTYPE type, const char *name) {
  checkType(v, type, name);
  if (XLENGTH(v) != 1) Rf_error("Parameter %s has wrong length", name);
}

double clamp01(double p) { return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p); }

bool finiteNonNegative(double x) { return std::isfinite(x) && x >= 0.0; }

// The result list; its last element counts the points that need a warning.
SEXP pointsList(std::initializer_list<SEXP> parts, const char **names, int nwarn) {
  int k = static_cast<int>(parts.size());
  SEXP out = PROTECT(Rf_allocVector(VECSXP, k + 1));
  SEXP nm = PROTECT(Rf_allocVector(STRSXP, k + 1));
  int i = 0;
  for (SEXP p : parts) {
    SET_VECTOR_ELT(out, i, p);
    SET_STRING_ELT(nm, i, Rf_mkChar(names[i]));
    i++;
  }
  SET_VECTOR_ELT(out, k, Rf_ScalarInteger(nwarn));
  SET_STRING_ELT(nm, k, Rf_mkChar("nwarn"));
  Rf_setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}

}  // namespace

bool qfWeightsAsGiven(SEXP lambda) {
  if (TYPEOF(lambda) != REALSXP || ATTRIB(lambda) != R_NilValue || XLENGTH(lambda) > INT_MAX)
    return false;
  const double *x = REAL(lambda);
  for (R_xlen_t j = 0; j < XLENGTH(lambda); j++)
    if (!std::isfinite(x[j])) return false;
  return true;
}

bool qfScalarAsGiven(SEXP v) {
  return TYPEOF(v) == REALSXP && XLENGTH(v) == 1 && std::isfinite(REAL(v)[0]);
}

bool qfFlagAsGiven(SEXP v) {
  return TYPEOF(v) == LGLSXP && XLENGTH(v) == 1 && LOGICAL(v)[0] != NA_LOGICAL;
}

const double *qfPerTermAsGiven(SEXP v, std::ptrdiff_t r) {
  if (TYPEOF(v) != REALSXP || (XLENGTH(v) != 1 && XLENGTH(v) != r)) return nullptr;
  const double *x = REAL(v);
  for (R_xlen_t j = 0; j < XLENGTH(v); j++)
    if (!finiteNonNegative(x[j])) return nullptr;
  if (XLENGTH(v) == r || r == 0) return x;
  double *all = reinterpret_cast<double *>(R_alloc(r, sizeof(double)));
  for (R_xlen_t j = 0; j < r; j++) all[j] = x[0];
  return all;
}

const int *qfCountsAsGiven(SEXP v, std::ptrdiff_t r) {
  static const int none = 0;  // what an empty form points to
  R_xlen_t n = XLENGTH(v);
  if (n != 1 && n != r) return nullptr;
  if (TYPEOF(v) == INTSXP) {
    const int *x = INTEGER(v);
    for (R_xlen_t j = 0; j < n; j++)
      if (x[j] == NA_INTEGER || x[j] < 0) return nullptr;
    if (n == r || r == 0) return x;
  } else if (TYPEOF(v) != REALSXP) {
    return nullptr;
  }
  if (r == 0) return &none;
  int *all = reinterpret_cast<int *>(R_alloc(r, sizeof(int)));
  for (R_xlen_t j = 0; j < r; j++) {
    double x = TYPEOF(v) == INTSXP ? INTEGER(v)[0] : REAL(v)[n == 1 ? 0 : j];
    if (!(finiteNonNegative(x) && x == std::floor(x) && x <= INT_MAX)) return nullptr;
    all[j] = static_cast<int>(x);
  }
  return all;
}

// P(Q < q) by Davies' method. A result is kept under fault 0 or 2 only,
// held in [0, 1]: within the guaranteed accuracy, that is rounding.
extern "C" SEXP qfcPoints(SEXP rq, SEXP rlambda, SEXP rncp, SEXP rdf, SEXP rsigma,
                          SEXP rlim, SEXP racc, SEXP rtrace) {
  if (TYPEOF(rq) != REALSXP || !qfWeightsAsGiven(rlambda)) return R_NilValue;
  R_xlen_t rr = XLENGTH(rlambda), n = XLENGTH(rq);
  const double *ncp = qfPerTermAsGiven(rncp, rr);
  const int *df = qfCountsAsGiven(rdf, rr);
  if (!ncp || !df || !qfScalarAsGiven(rsigma)) return R_NilValue;
  checkScalar(rlim, INTSXP, "lim");
  checkScalar(racc, REALSXP, "acc");
  checkScalar(rtrace, LGLSXP, "trace");
  int r = static_cast<int>(rr), lim = INTEGER(rlim)[0];
  double sigma = REAL(rsigma)[0], acc = REAL(racc)[0];
  bool wantTrace = LOGICAL(rtrace)[0] == TRUE;

  SEXP value = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP fault = PROTECT(Rf_allocVector(INTSXP, n));
  SEXP trace = PROTECT(wantTrace ? Rf_allocMatrix(REALSXP, static_cast<int>(n), 7)
                                 : R_NilValue);
  const double *q = REAL(rq);
  double *v = REAL(value), *tr = wantTrace ? REAL(trace) : nullptr;
  int *fl = INTEGER(fault), nwarn = 0;
  for (R_xlen_t i = 0; i < n; i++) {
    double x = q[i], diag[7];
    int f = 0;
    double res;
    if (ISNAN(x)) {
      res = NA_REAL;
      f = NA_INTEGER;
      for (double &d : diag) d = NA_REAL;
    } else if (!R_FINITE(x)) {
      res = x > 0.0 ? 1.0 : 0.0;
      for (double &d : diag) d = NA_REAL;
    } else {
      qfc(REAL(rlambda), const_cast<double *>(ncp), const_cast<int *>(df), &r, &sigma, &x,
          &lim, &acc, diag, &f, &res);
      res = (f == 0 || f == 2) ? clamp01(res) : NA_REAL;
      if (f != 0) nwarn++;
    }
    v[i] = res;
    fl[i] = f;
    if (tr)
      for (int k = 0; k < 7; k++) tr[i + k * n] = diag[k];
  }
  const char *names[] = {"value", "fault", "trace"};
  SEXP out = pointsList({value, fault, trace}, names, nwarn);
  UNPROTECT(3);
  return out;
}

// P(Q > q) by Imhof's integral. Points outside the support of Q, and points
// so far from its bulk that Cantelli's bound var / (var + t^2) on the tail
// beyond a distance t is within the accuracy, are answered without the
// integrator, which cannot settle the slowly decaying, fast oscillating
// integrand there. A result beyond [0, 1] by more than the accuracy asked
// is no probability.
extern "C" SEXP probQsupxPoints(SEXP rq, SEXP rlambda, SEXP rh, SEXP romega, SEXP repsabs,
                                SEXP repsrel, SEXP rlimit) {
  if (TYPEOF(rq) != REALSXP || !qfWeightsAsGiven(rlambda)) return R_NilValue;
  R_xlen_t rm = XLENGTH(rlambda), n = XLENGTH(rq);
  const double *h = qfPerTermAsGiven(rh, rm), *omega = qfPerTermAsGiven(romega, rm);
  if (!h || !omega) return R_NilValue;
  checkScalar(repsabs, REALSXP, "epsabs");
  checkScalar(repsrel, REALSXP, "epsrel");
  checkScalar(rlimit, INTSXP, "limit");
  int m = static_cast<int>(rm), limit = INTEGER(rlimit)[0];
  double epsabs = REAL(repsabs)[0], epsrel = REAL(repsrel)[0];
  const double *lambda = REAL(rlambda);

  // What depends on the form alone: its sign, mean and variance.
  bool zero = true, nonneg = true, nonpos = true;
  double mean = 0.0, var = 0.0;
  for (int j = 0; j < m; j++) {
    if (lambda[j] == 0.0 || (h[j] == 0.0 && omega[j] == 0.0)) continue;
    zero = false;
    if (lambda[j] < 0.0) nonneg = false;
    if (lambda[j] > 0.0) nonpos = false;
    mean += lambda[j] * (h[j] + omega[j]);
    var += lambda[j] * lambda[j] * (2.0 * h[j] + 4.0 * omega[j]);
  }
  // The integrator's target near a probability of 0 or 1, where |integral|
  // is pi / 2, as an error of the probability.
  double farTol = std::fmax(epsabs, epsrel * M_PI_2) / M_PI;

  SEXP value = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP abserr = PROTECT(Rf_allocVector(REALSXP, n));
  const double *q = REAL(rq);
  double *v = REAL(value), *ae = REAL(abserr);
  int nwarn = 0;
  for (R_xlen_t i = 0; i < n; i++) {
    double x = q[i], t = x - mean, far = var / (var + t * t);
    if (ISNAN(x)) {
      v[i] = NA_REAL;
      ae[i] = NA_REAL;
    } else if (!R_FINITE(x)) {
      v[i] = x > 0.0 ? 0.0 : 1.0;
      ae[i] = NA_REAL;
    } else if (zero) {  // the integral would be Dirichlet's
      // The lower tail P(Q < x) is 0 at x = 0, as Davies' method has it.
      v[i] = x <= 0.0 ? 1.0 : 0.0;
      ae[i] = 0.0;
    } else if ((nonneg && x < 0.0) || (nonpos && x >= 0.0)) {
      v[i] = nonneg ? 1.0 : 0.0;
      ae[i] = 0.0;
    } else if (far <= farTol) {  // false where the moments overflowed
      v[i] = t > 0.0 ? 0.0 : 1.0;
      ae[i] = M_PI * far;
    } else {
      double Qx, err = epsabs;
      if (!probQsupxSplit(x, REAL(rlambda), m, h, omega, epsabs, &Qx, &err))
        probQsupx(&x, REAL(rlambda), &m, const_cast<double *>(h), const_cast<double *>(omega), &Qx,
                  &err, &epsrel, &limit);
      if (imhofInterrupted) {
        imhofInterrupted = false;
        Rf_error("Imhof's method was interrupted by the user");
      }
      double target = std::fmax(epsabs, epsrel * std::fabs(M_PI * (Qx - 0.5)));
      double slack = target / M_PI;
      bool lost = !(Qx >= -slack && Qx <= 1.0 + slack);
      v[i] = lost ? NA_REAL : clamp01(Qx);
      ae[i] = err;
      if (lost || err > target) nwarn++;
    }
  }
  const char *names[] = {"value", "abserr"};
  SEXP out = pointsList({value, abserr}, names, nwarn);
  UNPROTECT(2);
  return out;
}

// P(Q < q) and the density by Farebrother's series, for positive weights
// (none at all: Q is 0), the form set up once for all points. A form without negative weights has no mass below
// 0. A result past [0, 1] by less than eps (fault 9) is rounding: it is held
// in [0, 1] and kept, and needs no warning.
extern "C" SEXP rubenPoints(SEXP rq, SEXP rlambda, SEXP rmult, SEXP rdelta, SEXP rmode,
                            SEXP rmaxit, SEXP reps) {
  if (TYPEOF(rq) != REALSXP || !qfWeightsAsGiven(rlambda)) return R_NilValue;
  R_xlen_t rn = XLENGTH(rlambda), n = XLENGTH(rq);
  const int *mult = qfCountsAsGiven(rmult, rn);
  const double *delta = qfPerTermAsGiven(rdelta, rn);
  if (!mult || !delta) return R_NilValue;
  // The series takes positive weights and df of at least 1 only.
  for (R_xlen_t j = 0; j < rn; j++)
    if (!(REAL(rlambda)[j] > 0.0) || mult[j] < 1) return R_NilValue;
  checkScalar(rmode, REALSXP, "mode");
  checkScalar(rmaxit, INTSXP, "maxit");
  checkScalar(reps, REALSXP, "eps");
  int nt = static_cast<int>(rn), maxit = INTEGER(rmaxit)[0];
  double mode = REAL(rmode)[0], eps = REAL(reps)[0];

  SEXP value = PROTECT(Rf_allocVector(REALSXP, n));
  SEXP fault = PROTECT(Rf_allocVector(INTSXP, n));
  SEXP density = PROTECT(Rf_allocVector(REALSXP, n));
  const double *q = REAL(rq);
  double *v = REAL(value), *dn = REAL(density);
  int *fl = INTEGER(fault), nwarn = 0;
  // Set up at the first point that needs the series; no R error can occur
  // below, so its storage is always freed.
  std::optional<CRubenForm> form;
  for (R_xlen_t i = 0; i < n; i++) {
    double x = q[i];
    if (ISNAN(x)) {
      v[i] = NA_REAL;
      fl[i] = NA_INTEGER;
      dn[i] = NA_REAL;
      continue;
    }
    fl[i] = 0;
    if (nt == 0 || !(x > 0.0) || !R_FINITE(x)) {
      v[i] = x > 0.0 && (nt == 0 || !R_FINITE(x)) ? 1.0 : 0.0;
      // At 0 the density depends on the degrees of freedom; left unknown.
      dn[i] = x == 0.0 ? NA_REAL : 0.0;
      continue;
    }
    double d = 0.0, res = 0.0;
    int f = 0;
    if (!form) form.emplace(REAL(rlambda), mult, delta, nt, mode, maxit);
    form->point(x, eps, &d, &f, &res);
    bool rounding = f == 9 && res >= -eps && res <= 1.0 + eps;
    bool kept = f == 0 || f == 4 || f == 10 || rounding;
    fl[i] = f;
    v[i] = kept ? clamp01(res) : NA_REAL;
    dn[i] = kept ? d : NA_REAL;
    if (f != 0 && !rounding) nwarn++;
  }
  const char *names[] = {"value", "fault", "density"};
  SEXP out = pointsList({value, fault, density}, names, nwarn);
  UNPROTECT(3);
  return out;
}
