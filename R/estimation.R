## Estimators that invert the approximate mean equations: odds from observed
## means for a known urn, or the urn contents for known odds.

## The warnings each native estimator can give, in the order it gives them.
.odds_warnings <- c("Cannot obtain high precision", "odds is indetermined",
                    "odds is infinite", "odds is zero with no precision")
.num_warnings <- c("Cannot obtain high precision",
                   "Zero odds conflicts with nonzero mean", "odds is indetermined")

## Evaluates `expr` and gives each warning once, in the order of `known`
## (others keep the order they came in), as coming from `call`. When a native call fails,
## only the precision warning stands: it is the one a single call gives
## before its errors, and the others describe a result that is discarded.
once_each <- function(expr, known, call) {
  seen <- character()
  give <- function() {
    msgs <- unique(seen)
    msgs <- msgs[order(match(msgs, known, nomatch = length(known) + 1L))]
    for (msg in msgs) warning(simpleWarning(msg, call))
  }
  value <- tryCatch(withCallingHandlers(expr, warning = function(w) {
    seen <<- c(seen, conditionMessage(w))
    invokeRestart("muffleWarning")
  }), error = function(e) {
    seen <<- intersect(seen, "Cannot obtain high precision")
    give()
    stop(simpleError(conditionMessage(e), call))
  })
  give()
  value
}

## Observed means: numbers, NA allowed unless `complete`; a matrix keeps its
## dimensions (one column per sample).
as_means <- function(v, name = "mu", complete = FALSE) {
  if (!(is.numeric(v) || is.logical(v)) || is.object(v))
    stop(sprintf("`%s` must be a numeric vector or matrix", name), call. = FALSE)
  if (complete && any(!is.finite(v)))
    stop(sprintf("`%s` must be finite, without NA", name), call. = FALSE)
  storage.mode(v) <- "double"
  v
}

## A parameter that the multivariate estimators take as a single value.
single <- function(v, name) {
  if (length(v) != 1L)
    stop(sprintf("`%s` must be a single number", name), call. = FALSE)
  v
}

## Row (color) names for a multivariate result: those of mu, else `fallback`.
color_names <- function(res, mu, fallback) {
  # One sample comes back as a vector; a matrix of means keeps its shape.
  if (is.matrix(mu) && !is.matrix(res)) dim(res) <- dim(mu)
  rows <- if (is.matrix(mu)) rownames(mu) else names(mu)
  if (is.null(rows) && length(fallback) == NROW(res)) rows <- names(fallback)
  if (is.matrix(res)) dimnames(res) <- list(rows, colnames(mu))
  else names(res) <- rows
  res
}

## The checks of the arguments, like the native calls, name the user's call.
## One estimate per element, all in one native call over the recycled
## arguments (the routine is passed in, so .Call goes through do.call, as
## below): those of as many as mu has keep its names, or its dims, as
## dhyper keeps those of x.
odds_estimate <- function(routine, mu, m1, m2, n, precision, call) {
  mu <- in_call(call, as_means(mu))
  params <- in_call(call, urn_params(m1, m2, n, precision = precision))
  res <- once_each(do.call(.Call, list(routine, mu, params$m1, params$m2, params$n,
                                       params$precision)), .odds_warnings, call)
  if (length(res) == length(mu)) {
    if (is.null(dim(mu))) {
      names(res) <- names(mu)
    } else {
      dim(res) <- dim(mu)
      dimnames(res) <- dimnames(mu)
    }
  }
  res
}

num_estimate <- function(routine, mu, n, N, odds, precision, call) {
  mu <- in_call(call, as_means(mu))
  params <- in_call(call, list(n = as_count(n, "n"), N = as_count(N, "N"),
                               odds = as_odds(odds), precision = as_precision(precision)))
  # One (m1, m2) pair per mean.
  res <- once_each(do.call(.Call, list(routine, mu, params$n, params$N, params$odds,
                                       params$precision)), .num_warnings, call)
  dimnames(res) <- list(c("m1", "m2"), NULL)
  if (ncol(res) == 1L) return(res[, 1L])
  if (ncol(res) == length(mu) && is.null(dim(mu))) colnames(res) <- names(mu)
  res
}

## The multivariate estimators make one native call, whose warnings already
## come once each and in order; once_each only names the user's call. The
## routine is passed in, so .Call goes through do.call: the registration
## check reads a literal first argument as a symbol of the namespace.
multi_odds_estimate <- function(routine, mu, m, n, precision, call) {
  in_call(call, {
    mu <- as_means(mu)
    urn <- as_count(m, "m")
    n <- single(as_count(n, "n"), "n")
    precision <- single(as_precision(precision), "precision")
  })
  res <- once_each(do.call(.Call, list(routine, mu, urn, n, precision)), character(), call)
  color_names(res, mu, m)
}

multi_num_estimate <- function(routine, mu, n, N, odds, precision, call) {
  in_call(call, {
    mu <- as_means(mu, complete = TRUE)
    n <- single(as_count(n, "n"), "n")
    N <- single(as_count(N, "N"), "N")
    weights <- as_odds(odds)
    precision <- single(as_precision(precision), "precision")
  })
  res <- once_each(do.call(.Call, list(routine, mu, n, N, weights, precision)), character(), call)
  color_names(res, mu, odds)
}

oddsFNCHypergeo <- function(mu, m1, m2, n, precision = 0.1)
  odds_estimate(C_oddsFNCvec, mu, m1, m2, n, precision, sys.call())

oddsWNCHypergeo <- function(mu, m1, m2, n, precision = 0.1)
  odds_estimate(C_oddsWNCvec, mu, m1, m2, n, precision, sys.call())

numFNCHypergeo <- function(mu, n, N, odds, precision = 0.1)
  num_estimate(C_numFNCvec, mu, n, N, odds, precision, sys.call())

numWNCHypergeo <- function(mu, n, N, odds, precision = 0.1)
  num_estimate(C_numWNCvec, mu, n, N, odds, precision, sys.call())

oddsMFNCHypergeo <- function(mu, m, n, precision = 0.1)
  multi_odds_estimate(C_oddsMFNCHypergeo, mu, m, n, precision, sys.call())

oddsMWNCHypergeo <- function(mu, m, n, precision = 0.1)
  multi_odds_estimate(C_oddsMWNCHypergeo, mu, m, n, precision, sys.call())

numMFNCHypergeo <- function(mu, n, N, odds, precision = 0.1)
  multi_num_estimate(C_numMFNCHypergeo, mu, n, N, odds, precision, sys.call())

numMWNCHypergeo <- function(mu, n, N, odds, precision = 0.1)
  multi_num_estimate(C_numMWNCHypergeo, mu, n, N, odds, precision, sys.call())
