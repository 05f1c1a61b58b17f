## Wallenius' noncentral hypergeometric distribution: probabilities,
## cumulative probabilities, quantiles, moments and the mode, dhyper-style
## and argument for argument like the Fisher's functions.

dWNCHypergeo <- function(x, m1, m2, n, odds, precision = 1e-7) {
  x <- as_outcome(x, "x")
  params <- urn_params(m1, m2, n, odds, precision)
  na_outcomes(univariate_vector(C_dWNCHypergeo, x, params), x)
}

pWNCHypergeo <- function(q, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
  q <- as_outcome(q, "q")
  params <- urn_params(m1, m2, n, odds, precision)
  lower.tail <- as_flag(lower.tail, "lower.tail")
  na_outcomes(univariate_vector(C_pWNCHypergeo, q, params, lower.tail), q)
}

qWNCHypergeo <- function(p, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
  if (!is.numeric(p) && !is.logical(p))
    stop("`p` must be numeric", call. = FALSE)
  p <- as.double(p)
  if (any(!is.na(p) & (p < 0 | p > 1)))
    warning("`p` outside [0, 1] gives NA", call. = FALSE)
  params <- urn_params(m1, m2, n, odds, precision)
  lower.tail <- as_flag(lower.tail, "lower.tail")
  univariate_vector(C_qWNCHypergeo, p, params, lower.tail, result = integer())
}

momentsWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7, moment = 1) {
  params <- urn_params(m1, m2, n, odds, precision)
  params$moment <- as_count(moment, "moment")
  if (!all(params$moment %in% 1:2))
    stop("`moment` must be 1 (mean) or 2 (variance)", call. = FALSE)
  univariate_scalar(C_momentsWNCHypergeo, params)
}

meanWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsWNCHypergeo(m1, m2, n, odds, precision, moment = 1)

varWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsWNCHypergeo(m1, m2, n, odds, precision, moment = 2)

modeWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7) {
  params <- urn_params(m1, m2, n, odds, precision)
  univariate_scalar(C_modeWNCHypergeo, params, result = integer())
}
