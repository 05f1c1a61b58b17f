## Random variates of the univariate noncentral hypergeometric distributions,
## with rhyper's conventions: the number of variates first (a count, or a
## vector whose length is the count), then parameters that recycle over the
## variates, each drawn with its own parameters.

## Like rhyper's nn: a count, or a vector whose length is the count (an
## empty one asks for none); the multivariate samplers check their count
## with it.
as_nran <- function(nran) {
  if (length(nran) != 1L) return(length(nran))
  count <- as_count(nran, "nran")
  if (count < 0L) stop("`nran` must not be negative", call. = FALSE)
  count
}

rFNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  .Call(C_rFNCvec, nran, m1, m2, n, odds, precision)

rWNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  .Call(C_rWNCvec, nran, m1, m2, n, odds, precision)
