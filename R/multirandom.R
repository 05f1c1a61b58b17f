## Random vectors of the multivariate noncentral hypergeometric distributions,
## with rhyper's count argument and rmultinom's layout: one column per
## vector, one row per color.

## The validated arguments; `call` is the user's, for the messages.
multi_random_args <- function(nran, m, n, odds, precision, call) recycled(call, list(
  nran = as_nran(nran),
  m = as_count(m, "m"),
  n = single(as_count(n, "n"), "n"),
  odds = as_odds(odds),
  precision = single(as_precision(precision), "precision")))

## One vector comes back plain, more as a matrix; rows are the colors of m.
multi_random_result <- function(res, m) {
  if (is.matrix(res)) rownames(res) <- names(m)
  else names(res) <- names(m)
  res
}

rMFNCHypergeo <- function(nran, m, n, odds = rep(1, length(m)), precision = 1e-7) {
  a <- multi_random_args(nran, m, n, odds, precision, sys.call())
  # As rmultinom(0, ...): no vectors, whatever the urn.
  if (a$nran == 0L) return(matrix(integer(), length(m), 0L, dimnames = list(names(m), NULL)))
  # .Call in the function's own frame, so that native errors name the user's call.
  res <- .Call(C_rMFNCHypergeo, a$nran, a$m, a$n, a$odds, a$precision)
  multi_random_result(res, m)
}

rMWNCHypergeo <- function(nran, m, n, odds = rep(1, length(m)), precision = 1e-7) {
  a <- multi_random_args(nran, m, n, odds, precision, sys.call())
  if (a$nran == 0L) return(matrix(integer(), length(m), 0L, dimnames = list(names(m), NULL)))
  res <- .Call(C_rMWNCHypergeo, a$nran, a$m, a$n, a$odds, a$precision)
  multi_random_result(res, m)
}
