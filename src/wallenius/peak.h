// The integral methods' pieces that the two-color and the many-color engines
// share (the large-urn threshold, the search for r, the peak's curvature,
// Laplace's series, the quadrature step, the inflection search and the
// stepping outward), and the two-color peak that the sampler's acceptance
// test also uses. Where the engines differ, in their colors and in the
// integrand's order of operations, the caller passes them.
#ifndef BRENVIK_WALLENIUS_PEAK_H
#define BRENVIK_WALLENIUS_PEAK_H

#include "wallenius.h"

#include <cmath>

// Above this many items the sum of the ln C(m_i, x_i) is a difference of
// log-factorials near 2e10, whose rounding (about 4e-6) passes into every
// probability; the integrand is then formed from binomial densities, and
// equal weights from R's hypergeometric density.
const double LARGE_URN = 1E6;

// phi(1/2), the log-integrand at its peak without the binomial factor; also
// the scaled weights rho_j = r w_j and Q_j = q_j / (1 - q_j), q_j = 2^-rho_j.
double peakLog(const CWalleniusNCHypergeometric &w, double rho[2], double Q[2]);

// findpars for w.x, giving its failure message back instead of ending the
// call (nullptr when the peak parameters are set).
const char *solvePeak(CWalleniusNCHypergeometric &w);

// Newton-Raphson on z(r) = d - 1/r + sum_j x_j o_j / (1 - 2^(r o_j)), zero
// when the integrand peaks at t = 1/2, for weights o_j scaled so that
// 2^(r o_j) stays in range. eachColor(f) calls f(o_j, x_j) for every color
// that counts; terms with r o_j outside (0, 100) are negligible. The root
// goes to *root; a failure comes back as one of the two messages.
template <class EachColor>
const char *solveForR(EachColor eachColor, double d, double dinv, double rr, double tolerance,
                      const char *flatMessage, const char *slowMessage, double *root) {
  const double LN2 = 0.6931471805599453;
  double r1;
  int iterations = 0;
  for (;;) {
    double z = d - 1. / rr, zd = 1. / (rr * rr);
    eachColor([&](double o, double xj) {
      double ro = o * rr;
      if (!(ro > 0. && ro < 100.)) return;
      double y, p = pow2_1(ro, &y), a = o / p;
      z += xj * a;
      zd += y * xj * a * a * LN2;
    });
    if (zd == 0.) return flatMessage;
    r1 = rr - z / zd;
    if (r1 <= dinv) r1 = 0.125 * rr + 0.875 * dinv;
    if (++iterations == 70) return slowMessage;
    if (std::fabs(r1 - rr) <= tolerance * r1) break;
    rr = r1;
  }
  *root = r1;
  return nullptr;
}

// phi''(1/2) = -4 sum_j x_j ((rho_j k_j)^2 + rho_j^2 k_j), k_j = -1/(1 - 2^rho_j),
// with the scale taken into each term: a weight rho_j = r w_j below about
// 1e-154 overflows k_j^2 although each term stays near 1/ln(2)^2.
// eachColor(f) calls f(rho_j, x_j); terms with rho_j outside (0, 300) are
// negligible.
template <class EachColor>
double scaledCurvature(EachColor eachColor) {
  double sum = 0.;
  eachColor([&](double rho, double xj) {
    if (!(rho > 0. && rho < 300.)) return;
    double rk = -rho / pow2_1(rho);
    sum += xj * (rk * rk + rho * rk);
  });
  return -4. * sum;
}

// Laplace's series has terms up to this degree; eta rows hold one more.
const int LAPLACE_MAXDEG = 40;

// The integral of f / f(1/2) around t = 1/2 by Laplace's method, with the
// series in the higher derivatives of phi, over the range that the accuracy
// sets (at most 1/2 +- 0.3). The colors j < colors enter with rho_j = r w_j,
// Q_j and their items taken x_j; eta is scratch, one row per color.
double laplaceSeries(int colors, const double *rho, const double *Q, const double *x,
                     double (*eta)[LAPLACE_MAXDEG + 1], double peakWidth, double peakCurvature,
                     double accuracy);

// 8-point Gauss-Legendre over [ta, tb] of exp(lnIntegrand(ln t)), where
// lnIntegrand includes the binomial factor; values of ln below -50 are
// negligible.
template <class LnIntegrand>
double gaussLegendreStep(double ta, double tb, LnIntegrand lnIntegrand) {
  // The digits the method was tuned with.
  static const double xval[8] = {-0.960289856498, -0.796666477414, -0.525532409916,
                                 -0.183434642496, 0.183434642496,  0.525532409916,
                                 0.796666477414,  0.960289856498};
  static const double weights[8] = {0.10122853629,  0.222381034453, 0.313706645878,
                                    0.362683783378, 0.362683783378, 0.313706645878,
                                    0.222381034453, 0.10122853629};
  double delta = 0.5 * (tb - ta), ab = 0.5 * (ta + tb), sum = 0.;
  for (int i = 0; i < 8; i++) {
    double y = lnIntegrand(std::log(ab + delta * xval[i]));
    if (y > -50.) sum += weights[i] * std::exp(y);
  }
  return delta * sum;
}

// A zero of f''/f = phi'' + phi'^2 in (t_from, t_to) into *t; false when 20
// Newton steps do not settle, with *t at the last step (still inside the
// bracket). eachColor(f) calls f(rho_j, x_j) for every color that counts;
// rdm1 is r d - 1.
template <class EachColor>
bool findInflection(EachColor eachColor, double rdm1, double t_from, double t_to, double *tOut) {
  if (t_from == 0. && rdm1 <= 1.) {  // no inflection below the peak
    *tOut = 0.;
    return true;
  }
  double t = 0.5 * (t_from + t_to), t1;
  int iterations = 0;
  for (;;) {
    double log2t = std::log(t) * 1.4426950408889634;
    double Z1 = 0., Z2 = 0., Z3 = 0.;
    eachColor([&](double rh, double xj) {
      double q, q1 = pow2_1(rh * log2t, &q);
      double Q = q / q1;
      // t^rho below the double range: the color adds nothing, where a rho^3
      // beyond it would make 0 * inf.
      if (Q == 0.) return;
      Z1 -= rh * xj * Q;
      Z2 -= xj * Q * (rh * rh * Q + rh * (rh - 1.));
      Z3 -= xj * Q * (rh * (rh - 1.) * (rh - 2.) + Q * (3. * rh * rh * (rh - 1.) + 2. * rh * rh * rh * Q));
    });
    double phi1 = (Z1 + rdm1) / t;
    double phi2 = (Z2 - rdm1) / (t * t);
    double phi3 = (Z3 + 2. * rdm1) / (t * t * t);
    // Pairs of iterations alternate between Newton on f''/f and on f''/f
    // with f'''/f as its slope, which escapes the other's slow cases.
    int v = (iterations >> 1) & 1;
    double g = phi1 * phi1 + phi2;
    double gd = phi3 + (2 + v) * phi1 * phi2 + v * phi1 * phi1 * phi1;
    if (t < 0.5) {
      if (g > 0.) t_from = t;
      else t_to = t;
      if (gd < 0.) t1 = t - g / gd;
      else t1 = t_from != 0. ? 0.5 * (t_from + t_to) : 0.2 * (t_from + t_to);
    } else {
      if (g < 0.) t_from = t;
      else t_to = t;
      if (gd > 0.) t1 = t - g / gd;
      else t1 = 0.5 * (t_from + t_to);
    }
    if (t1 >= t_to) t1 = 0.5 * (t + t_to);
    if (t1 <= t_from) t1 = 0.5 * (t + t_from);
    if (++iterations > 20) {
      *tOut = t1;
      return false;
    }
    if (std::fabs(t1 - t) <= 1E-5) {
      *tOut = t1;
      return true;
    }
    t = t1;
  }
}

// The integral of f over (0, 1), peaked at 1/2 with width w, from steps of
// step(ta, tb) (8-point rule with the binomial factor). A narrow peak takes
// symmetric steps outward from 1/2; otherwise each half steps outward from
// inflection(t_from, t_to), its inflection point, where f changes fastest.
template <class Step, class Inflection>
double integrateSteps(bool narrow, double w, double accuracy, Step step, Inflection inflection) {
  double sum;
  if (narrow) {
    double delta = accuracy < 1E-9 ? 0.5 * w : w;
    double ta = 0.5 + 0.5 * delta, tb;
    sum = step(1. - ta, ta);
    do {
      tb = ta + delta;
      if (tb > 1.) tb = 1.;
      double s1 = step(ta, tb);
      double s2 = step(1. - tb, 1. - ta);
      sum += s1 + s2;
      if (s1 + s2 < accuracy * sum) break;
      if (tb > 0.5 + w) delta *= 2.;
      ta = tb;
    } while (tb < 1.);
    return sum;
  }
  sum = 0.;
  for (int half = 0; half < 2; half++) {
    double t_from = 0.5 * half, t_to = 0.5 + 0.5 * half;
    double t_inf = inflection(t_from, t_to);
    double delta0 = t_to - t_inf < t_inf - t_from ? t_to - t_inf : t_inf - t_from;
    delta0 *= 0.14285714285714285;
    if (delta0 < 1E-4) delta0 = 1E-4;
    double delta = delta0, ta = t_inf, tb, s1;
    do {
      tb = ta + delta;
      if (tb > t_to - 0.25 * delta) {
        sum += step(ta, t_to);
        break;
      }
      sum += s1 = step(ta, tb);
      delta *= 2.;
      if (s1 < sum * 1E-4) delta *= 8.;
      ta = tb;
    } while (ta < t_to);
    if (t_inf != 0.) {
      delta = delta0;
      tb = t_inf;
      do {
        ta = tb - delta;
        if (ta < t_from + 0.25 * delta) {
          sum += step(t_from, tb);
          break;
        }
        sum += s1 = step(ta, tb);
        delta *= 2.;
        if (s1 < sum * 1E-4) delta *= 8.;
        tb = ta;
      } while (ta > t_from);
    }
  }
  return sum;
}

#endif
