## Fisher's noncentral hypergeometric distribution (two colors): density,
## distribution function, quantiles, moments and mode, dhyper-style.

## Outcomes that were NA give NA, as dhyper does; the native code would
## treat them as lying below the support.
na_outcomes <- function(out, x) {
  if (length(out) > 0L && anyNA(x)) out[is.na(rep_len(x, length(out)))] <- NA
  out
}

dFNCHypergeo <- function(x, m1, m2, n, odds, precision = 1e-7) {
  x <- as_outcome(x, "x")
  params <- urn_params(m1, m2, n, odds, precision)
  na_outcomes(univariate_vector(C_dFNCHypergeo, x, params), x)
}

pFNCHypergeo <- function(q, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
  q <- as_outcome(q, "q")
  params <- urn_params(m1, m2, n, odds, precision)
  lower.tail <- as_flag(lower.tail, "lower.tail")
  na_outcomes(univariate_vector(C_pFNCHypergeo, q, params, lower.tail), q)
}

qFNCHypergeo <- function(p, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
  if (!is.numeric(p) && !is.logical(p))
    stop("`p` must be numeric", call. = FALSE)
  p <- as.double(p)
  if (any(!is.na(p) & (p < 0 | p > 1)))
    warning("`p` outside [0, 1] gives NA", call. = FALSE)
  params <- urn_params(m1, m2, n, odds, precision)
  lower.tail <- as_flag(lower.tail, "lower.tail")
  univariate_vector(C_qFNCHypergeo, p, params, lower.tail, result = integer())
}

momentsFNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7, moment = 1) {
  params <- urn_params(m1, m2, n, odds, precision)
  params$moment <- as_count(moment, "moment")
  if (!all(params$moment %in% 1:2))
    stop("`moment` must be 1 (mean) or 2 (variance)", call. = FALSE)
  univariate_scalar(C_momentsFNCHypergeo, params)
}

meanFNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsFNCHypergeo(m1, m2, n, odds, precision, moment = 1)

varFNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsFNCHypergeo(m1, m2, n, odds, precision, moment = 2)

modeFNCHypergeo <- function(m1, m2, n, odds) {
  params <- urn_params(m1, m2, n, odds)
  univariate_scalar(C_modeFNCHypergeo, params, result = integer())
}
