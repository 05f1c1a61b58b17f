// Davies' algorithm for the distribution of a quadratic form in normal
// variables: trapezoidal inversion of the characteristic function, with the
// step, truncation point and convergence factors chosen from error bounds.
// R. B. Davies (1980), Algorithm AS 155, Applied Statistics 29, 323-333.
#include "quadform.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

// 14 decimals, not the nearest double: the error bounds were tuned with it.
const double pi = 3.14159265358979;
const double pi2 = 6.28318530717958;
const double divisors[4] = {2.0, 1.4, 1.2, 1.1};

// Working state of one call, reset on entry. Abandonment is a flag rather
// than a jump: every routine returns as soon as it sees it, so the entry
// point always reaches its exit and frees the index array.
struct State {
  const double *lb, *nc;
  const int *n;
  int r, lim;
  double c;
  long long count;  // may reach lim + 1 for any int lim
  bool abandoned;
  double sigsq, mean, lmax, lmin;
  int *th;          // term indices by decreasing |lambda|
  bool ndtsrt;      // th still to be filled
  bool fail;        // cfcoef found the factor too costly
  double intl, ersm;
};
State st;

bool tick() {
  if (++st.count > st.lim) st.abandoned = true;
  return st.abandoned;
}

double expcut(double x) { return x < -50.0 ? 0.0 : std::exp(x); }

// ln(1 + x), or ln(1 + x) - x; the series keeps small x accurate. NaN takes
// the logarithm: the series would never meet its exact stopping test.
double lnplus(double x, bool whole) {
  if (!(std::fabs(x) <= 0.1)) return whole ? std::log(1.0 + x) : std::log(1.0 + x) - x;
  double q = x / (2.0 + x), t = 2.0 * q * q * q, g = whole ? 2.0 * q : -x * q;
  double q2 = q * q, j = 3.0, g1 = g + t / j;
  while (g1 != g) {
    j += 2.0;
    t *= q2;
    g = g1;
    g1 = g + t / j;
  }
  return g;
}

// Stable insertion sort: ties keep their index order.
void sortabs() {
  for (int j = 0; j < st.r; j++) {
    double y = std::fabs(st.lb[j]);
    int i = j;
    while (i > 0 && std::fabs(st.lb[st.th[i - 1]]) < y) {
      st.th[i] = st.th[i - 1];
      i--;
    }
    st.th[i] = j;
  }
  st.ndtsrt = false;
}

// Chernoff bound on the tail beyond cut, from the moment generating function.
double mgfbound(double u, double &cut) {
  if (tick()) return 0.0;
  double cp = u * st.sigsq, e = u * cp, w = 2.0 * u;
  for (int j = st.r - 1; j >= 0; j--) {
    double a = w * st.lb[j], b = 1.0 - a;
    cp += st.lb[j] * (st.nc[j] / b + st.n[j]) / b;
    e += st.nc[j] * ((a / b) * (a / b)) + st.n[j] * (a * a / b + lnplus(-a, false));
  }
  cut = cp;
  return expcut(-0.5 * e);
}

double cutpoint(double tol, double &u) {
  double uh = u, ul = 0.0, cl = st.mean, ch, cm;
  double b = uh > 0.0 ? 2.0 * st.lmax : 2.0 * st.lmin;
  double bound = mgfbound(uh / (1.0 + uh * b), ch);
  if (st.abandoned) return 0.0;
  while (bound > tol) {
    ul = uh;
    cl = ch;
    uh *= 2.0;
    bound = mgfbound(uh / (1.0 + uh * b), ch);
    if (st.abandoned) return 0.0;
  }
  while ((cl - st.mean) / (ch - st.mean) < 0.9) {
    double t = 0.5 * (ul + uh);
    bound = mgfbound(t / (1.0 + t * b), cm);
    if (st.abandoned) return 0.0;
    if (bound > tol) {
      ul = t;
      cl = cm;
    } else {
      uh = t;
      ch = cm;
    }
  }
  u = uh;
  return ch;
}

// Trapezoidal terms at (k + 1/2) step; an auxiliary sum (main unset) keeps
// only the part the convergence factor of variance tv would remove.
void trapsum(int kmax, double step, double tv, bool main) {
  double h = step / pi;
  for (int k = kmax; k >= 0; k--) {
    double u = (k + 0.5) * step, ph = -2.0 * u * st.c, ab = std::fabs(ph);
    double lm = -0.5 * st.sigsq * (u * u);
    for (int j = st.r - 1; j >= 0; j--) {
      double a = 2.0 * st.lb[j] * u, b = a * a;
      lm -= 0.25 * st.n[j] * lnplus(b, true);
      b = st.nc[j] * a / (1.0 + b);
      double z = st.n[j] * std::atan(a) + b;
      ph += z;
      ab += std::fabs(z);
      lm -= 0.5 * a * b;
    }
    double fk = h * expcut(lm) / u;
    if (!main) fk *= 1.0 - expcut(-0.5 * tv * (u * u));
    st.intl += std::sin(0.5 * ph) * fk;
    st.ersm += 0.5 * ab * fk;
  }
}

// Coefficient of tau^2 in the error a convergence factor causes at x.
double cfcoef(double x) {
  if (tick()) return 0.0;
  if (st.ndtsrt) sortabs();
  double z = std::fabs(x), sg = x > 0.0 ? 1.0 : -1.0, cnt = 0.0;
  for (int j = st.r - 1; j >= 0; j--) {
    int t = st.th[j];
    if (!(st.lb[t] * sg > 0.0)) continue;
    double w = std::fabs(st.lb[t]), z1 = z - w * (st.n[t] + st.nc[t]), z2 = w / 0.0866;
    if (z1 > z2) {
      z = z1;
      continue;
    }
    if (z > z2) z = z2;
    cnt = (z - z1) / w;
    for (int s = j - 1; s >= 0; s--) cnt += st.n[st.th[s]] + st.nc[st.th[s]];
    break;
  }
  if (cnt > 100.0) {
    st.fail = true;
    return 1.0;
  }
  return std::pow(2.0, cnt / 4.0) / (pi * (z * z));
}

double truncbound(double u, double tv) {
  if (tick()) return 0.0;
  double A = 0.0, L1 = 0.0, L2 = 0.0, B = (st.sigsq + tv) * (u * u);
  double L0 = 2.0 * B, w = 2.0 * u;
  long long D = 0;  // a sum of int degrees of freedom may pass INT_MAX
  for (int j = 0; j < st.r; j++) {
    double a = (w * st.lb[j]) * (w * st.lb[j]);
    A += st.nc[j] * a / (1.0 + a);
    if (a > 1.0) {
      L1 += st.n[j] * std::log(a);
      L2 += st.n[j] * lnplus(a, true);
      D += st.n[j];
    } else {
      L0 += st.n[j] * lnplus(a, true);
    }
  }
  A *= 0.5;
  L1 += L0;
  L2 += L0;
  double X = expcut(-A - 0.25 * L1) / pi, Y = expcut(-A - 0.25 * L2) / pi;
  double b1 = D == 0 ? 1.0 : 2.0 * X / static_cast<double>(D);
  double b2 = L2 > 1.0 ? 2.5 * Y : 1.0;
  if (b2 < b1) b1 = b2;
  double H = 0.5 * B;
  b2 = Y >= H ? 1.0 : Y / H;
  return b1 < b2 ? b1 : b2;
}

void seektrunc(double &u, double tol) {
  double w = u;
  double bound = truncbound(w / 4.0, 0.0);
  if (st.abandoned) return;
  if (bound > tol) {
    for (;;) {
      bound = truncbound(w, 0.0);
      if (st.abandoned) return;
      if (!(bound > tol)) break;
      w *= 4.0;
    }
  } else {
    w /= 4.0;
    for (;;) {
      bound = truncbound(w / 4.0, 0.0);
      if (st.abandoned) return;
      if (!(bound <= tol)) break;
      w /= 4.0;
    }
  }
  for (double d : divisors) {
    bound = truncbound(w / d, 0.0);
    if (st.abandoned) return;
    if (bound <= tol) w /= d;
  }
  u = w;
}

// Everything between the allocation and the exit of qfc. Returns early on a
// fault or abandonment; the caller turns abandonment into fault 4.
void davies(double sigma, double acc, double *trace, int *fault, double &res) {
  double V = st.sigsq;
  for (int j = 0; j < st.r; j++) {
    if (st.n[j] < 0 || st.nc[j] < 0.0) {
      *fault = 3;
      return;
    }
    double lj = st.lb[j];
    V += lj * lj * (2.0 * st.n[j] + 4.0 * st.nc[j]);
    st.mean += lj * (st.n[j] + st.nc[j]);
    if (lj > st.lmax) st.lmax = lj;
    else if (lj < st.lmin) st.lmin = lj;
  }
  if (V == 0.0) {
    res = st.c > 0.0 ? 1.0 : 0.0;
    return;
  }
  if (st.lmin == 0.0 && st.lmax == 0.0 && sigma == 0.0) {
    *fault = 3;
    return;
  }
  double sdev = std::sqrt(V), amax = st.lmax > -st.lmin ? st.lmax : -st.lmin;
  double utx = 16.0 / sdev, up = 4.5 / sdev, un = -4.5 / sdev;

  seektrunc(utx, 0.5 * acc);
  if (st.abandoned) return;
  if (st.c != 0.0 && amax > 0.07 * sdev) {
    double q = cfcoef(st.c);
    if (st.abandoned) return;
    if (st.fail) {
      st.fail = false;
    } else {
      double tausq = 0.25 * acc / q;
      double bound = truncbound(utx, tausq);
      if (st.abandoned) return;
      if (bound < 0.2 * acc) {
        st.sigsq += tausq;
        seektrunc(utx, 0.25 * acc);
        if (st.abandoned) return;
        trace[5] = std::sqrt(tausq);
      }
    }
  }
  trace[4] = utx;
  double acc1 = 0.5 * acc, L = st.lim;

  double intv, xnt;
  for (;;) {
    double d1 = cutpoint(acc1, up) - st.c;
    if (st.abandoned) return;
    if (d1 < 0.0) {
      res = 1.0;
      return;
    }
    double d2 = cutpoint(acc1, un);
    if (st.abandoned) return;
    d2 = st.c - d2;
    if (d2 < 0.0) {
      res = 0.0;
      return;
    }
    intv = pi2 / (d1 > d2 ? d1 : d2);
    // A spread of Q below the rounding of c and the mean leaves no range to
    // integrate over (an infinite step): no probability can be had. A NaN
    // step from NaN input is left to the term budget's test below.
    if (std::isinf(intv) || intv == 0.0) {
      *fault = 6;
      return;
    }
    xnt = utx / intv;
    double xntm = 3.0 / std::sqrt(acc1);
    if (!(xnt > 1.5 * xntm)) break;

    // Auxiliary integration: a convergence factor would shorten the main one.
    if (!(xntm <= L)) {  // also catches NaN before the cast below
      *fault = 1;
      return;
    }
    int ntm = static_cast<int>(std::floor(xntm + 0.5));
    double intv1 = utx / ntm, x = pi2 / intv1;
    if (x <= std::fabs(st.c)) break;
    double q1 = cfcoef(st.c - x);
    if (st.abandoned) return;
    double q2 = cfcoef(st.c + x);
    if (st.abandoned) return;
    double tausq = 0.33 * acc1 / (1.1 * (q1 + q2));
    if (st.fail) break;
    acc1 *= 0.67;
    trapsum(ntm, intv1, tausq, false);
    L -= xntm;
    st.sigsq += tausq;
    trace[2] += 1.0;
    trace[1] += ntm + 1.0;
    seektrunc(utx, 0.25 * acc1);
    if (st.abandoned) return;
    acc1 *= 0.75;
  }

  trace[3] = intv;
  if (!(xnt <= L)) {
    *fault = 1;
    return;
  }
  int nt = static_cast<int>(std::floor(xnt + 0.5));
  trapsum(nt, intv, 0.0, true);
  trace[2] += 1.0;
  trace[1] += nt + 1.0;
  trace[0] = st.ersm;
  // Overflow in a bound or a term: a NaN sum is no probability.
  if (!std::isfinite(st.intl) || !std::isfinite(st.ersm)) {
    *fault = 6;
    return;
  }
  res = 0.5 - st.intl;

  // Round-off: the error sum no longer registers a tenth of the accuracy.
  double x = st.ersm + acc / 10.0;
  for (double j : {1.0, 2.0, 4.0, 8.0})
    if (j * x == j * st.ersm) *fault = 2;
}

}  // namespace

extern "C" void qfc(double *lambda, double *ncp, int *df, int *r, double *sigma,
                    double *c, int *lim, double *acc, double *trace, int *fault,
                    double *result) {
  st = State();
  st.lb = lambda;
  st.nc = ncp;
  st.n = df;
  st.r = *r;
  st.lim = *lim;
  st.c = *c;
  st.ndtsrt = true;
  st.sigsq = *sigma * *sigma;
  double res = -1.0;
  for (int i = 0; i < 7; i++) trace[i] = 0.0;
  *fault = 0;

  // No terms need no index array; malloc(0) may legitimately return null.
  if (st.r < 0) {
    *fault = 5;
  } else if (st.r > 0 &&
             !(st.th = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(st.r))))) {
    *fault = 5;
  } else {
    // davies sets res only where it has a probability, so faults keep -1.
    davies(*sigma, *acc, trace, fault, res);
    if (st.abandoned) *fault = 4;
  }

  std::free(st.th);
  st.th = nullptr;
  trace[6] = static_cast<double>(st.count);
  *result = res;
}
