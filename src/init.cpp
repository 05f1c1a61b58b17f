// Registration of every native routine R calls: .Call entry points of the
// noncentral hypergeometric family and .C routines of the quadratic forms.
#include "interface.h"

#include <R_ext/Rdynload.h>

// Through void (*)(void), which converts to and from any function type
// without a -Wcast-function-type warning.
#define ROUTINE(name) reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(&name))
#define CALLDEF(name, n) {#name, ROUTINE(name), n}
#define CDEF(name, n) {#name, ROUTINE(name), n, NULL}

extern "C" SEXP probeNumeric(SEXP, SEXP, SEXP);

// Fisher's univariate distribution
extern "C" SEXP probeFishers(SEXP, SEXP, SEXP);

// Wallenius' univariate distribution
extern "C" SEXP probeWallenius(SEXP, SEXP, SEXP);

// Wallenius' multivariate distribution
extern "C" SEXP probeMultiWallenius(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// Random variates of the univariate distributions
extern "C" SEXP probeRandom(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
extern "C" SEXP probeClock(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// Random variates of the multivariate distributions
extern "C" SEXP probeMultiRandom(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

// Quadratic forms in normal variables
#include "quadform.h"
extern "C" SEXP probeImhof(SEXP, SEXP, SEXP, SEXP, SEXP);
extern "C" SEXP qfcPoints(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
extern "C" SEXP probQsupxPoints(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
extern "C" SEXP rubenPoints(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
extern "C" SEXP qfsaddle(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

static const R_CallMethodDef callMethods[] = {
    // Internal: engine functions for the test suite
    CALLDEF(probeNumeric, 3),
    // Fisher's univariate distribution
    CALLDEF(dFNCHypergeo, 6),
    CALLDEF(pFNCHypergeo, 7),
    CALLDEF(qFNCHypergeo, 7),
    CALLDEF(momentsFNCHypergeo, 6),
    CALLDEF(modeFNCHypergeo, 4),
    CALLDEF(probeFishers, 3),
    // Wallenius' univariate distribution
    CALLDEF(dWNCHypergeo, 6),
    CALLDEF(pWNCHypergeo, 7),
    CALLDEF(qWNCHypergeo, 7),
    CALLDEF(momentsWNCHypergeo, 6),
    CALLDEF(modeWNCHypergeo, 5),
    CALLDEF(probeWallenius, 3),
    // Multivariate distributions
    CALLDEF(dMFNCHypergeo, 5),
    CALLDEF(momentsMFNCHypergeo, 4),
    CALLDEF(dMWNCHypergeo, 5),
    CALLDEF(momentsMWNCHypergeo, 4),
    CALLDEF(probeMultiWallenius, 6),
    // Random variates of the univariate distributions
    CALLDEF(rFNCHypergeo, 6),
    CALLDEF(rWNCHypergeo, 6),
    CALLDEF(probeRandom, 7),
    CALLDEF(probeClock, 6),
    // The exported univariate functions, vectorised over every argument
    CALLDEF(dFNCvec, 7),
    CALLDEF(pFNCvec, 8),
    CALLDEF(qFNCvec, 8),
    CALLDEF(rFNCvec, 6),
    CALLDEF(momentsFNCvec, 6),
    CALLDEF(momentsMFNCwide, 4),
    CALLDEF(dMFNCwide, 6),
    CALLDEF(dMWNClog, 5),
    CALLDEF(momentsMWNCrings, 5),
    CALLDEF(modeFNCvec, 4),
    CALLDEF(dWNCvec, 7),
    CALLDEF(pWNCvec, 8),
    CALLDEF(qWNCvec, 8),
    CALLDEF(rWNCvec, 6),
    CALLDEF(momentsWNCvec, 6),
    CALLDEF(modeWNCvec, 5),
    // Random variates of the multivariate distributions
    CALLDEF(rMFNCHypergeo, 5),
    CALLDEF(rMWNCHypergeo, 5),
    CALLDEF(probeMultiRandom, 6),
    // Estimators of odds and urn contents, univariate and multivariate
    CALLDEF(oddsFNCHypergeo, 5),
    CALLDEF(oddsWNCHypergeo, 5),
    CALLDEF(numFNCHypergeo, 5),
    CALLDEF(numWNCHypergeo, 5),
    CALLDEF(oddsFNCvec, 5),
    CALLDEF(oddsWNCvec, 5),
    CALLDEF(numFNCvec, 5),
    CALLDEF(numWNCvec, 5),
    CALLDEF(oddsMFNCHypergeo, 4),
    CALLDEF(oddsMWNCHypergeo, 4),
    CALLDEF(numMFNCHypergeo, 5),
    CALLDEF(numMWNCHypergeo, 5),
    // Quadratic forms in normal variables
    CALLDEF(probeImhof, 5),
    CALLDEF(qfcPoints, 8),
    CALLDEF(probQsupxPoints, 7),
    CALLDEF(rubenPoints, 7),
    CALLDEF(qfsaddle, 7),
    {NULL, NULL, 0}};

static const R_CMethodDef cMethods[] = {
    // Quadratic forms in normal variables
    CDEF(qfc, 11),
    CDEF(probQsupx, 9),
    CDEF(ruben, 11),
    {NULL, NULL, 0, NULL}};

extern "C" void R_init_Brenvik(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
