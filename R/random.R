## Random variates of the univariate noncentral hypergeometric distributions,
## with rhyper's conventions: the number of variates first (a count, or a
## vector whose length is the count), then parameters that recycle over the
## variates, each drawn with its own parameters.

rFNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  .Call(C_rFNCvec, nran, m1, m2, n, odds, precision)

rWNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  .Call(C_rWNCvec, nran, m1, m2, n, odds, precision)
