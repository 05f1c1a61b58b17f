## Random vectors of the multivariate noncentral hypergeometric distributions,
## with rhyper's count argument and rmultinom's layout: one column per
## vector, one row per color.

## One vector comes back plain, more as a matrix; rows are the colors of m.
multi_random_result <- function(res, m) {
  if (is.matrix(res)) rownames(res) <- names(m)
  else names(res) <- names(m)
  res
}

## As rmultinom(0, ...): no vectors, whatever the urn.
no_vectors <- function(m) matrix(integer(), length(m), 0L, dimnames = list(names(m), NULL))

rMFNCHypergeo <- function(nran, m, n, odds = rep(1, length(m)), precision = 1e-7) {
  call <- sys.call()
  count <- in_call(call, as_nran(nran))
  u <- multi_urn(m, n, odds, precision, call)
  if (count == 0L) return(no_vectors(m))
  # .Call in the function's own frame, so that native errors name the user's call.
  res <- .Call(C_rMFNCHypergeo, count, u$m, u$n, u$odds, u$precision)
  multi_random_result(res, m)
}

rMWNCHypergeo <- function(nran, m, n, odds = rep(1, length(m)), precision = 1e-7) {
  call <- sys.call()
  count <- in_call(call, as_nran(nran))
  u <- multi_urn(m, n, odds, precision, call)
  if (count == 0L) return(no_vectors(m))
  res <- .Call(C_rMWNCHypergeo, count, u$m, u$n, u$odds, u$precision)
  multi_random_result(res, m)
}
