// Distribution of quadratic forms in normal variables: Davies' numerical
// inversion (qfc), Imhof's integral (probQsupx and its integrand) and
// Farebrother's series (ruben). Plain .C routines: pointers in, results
// written back, faults reported through codes, never through R's errors.
#ifndef BRENVIK_QUADFORM_H
#define BRENVIK_QUADFORM_H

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

#endif
