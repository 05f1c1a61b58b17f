## The univariate functions of both families share one shape: a thin wrapper
## that hands every argument to a native routine, which recycles them as
## dhyper does, checks each element, and keeps the names and dims of x.
## Without a precision, d, p and q are accurate to double precision on
## either scale; a precision given selects the probability tables of that
## accuracy.

## A vector routine(first, <params in order>, ...) evaluated at every element
## of `first`, each with its own parameters when they are vectors; the
## estimators use it.
univariate_vector <- function(routine, first, params, ..., result = double()) {
  extra <- list(...)
  recycle_call(first, params, function(f, p)
    do.call(.Call, c(list(routine, f), unname(p), extra)), result)
}
