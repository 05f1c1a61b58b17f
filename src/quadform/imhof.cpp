// Imhof's method: P(Q > x) as 1/2 plus the integral of sin(theta(u)) /
// (u rho(u)) over (0, inf), left to R's adaptive integrator (QUADPACK DQAGI).
// J. P. Imhof (1961), Biometrika 48, 419-426.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Applic.h>
#include <Rinternals.h>
#include <Rmath.h>

#include "quadform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// The integrand's block (x, m, lambda, h, omega). The integral is unchanged
// by u = v / s with lambda and x divided by s. With s the power of two
// nearest the standard deviation of Q, the integrand's features lie near
// v = 1, where the integrator's map of (0, inf) looks; unscaled, a form of
// very large or small spread hides them near 0 or far out, and the
// integrator may see only zeros. A power of two scales exactly.
void fillBlock(double *block, double x, const double *lambda, int m, const double *h,
               const double *omega) {
  size_t mm = static_cast<size_t>(m);
  int e = spreadExponent(lambda, m, h, omega);
  block[0] = std::ldexp(x, -e);
  block[1] = static_cast<double>(m);
  for (size_t j = 0; j < mm; j++) {
    block[2 + j] = std::ldexp(lambda[j], -e);
    block[2 + mm + j] = h[j];
    block[2 + 2 * mm + j] = omega[j];
  }
}

// The 10-point Gauss-Legendre rule on [-1, 1], its nodes found by Newton's
// method on P_10 from Chebyshev's guesses: half of them, by symmetry.
struct Legendre10 {
  double node[5], weight[5];
  Legendre10() {
    const int n = 10;
    for (int i = 0; i < 5; i++) {
      double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 1.0;
      for (int it = 0; it < 100; it++) {
        double p0 = 1.0, p1 = z;
        for (int k = 2; k <= n; k++) {
          double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
          p0 = p1, p1 = p2;
        }
        dp = n * (z * p1 - p0) / (z * z - 1.0);
        double dz = p1 / dp;
        z -= dz;
        if (std::fabs(dz) < 1e-16) break;
      }
      node[i] = z;
      weight[i] = 2.0 / ((1.0 - z * z) * dp * dp);
    }
  }
};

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
    fillBlock(block, *x, lambda, *m, h, omega);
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

bool probQsupxSplit(double x, const double *lambda, int m, const double *h, const double *omega,
                    double epsabs, double *Qx, double *abserr) {
  // Imhof's integrand sin(theta(u)) / (u rho(u)) oscillates at the rate
  // theta'(u), which tends to -x / 2. Given many periods at once the
  // integrator can settle on a wrong value with a small error estimate: its
  // rules agree by aliasing (3e-5 off with an estimate of 2e-9 for weights
  // 2.1, 0.9, 0.4, 0.1 at x = 32.18, and 7.9e-5 given as 2.7e-5 at 34.49 over
  // (0, inf)). So the integral is summed by pieces of at most half a period
  // of theta and 1 / max |lambda|, where the integrand is analytic in an
  // ellipse of parameter 4 about the piece (its singularities lie
  // 1 / |lambda_j| off the axis), each by the 10-point Gauss-Legendre rule,
  // some 1e-12 of the piece. It stops where what is left is below the
  // accuracy: by Jensen's inequality rho(u) >= rho(U) (u / U)^(k_U / 2) for
  // u >= U, with k_U = sum h_j a_j, a_j = lambda_j^2 U^2 / (1 + lambda_j^2 U^2),
  // so the rest is at most 2 / (k_U rho(U)). Past 20 / min |lambda| the
  // half periods' sums alternate smoothly, and their partial sums averaged
  // eight times over end the sum once they settle. False, to leave the
  // point to the integrator, where that would take too many pieces.
  if (!(epsabs > 0.0) || m < 1) return false;
  size_t mm = static_cast<size_t>(m);
  std::vector<double> block(3 * mm + 2);
  fillBlock(block.data(), x, lambda, m, h, omega);
  const double xs = block[0], *ls = block.data() + 2;
  double lmin = R_PosInf, lmax = 0.0;
  for (size_t j = 0; j < mm; j++) {
    if (ls[j] == 0.0 || (h[j] == 0.0 && omega[j] == 0.0)) continue;
    lmin = std::fmin(lmin, std::fabs(ls[j]));
    lmax = std::fmax(lmax, std::fabs(ls[j]));
  }
  if (!(lmax > 0.0) || !(xs != 0.0)) return false;
  const double half = 2.0 * M_PI / std::fabs(xs), budget = 0.25 * epsabs;
  const int r = static_cast<int>(std::fmax(1.0, std::ceil(half * lmax)));
  const double settle = 20.0 / lmin;
  const long most = static_cast<long>(2e8 / (14.0 * static_cast<double>(mm)));
  // theta'(u) and ln rho(u) and k_u of the bound.
  auto rate = [&](double u) {
    double d = -0.5 * xs;
    for (size_t j = 0; j < mm; j++) {
      double l = ls[j], s = l * l * u * u, w = 1.0 / (1.0 + s);
      d += 0.5 * l * w * (h[j] + omega[j] * (1.0 - s) * w);
    }
    return std::fabs(d);
  };
  auto rest = [&](double u) {
    double lnRho = 0.0, k = 0.0;
    for (size_t j = 0; j < mm; j++) {
      double s = ls[j] * ls[j] * u * u, a = s / (1.0 + s);
      lnRho += 0.25 * h[j] * std::log1p(s) + 0.5 * omega[j] * a;
      k += h[j] * a;
    }
    return k > 0.0 ? std::exp(M_LN2 - std::log(k) - lnRho) : R_PosInf;
  };

  static const Legendre10 rule;
  imhofInterrupted = false;
  std::vector<double> sums;  // partial sums at the ends of half periods, past settle
  double total = 0.0, previous = R_NaN, u = 0.0;
  int inHalf = 0;
  const int K = 8;
  for (long i = 0; i < most; i++) {
    double len;
    if (u >= settle) {
      len = half / r;
    } else {
      len = std::fmin(1.0 / lmax, settle - u);
      double fastest = std::fmax(rate(u), rate(u + len));
      if (fastest * len > M_PI) len = M_PI / fastest;
    }
    double mid = u + 0.5 * len, us[10], piece = 0.0;
    for (int j = 0; j < 5; j++)
      us[2 * j] = mid - 0.5 * len * rule.node[j], us[2 * j + 1] = mid + 0.5 * len * rule.node[j];
    f(us, 10, block.data());
    if (imhofInterrupted) return true;  // the caller raises it
    for (int j = 0; j < 5; j++) piece += rule.weight[j] * (us[2 * j] + us[2 * j + 1]);
    total += 0.5 * len * piece;
    bool past = u >= settle;
    u += len;
    double left = rest(u);
    if (left <= budget) {
      *Qx = 0.5 + total / M_PI;
      *abserr = left;
      return true;
    }
    if (!past || ++inHalf < r) continue;
    inHalf = 0;
    sums.push_back(total);
    if (sums.size() < K + 2) continue;
    // Averaging neighbours cancels the alternation; eight times over, the
    // last nine sums' average by binomial weights.
    double estimate = 0.0, w = 1.0;
    for (int j = 0; j <= K; j++) {
      estimate += w * sums[sums.size() - 1 - j];
      w *= (double)(K - j) / (j + 1);
    }
    estimate /= 256.0;
    if (std::fabs(estimate - previous) <= budget) {
      *Qx = 0.5 + estimate / M_PI;
      *abserr = std::fabs(estimate - previous);
      return true;
    }
    previous = estimate;
  }
  return false;
}
