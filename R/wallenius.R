## Wallenius' noncentral hypergeometric distribution: probabilities,
## cumulative probabilities, quantiles, moments and the mode, dhyper-style
## and argument for argument like the Fisher's functions.

dWNCHypergeo <- function(x, m1, m2, n, odds, precision = NULL, log = FALSE)
  .Call(C_dWNCvec, x, m1, m2, n, odds, precision, log)

pWNCHypergeo <- function(q, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
                         log.p = FALSE)
  .Call(C_pWNCvec, q, m1, m2, n, odds, precision, lower.tail, log.p)

qWNCHypergeo <- function(p, m1, m2, n, odds, precision = NULL, lower.tail = TRUE,
                         log.p = FALSE)
  .Call(C_qWNCvec, p, m1, m2, n, odds, precision, lower.tail, log.p)

momentsWNCHypergeo <- function(m1, m2, n, odds, precision = NULL, moment = 1)
  .Call(C_momentsWNCvec, m1, m2, n, odds, precision, moment)

meanWNCHypergeo <- function(m1, m2, n, odds, precision = NULL)
  .Call(C_momentsWNCvec, m1, m2, n, odds, precision, 1L)

varWNCHypergeo <- function(m1, m2, n, odds, precision = NULL)
  .Call(C_momentsWNCvec, m1, m2, n, odds, precision, 2L)

modeWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  .Call(C_modeWNCvec, m1, m2, n, odds, precision)
