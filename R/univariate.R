## Glue between the exported univariate functions and their native entry
## points: validation of the urn arguments, then dhyper-style recycling.

## Validated urn parameters as a named list of vectors (`odds` may be absent,
## as for the estimators, and `precision` too).
urn_params <- function(m1, m2, n, odds, precision) {
  p <- list(m1 = as_count(m1, "m1"), m2 = as_count(m2, "m2"), n = as_count(n, "n"))
  if (!missing(odds)) p$odds <- as_odds(odds)
  if (!missing(precision)) p$precision <- as_precision(precision)
  p
}

## A vector routine(first, m1, m2, n, odds, precision, ...) evaluated at every
## element of `first`, each with its own parameters when they are vectors.
univariate_vector <- function(routine, first, params, ..., result = double()) {
  extra <- list(...)
  recycle_call(first, params, function(f, p)
    do.call(.Call, c(list(routine, f), unname(p), extra)), result)
}

## A scalar routine(m1, m2, n, odds, precision, ...) evaluated once per
## element of the recycled parameters.
univariate_scalar <- function(routine, params, ..., result = double()) {
  extra <- list(...)
  len <- max(lengths(params, use.names = FALSE))
  if (any(lengths(params, use.names = FALSE) == 0L)) return(result[0L])
  recycle_call(seq_len(len), params, function(f, p)
    rep_len(do.call(.Call, c(list(routine), unname(p), extra)), length(f)), result)
}
