// Imhof's method: P(Q > x) as 1/2 plus the integral of sin(theta(u)) /
// (u rho(u)) over (0, inf), left to R's adaptive integrator (QUADPACK DQAGI).
// J. P. Imhof (1961), Biometrika 48, 419-426.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Applic.h>
#include <Rinternals.h>
#include <Rmath.h>

#include "quadform.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

double thetaAt(double u, const double *lambda, int m, const double *h, double x,
               const double *omega) {
  double s = 0.0;
  for (int j = 0; j < m; j++) {
    double lu = lambda[j] * u;
    s = s + h[j] * std::atan(lu) + lambda[j] * omega[j] * u / (R_pow(lu, 2.0) + 1.0);
  }
  return 0.5 * s - 0.5 * x * u;
}

double rhoAt(double u, const double *lambda, int m, const double *h, const double *omega) {
  double p = 1.0;
  for (int j = 0; j < m; j++) {
    double sq = R_pow(lambda[j] * u, 2.0);
    p = p * R_pow(sq + 1.0, 0.25 * h[j]) * std::exp(0.5 * omega[j] * sq / (sq + 1.0));
  }
  return p;
}

double integrand(double u, const double *lambda, int m, const double *h, double x,
                 const double *omega) {
  return std::sin(thetaAt(u, lambda, m, h, x, omega)) / (rhoAt(u, lambda, m, h, omega) * u);
}

// Exponent of the power of two nearest sd(Q) = sqrt(sum lambda^2 (2h + 4 omega)),
// summed relative to the largest |lambda| so that it overflows only where sd
// does; 0 where no scaling is needed or the spread is 0 or not finite.
int spreadExponent(const double *lambda, int m, const double *h, const double *omega) {
  double amax = 0.0;
  for (int j = 0; j < m; j++) amax = std::fmax(amax, std::fabs(lambda[j]));
  if (!(amax > 0.0 && amax < HUGE_VAL)) return 0;
  double t = 0.0;
  for (int j = 0; j < m; j++) {
    double r = lambda[j] / amax;
    t += r * r * (2.0 * h[j] + 4.0 * omega[j]);
  }
  double sd = amax * std::sqrt(t);
  if (!(sd > 0.0 && sd < HUGE_VAL)) return 0;
  // Within a factor of about 360 of 1 the integrator copes unscaled (and
  // is faster there with the form as given), so such forms are left alone.
  int e = static_cast<int>(std::lround(std::log2(sd)));
  return std::abs(e) <= 8 ? 0 : e;
}

void checkInterrupt(void *) { R_CheckUserInterrupt(); }

// Work since the last look for a user interrupt, in terms evaluated.
double sinceCheck = 0.0;

}  // namespace

// Set when the user interrupted an integral. An interrupt must not jump out
// of the integrator, which holds this routine's work areas; it is caught
// here, the integral ends on zeros, and the caller raises it once they are freed.
bool imhofInterrupted = false;

extern "C" {

void f(double *u, int n, void *ex) {
  const double *p = static_cast<const double *>(ex);
  int m = static_cast<int>(p[1]);
  const double *lambda = p + 2, *h = p + 2 + m, *omega = p + 2 + 2 * static_cast<size_t>(m);
  // A look costs a context; one every million terms is far below their cost.
  sinceCheck += static_cast<double>(n) * m;
  if (!imhofInterrupted && sinceCheck > 1E6) {
    sinceCheck = 0.0;
    if (!R_ToplevelExec(checkInterrupt, nullptr)) imhofInterrupted = true;
  }
  if (imhofInterrupted) {
    for (int i = 0; i < n; i++) u[i] = 0.0;
    return;
  }
  for (int i = 0; i < n; i++) u[i] = integrand(u[i], lambda, m, h, p[0], omega);
}

double theta(double *u, double *lambda, int *m, double *h, double *x, double *omega) {
  return thetaAt(*u, lambda, *m, h, *x, omega);
}

double rho(double *u, double *lambda, int *m, double *h, double *omega) {
  return rhoAt(*u, lambda, *m, h, omega);
}

double imhoffunc(double *u, double *lambda, int *m, double *h, double *x, double *omega) {
  return integrand(*u, lambda, *m, h, *x, omega);
}

void probQsupx(double *x, double *lambda, int *m, double *h, double *omega, double *Qx,
               double *epsabs, double *epsrel, int *limit) {
  // No block or work area can be sized from these; an error estimate of
  // +Inf tells the caller that nothing was integrated.
  if (*m < 0 || *limit < 1 || *limit > INT_MAX / 4) {
    *Qx = R_NaN;
    *epsabs = R_PosInf;
    return;
  }
  imhofInterrupted = false;
  size_t mm = static_cast<size_t>(*m);
  double *block = static_cast<double *>(std::malloc(sizeof(double) * (3 * mm + 2)));
  int *iwork = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(*limit)));
  int lenw = 4 * *limit;
  double *work = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(lenw)));
  if (block && iwork && work) {
    // The integral is unchanged by u = v / s with lambda and x divided by s.
    // With s the power of two nearest the standard deviation of Q, the
    // integrand's features lie near v = 1, where the integrator's map of
    // (0, inf) looks; unscaled, a form of very large or small spread hides
    // them near 0 or far out, and the integrator may see only zeros. A
    // power of two scales exactly.
    int e = spreadExponent(lambda, *m, h, omega);
    block[0] = std::ldexp(*x, -e);
    block[1] = static_cast<double>(*m);
    for (size_t j = 0; j < mm; j++) {
      block[2 + j] = std::ldexp(lambda[j], -e);
      block[2 + mm + j] = h[j];
      block[2 + 2 * mm + j] = omega[j];
    }
    double bound = 0.0, result = 0.0, abserr = 0.0;
    int inf = 1, neval = 0, ier = 0, last = 0;
    Rdqagi(f, block, &bound, &inf, epsabs, epsrel, &result, &abserr, &neval, &ier, limit,
           &lenw, &last, iwork, work);
    *Qx = imhofInterrupted ? R_NaN : result / M_PI + 0.5;
    *epsabs = imhofInterrupted ? R_PosInf : abserr;
  } else {
    *Qx = R_NaN;
    *epsabs = R_PosInf;
  }
  std::free(block);
  std::free(iwork);
  std::free(work);
}

}  // extern "C"
