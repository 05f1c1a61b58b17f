// Farebrother's algorithm: Ruben's expansion of a positive definite quadratic
// form as a mixture of central chi-square distributions of k, k + 2, ...
// degrees of freedom. R. W. Farebrother (1984), Algorithm AS 204, Applied
// Statistics 33, 332-339; H. Ruben (1962), Ann. Math. Statist. 33, 542-570.
#define R_NO_REMAP
#include <R.h>
#include <Rmath.h>

#include "quadform.h"

#include <cmath>
#include <cstdlib>

namespace {

// Below this a chi-square term would underflow, so it is carried as a log.
const double lnTermFloor = -200.0;
const double lnSqrtHalfPi = 0.22579135264473;  // ln sqrt(pi / 2)
// Above this many degrees of freedom the chi-square start comes from R's
// pchisq rather than k/2 steps: stepping would dominate any series.
const long long directDegrees = 100000;

}  // namespace

CRubenForm::CRubenForm(const double *lambda, const int *mult, const double *delta, int n,
                       double mode, int maxit)
    : mult(mult), delta(delta), nt(n), T(maxit) {
  double lmax = lambda[0], lmin = lambda[0];
  for (int j = 0; j < nt; j++) {
    if (!(lambda[j] > 0.0) || mult[j] < 1 || !(delta[j] >= 0.0)) {
      setupFault = -(j + 1);
      return;
    }
    if (lambda[j] > lmax) lmax = lambda[j];
    else if (lambda[j] < lmin) lmin = lambda[j];
  }
  beta = mode > 0.0 ? mode * lmin : 2.0 / (1.0 / lmin + 1.0 / lmax);

  // g and p (n each), then the recursion sequences B and w (T each).
  store = static_cast<double *>(
      std::malloc(sizeof(double) * (2 * static_cast<size_t>(nt) + 2 * static_cast<size_t>(T))));
  if (!store) {
    setupFault = 5;
    return;
  }
  g = store;
  p = store + nt;
  B = store + 2 * static_cast<size_t>(nt);
  w = B + T;

  double Omega = 0.0;
  kappa = 1.0;
  for (int j = 0; j < nt; j++) {
    double ratio = beta / lambda[j];
    g[j] = 1.0 - ratio;
    kappa *= R_pow(ratio, static_cast<double>(mult[j]));
    Omega += delta[j];
    k += mult[j];
    p[j] = 1.0;
  }
  // Powers of ratios on both sides of 1 can overflow and underflow to
  // Inf * 0 although their product is representable: then sum the logs.
  double lnKappa = std::log(kappa);
  if (!(kappa > 0.0 && kappa < HUGE_VAL)) {
    lnKappa = 0.0;
    for (int j = 0; j < nt; j++) lnKappa += mult[j] * std::log(beta / lambda[j]);
  }
  kappa = std::exp(0.5 * (lnKappa - Omega));
  if (kappa <= 0.0) setupFault = 1;
}

CRubenForm::~CRubenForm() { std::free(store); }

// w_t, the mixing weight of k + 2t degrees of freedom (relative to the
// first); made in order of t, each once.
double CRubenForm::weight(long long t) {
  for (; made < t; made++) {
    long long u = made + 1;
    double y = 0.0;
    for (int j = 0; j < nt; j++) {
      double old = p[j];
      p[j] = old * g[j];
      y = y + mult[j] * p[j] + u * delta[j] * (old - p[j]);
    }
    y *= 0.5;
    B[u - 1] = y;
    for (long long s = u - 1; s >= 1; s--) y += B[s - 1] * w[u - s - 1];
    w[u - 1] = y / u;
  }
  return w[t - 1];
}

void CRubenForm::point(double c, double eps, double *dnsty, int *ifault, double *res) {
  if (setupFault != 0) {
    *ifault = setupFault;
    if (setupFault == 1) {
      *res = 0.0;
      *dnsty = 0.0;
    } else {
      *res = setupFault == 5 ? -5.0 : -7.0;
    }
    return;
  }

  // P(chi2_k <= z) by stepping up from 1 or 2 degrees; d is the term of the
  // last step, from which the density follows.
  double z = c / beta, ell, d, P;
  if (k > directDegrees) {
    // Stepping would cost k/2 terms whatever maxit says. The term of k
    // degrees is 2 dchisq(z, k); kept as a log where it would underflow.
    ell = M_LN2 + Rf_dchisq(z, static_cast<double>(k), 1);
    d = std::exp(ell);
    P = Rf_pchisq(z, static_cast<double>(k), 1, 0);
  } else {
    long long i;
    if (k % 2 == 1) {
      i = 1;
      ell = -0.5 * (std::log(z) + z) - lnSqrtHalfPi;
      d = std::exp(ell);
      P = Rf_pnorm5(std::sqrt(z), 0.0, 1.0, 1, 0) - Rf_pnorm5(-std::sqrt(z), 0.0, 1.0, 1, 0);
    } else {
      i = 2;
      ell = -0.5 * z;
      d = std::exp(ell);
      P = 1.0 - d;
    }
    for (long long j = i; j <= k - 2; j += 2) {
      if (ell < lnTermFloor) {
        ell += std::log(z / static_cast<double>(j));
        d = std::exp(ell);
      } else {
        d = d * z / static_cast<double>(j);
      }
      P -= d;
    }
  }

  double F = P, R = 1.0 / kappa - 1.0;
  *dnsty = d;
  bool converged = false;
  for (long long t = 1; t <= T; t++) {  // T may be INT_MAX
    double wt = weight(t);
    double K = static_cast<double>(k + 2 * (t - 1));
    if (ell < lnTermFloor) {
      ell += std::log(z / K);
      d = std::exp(ell);
    } else {
      d = d * z / K;
    }
    P -= d;
    *dnsty += d * wt;
    R -= wt;
    F += P * wt;
    if (F < -1.0 / kappa) {
      *res = -3.0;
      *ifault = 3;
      return;
    }
    if (std::fabs(P * R) < eps / kappa && std::fabs(P * wt) < eps / kappa) {
      converged = true;
      break;
    }
  }

  *dnsty = kappa * *dnsty / (2.0 * beta);
  F *= kappa;
  *ifault = converged ? 0 : 4;
  // Negated so that a NaN probability or density is flagged, not reported
  // as a completed series.
  if (!(F >= 0.0 && F <= 1.0)) *ifault = 9;
  else if (!(*dnsty >= 0.0)) *ifault = 10;
  *res = F;
}

extern "C" void ruben(double *lambda, int *mult, double *delta, int *n, double *c,
                      double *mode, int *maxit, double *eps, double *dnsty, int *ifault,
                      double *res) {
  // Written as negated comparisons so that NaN counts as invalid too.
  if (*n < 1 || !(*c > 0.0) || *maxit < 1 || !(*eps > 0.0)) {
    *res = -2.0;
    *ifault = 2;
    return;
  }
  CRubenForm form(lambda, mult, delta, *n, *mode, *maxit);
  form.point(*c, *eps, dnsty, ifault, res);
}
