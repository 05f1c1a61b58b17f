// Shared by the integral methods and the sampler's acceptance test.
#ifndef BRENVIK_WALLENIUS_PEAK_H
#define BRENVIK_WALLENIUS_PEAK_H

#include "wallenius.h"

// phi(1/2), the log-integrand at its peak without the binomial factor; also
// the scaled weights rho_j = r w_j and Q_j = q_j / (1 - q_j), q_j = 2^-rho_j.
double peakLog(const CWalleniusNCHypergeometric &w, double rho[2], double Q[2]);

// findpars for w.x, giving its failure message back instead of ending the
// call (nullptr when the peak parameters are set).
const char *solvePeak(CWalleniusNCHypergeometric &w);

#endif
