// Registration of every native routine R calls: .Call entry points of the
// noncentral hypergeometric family and .C routines of the quadratic forms.
#include "interface.h"

#include <R_ext/Rdynload.h>

#define CALLDEF(name, n) {#name, (DL_FUNC)&name, n}

extern "C" SEXP probeNumeric(SEXP, SEXP, SEXP);

static const R_CallMethodDef callMethods[] = {
    // Internal: engine functions for the test suite
    CALLDEF(probeNumeric, 3),
    {NULL, NULL, 0}};

static const R_CMethodDef cMethods[] = {
    {NULL, NULL, 0}};

extern "C" void R_init_Brenvik(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
