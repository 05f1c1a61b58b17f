## Fisher's noncentral hypergeometric distribution (two colors): density,
## distribution function, quantiles, moments and mode, dhyper-style.
## The univariate functions of both families share one shape: a thin wrapper
## that hands every argument to a native routine, which recycles them as
## dhyper does, checks each element, and keeps the names and dims of x.
## Without a precision, d, p and q are accurate to double precision on
## either scale; a precision given selects the probability tables of that
## accuracy.

dFNCHypergeo <- function(x, m1, m2, n, odds, precision = NULL, log = FALSE)
  .Call(C_dFNCvec, x, m1, m2, n, odds, precision, log)

pFNCHypergeo <- function(q, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
                         log.p = FALSE)
  .Call(C_pFNCvec, q, m1, m2, n, odds, precision, lower.tail, log.p)

qFNCHypergeo <- function(p, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
                         log.p = FALSE)
  .Call(C_qFNCvec, p, m1, m2, n, odds, precision, lower.tail, log.p)

momentsFNCHypergeo <- function(m1, m2, n, odds, precision = NULL, moment = 1)
  .Call(C_momentsFNCvec, m1, m2, n, odds, precision, moment)

meanFNCHypergeo <- function(m1, m2, n, odds, precision = NULL)
  .Call(C_momentsFNCvec, m1, m2, n, odds, precision, 1L)

varFNCHypergeo <- function(m1, m2, n, odds, precision = NULL)
  .Call(C_momentsFNCvec, m1, m2, n, odds, precision, 2L)

modeFNCHypergeo <- function(m1, m2, n, odds)
  .Call(C_modeFNCvec, m1, m2, n, odds)
