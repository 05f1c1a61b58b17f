## Distribution of Q = sum(lambda * X) + sigma * X0 by inverting its moment
## generating function along the steepest-descent path through the
## saddlepoint: relative accuracy in both tails, and log-probabilities beyond
## the range of doubles. One native call answers every q against one form.

## The arguments checked with messages that name the one at fault, then the
## one native call; the front door comes here only when that call has
## refused the arguments as given.
saddle_run <- function(q, lambda, df, ncp, sigma, lower.tail, log.p) {
  q <- qf_points(q)
  tm <- qf_terms(lambda, df, ncp, whole_df = FALSE)
  sigma <- qf_scalar(sigma, "sigma", min = -Inf)
  p <- qf_checked(.Call(C_qfsaddle, q, tm$lambda, tm$df, tm$ncp, sigma, lower.tail, log.p))
  if (anyNA(p)) saddle_lost(p, q, tm$lambda, tm$df, tm$ncp)
  p
}

## A point with no value is NA, with one warning for the call. A term with
## a noncentrality but no df is declined away from the end at 0, not lost
## to accuracy.
saddle_lost <- function(p, q, lambda, df, ncp) {
  lost <- sum(is.na(p) & !is.na(q))
  if (lost == 0L) return(invisible())
  r <- length(lambda)
  cutless <- any(lambda != 0 & rep_len(df, r) == 0 & rep_len(ncp, r) > 0)
  what <- if (cutless) "declines a noncentral term of 0 df here" else
    "the inversion did not reach its accuracy"
  warning(sprintf("the saddlepoint method: %s at %d of %d points, result NA", what, lost,
                  length(q)), call. = FALSE)
}
