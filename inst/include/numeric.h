// Numerical support: logarithms of factorials, accurate forms of 1 - 2^q and
// ln(1 - x), the error function, the accuracy-to-width mapping and error
// reporting, shared by the distribution engines and the samplers.
#ifndef BRENVIK_NUMERIC_H
#define BRENVIK_NUMERIC_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <Rmath.h>

#include <cmath>
#include <new>

// Largest number of colors of a multivariate distribution; fixed at build time.
#ifndef MAXCOLORS
#define MAXCOLORS 10000
#endif

// An object built in R's transient memory, released when the R call ends.
// For the multivariate engines, whose MAXCOLORS arrays are too big for the
// C stack; their destructors are trivial, so nothing has to run at release.
template <class T, class... Args>
T *transientObject(Args... args) {
  return new (R_alloc(1, sizeof(T))) T(args...);
}

// Ends the current R call with the message; never returns.
[[noreturn]] void FatalError(const char *message);

double LnFac(int n);                  // ln(n!)
double LnFacr(double x);              // ln(x!) = ln Gamma(x + 1) for real x
double FallingFactorial(double a, double b);  // ln(a (a-1) ... (a-b+1))
double pow2_1(double q, double *y0 = nullptr);  // 1 - 2^q, stores 2^q in *y0
double log1mx(double x, double x1);   // ln(1 - x), x1 = 1 - x as the caller has it
double log1pow(double q, double x);   // x * ln(1 - e^q)
// ln(1 - e^l) for l <= 0, by whichever of expm1 and log1p keeps its digits.
inline double log1mexp(double l) {
  return l > -M_LN2 ? std::log(-std::expm1(l)) : std::log1p(-std::exp(l));
}
double Erf(double x);
int FloorLog2(float x);               // floor(log2 x) for positive normal x
int NumSD(double accuracy);           // standard deviations a table must span, 6..16

// ln(k!) - ln(sqrt(2 pi k) (k/e)^k) for whole k >= 0, and x ln(x/M) + M - x
// without cancellation near x = M: the parts of Loader's binomial form.
double StirlingError(double k);
double DevianceTerm(double x, double M);

// ln(choose(m, x) p^x q^(m - x)) for fixed whole x and m, given p and
// q = 1 - p separately so that each keeps its relative accuracy; relative
// error a few ulps of the result, for m up to 2e9.
class LnBinomialTerm {
 public:
  LnBinomialTerm(double x, double m);
  double operator()(double p, double q) const;
  // The same with ln p and ln q given too, for p or q that may underflow;
  // or with ln q alone, ln p taken only where the form needs it.
  double operator()(double p, double q, double lnp, double lnq) const;
  double operator()(double p, double q, double lnq) const;
  // Whether Loader's form serves, which needs neither logarithm.
  bool loader(double p, double q) const { return x > 0. && x < m && p >= 1E-290 && q >= 1E-290; }
  double x, m;
  double base;  // the Stirling and square-root parts, which depend on x and m only

 private:
  double loaderForm(double p, double q) const;  // where loader(p, q)
};

// A probability table of the univariate engines: values[i] belongs to
// x = xfirst + i and sum is their total. The engines' covering builders
// guarantee that the mass outside xfirst..xlast is below their accuracy times
// sum, or else the window is the whole support.
struct ProbabilityTable {
  double *values;
  int xfirst, xlast;
  double sum;
};

// The root of an increasing g on the bracket (lo, hi), into s (which holds
// the start), to a step of tol relative (absolute below 1); false when
// maxSteps steps have not converged. eval(s, dg) returns g(s) and sets dg
// to g'(s). Newton's steps give way to halving the bracket where a step
// would leave it or shrinks by less than half: from a start far from the
// root, plain steps on the mean equations grow by 1 or double.
template <class Eval>
bool increasingRoot(Eval eval, double lo, double hi, double &s, double tol, int maxSteps) {
  if (!(s > lo && s < hi)) s = 0.5 * (lo + hi);
  double stepBefore = hi - lo, step = stepBefore;
  for (int steps = 0; steps < maxSteps; steps++) {
    double dg = 0.;
    const double g = eval(s, dg);
    const double eps = tol * (std::fabs(s) > 1. ? std::fabs(s) : 1.);
    // Judged before the bracket moves: at the root s is an end of it.
    if (g == 0. || (dg > 0. && std::fabs(g / dg) <= eps)) return true;
    if (g < 0.) lo = s;
    else hi = s;
    const double newton = dg > 0. ? g / dg : HUGE_VAL;
    if (!(s - newton > lo && s - newton < hi) || std::fabs(2. * newton) > std::fabs(stepBefore)) {
      stepBefore = step;
      step = 0.5 * (hi - lo);
      s = lo + step;
    } else {
      stepBefore = step;
      step = newton;
      s -= newton;
    }
    if (hi - lo <= eps) return true;
  }
  return false;
}

// A two-color urn as the accurate log-scale engines see it: odds above 1
// are odds below 1 for the other color, with x' = n - x, so that each
// engine holds one orientation only.
struct CanonicalUrn {
  CanonicalUrn(int n, int m, int N, double odds);
  int n, xMin, xMax;       // the urn as given
  bool swap;               // the colors exchanged
  bool degenerate;         // a single outcome
  bool central;            // odds 1: the central distribution
  int m1, m2, cxMin, cxMax;  // the urn with odds w <= 1 and its support
  double w;
};

// NumSDev[i] is the z with P(|Z| > z) = 2^-(16 + 2i) for a standard normal Z.
extern const double NumSDev[13];

#endif
