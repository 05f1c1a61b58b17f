// Distribution of quadratic forms in normal variables: Davies' numerical
// inversion (qfc), Imhof's integral (probQsupx and its integrand) and
// Farebrother's series (ruben). Plain .C routines: pointers in, results
// written back, faults reported through codes, never through R's errors.
// Also the saddlepoint-contour inversion (CQuadFormSaddle), with relative
// accuracy in both tails, behind the .Call routine qfsaddle.
#ifndef BRENVIK_QUADFORM_H
#define BRENVIK_QUADFORM_H

#include <cstddef>
#include <limits>
#include <vector>

// R's vector type, as Rinternals.h declares it, so that the routines that
// use nothing of R need not include R's headers.
typedef struct SEXPREC *SEXP;

// Set by Imhof's integrand when the user interrupted it; see imhof.cpp.
extern bool imhofInterrupted;

extern "C" {

// P(Q < c) for Q = sum lambda_j X_j + sigma X_0 by Davies' method.
// trace[7] receives the diagnostics, *fault the fault code (0 = none;
// 6: a step or sum was not finite, so no probability, result -1).
void qfc(double *lambda, double *ncp, int *df, int *r, double *sigma,
         double *c, int *lim, double *acc, double *trace, int *fault,
         double *result);

// P(Q > x) by Imhof's integral. On return *epsabs holds the integrator's
// error estimate of the integral. With *m < 0 or *limit < 1 nothing is
// integrated: *Qx is NaN and *epsabs +Inf.
void probQsupx(double *x, double *lambda, int *m, double *h, double *omega,
               double *Qx, double *epsabs, double *epsrel, int *limit);

// The same integral summed by pieces of at most half a period, each by
// Gauss-Legendre, to Imhof's truncation bound or until the half periods'
// averaged partial sums settle: the integrator alone can take aliased
// agreement for convergence. *abserr is the error estimate; false, with
// nothing set, where that would take too many pieces.
bool probQsupxSplit(double x, const double *lambda, int m, const double *h, const double *omega,
                    double epsabs, double *Qx, double *abserr);

// The integrand in the vectorised form the integrator takes; ex is the
// block (x, m, lambda[m], h[m], omega[m]).
void f(double *u, int n, void *ex);
double theta(double *u, double *lambda, int *m, double *h, double *x,
             double *omega);
double rho(double *u, double *lambda, int *m, double *h, double *omega);
double imhoffunc(double *u, double *lambda, int *m, double *h, double *x,
                 double *omega);

// P(Q < c) and the density at c for a positive definite form by
// Farebrother's series. Completion codes: 0 converged, 4 maxit terms used
// without converging; 9 and 10 flag a probability outside [0, 1] and a
// negative density; 5 the working storage could not be allocated.
void ruben(double *lambda, int *mult, double *delta, int *n, double *c,
           double *mode, int *maxit, double *eps, double *dnsty, int *ifault,
           double *res);

}

// The form's arguments as the user gave them, in the common case that the
// .Call routines take without R's checks: plain finite double weights; per
// term values of length 1 or r, finite and non-negative (counts: integers,
// or doubles that are whole and within int); one finite double; TRUE or
// FALSE. The per-term arrays come back with r values, from R's transient
// memory where one value is recycled, or null where the vector is not of
// that kind; the routines then answer NULL, and the R layer checks the
// arguments with messages that name the one at fault.
bool qfWeightsAsGiven(SEXP lambda);
bool qfScalarAsGiven(SEXP v);
bool qfFlagAsGiven(SEXP v);
const double *qfPerTermAsGiven(SEXP v, std::ptrdiff_t r);  // r is an R_xlen_t
const int *qfCountsAsGiven(SEXP v, std::ptrdiff_t r);

// Farebrother's series for one form at many points. The mixing weights of
// the series depend on the form alone: they are made once, as far as the
// points need them. ruben is one form at one point.
class CRubenForm {
 public:
  CRubenForm(const double *lambda, const int *mult, const double *delta, int n,
             double mode, int maxit);
  ~CRubenForm();
  CRubenForm(const CRubenForm &) = delete;
  CRubenForm &operator=(const CRubenForm &) = delete;
  // As ruben for the point c > 0, with its fault codes; a fault of the
  // form itself (-j, 1 or 5) is given for every point.
  void point(double c, double eps, double *dnsty, int *ifault, double *res);

 private:
  double weight(long long t);

  const int *mult;
  const double *delta;
  int nt;
  long long T;
  int setupFault = 0;
  double beta = 0.0, kappa = 0.0;
  long long k = 0;       // a sum of int counts, in 64 bits
  double *store = nullptr, *g = nullptr, *p = nullptr, *B = nullptr, *w = nullptr;
  long long made = 0;    // w_1 ... w_made are made
};

// Q = sum lambda_j X_j + sigma X_0 with X_j noncentral chi-square of real
// df_j >= 0 and ncp_j >= 0, set up once for any number of points q.
class CQuadFormSaddle {
 public:
  CQuadFormSaddle(const double *lambda, const double *df, const double *ncp, int r,
                  double sigma);
  // log P(Q > q) and log P(Q <= q), each with relative accuracy near 1e-12;
  // false where the inversion could not be completed to that accuracy.
  bool logTails(double q, double *logUpper, double *logLower);

 private:
  bool saddleTails(double q, double *logUpper, double *logLower);
  bool farTails(double q, double *logUpper, double *logLower) const;
  double noncentralStep(double q, double phiHat) const;
  bool nearZero(double s) const;
  // 1 - 2 lambda_j s; next to a finite end, from the gap of the end's term
  // (gap > 0), which s alone gives to too few digits.
  double denominator(int j, double s, double gap) const;
  double endWeight(double side) const;  // the largest weight for side > 0, else the smallest
  // K_j(s) = -(df_j / 2) ln a + ncp_j lambda_j s / a, a = 1 - 2 lambda_j s and
  // lnA its logarithm, formed by the caller to the accuracy it needs.
  double cumulantTerm(int j, double s, double a, double lnA) const;
  double slope(double s, double q, double excess, double *curv, double *rho,
               double gap = -1.0) const;
  template <class Denominator>
  double slopeTerms(const Denominator &den, double s, double q, double excess, double *curv,
                    double *rho) const;
  bool saddlepoint(double q, double excess, double *sHat, double *gapHat) const;
  void deviation(double dr, double di, double *F, double *G, double *H) const;
  bool pathSums(double eta, double w, double scale, double residual, double *sum,
                double *error) const;

  std::vector<double> lam, dfs, ncps;  // merged terms, by increasing weight
  std::vector<int> wholeDf;            // df where it is 1 to 4, else 0
  std::vector<int> noncentral;         // the terms with ncp > 0
  int m;
  double unit;                        // the largest |weight| or sigma, taken as 1
  double sigma2, mean, dfSum, dfMin, step;
  bool cutless = false;               // a term with ncp but no df
  double sHi, sLo;                    // the domain of the generating function
  double supportLo, supportHi, atomAtZero;
  // The tail next to a finite end of the support (0) as its leading term,
  // ln C + (dfSum / 2) ln |q|, where |q| A is small.
  double endA = std::numeric_limits<double>::infinity(), endNcp = 0.0, endLnC = 0.0;
  bool endReady = false;
  // Set for the current q, with lengths in units of 1/sqrt(phi''(s^)):
  // 1 - 2 lambda_j s^, -2 lambda_j / that, s^, sigma^2 and phi'''(s^).
  std::vector<double> a, c;
  std::vector<double> ncpA;           // ncp_j / (1 - 2 lambda_j s^)
  std::vector<double> cHalfDf, c2HalfDf;  // c_j df_j / 2 and c_j^2 df_j / 2
  double sHatScaled = 0.0, sigma2S = 0.0, third = 0.0;
};

#endif
