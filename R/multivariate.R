## Multivariate Fisher's distribution (and the helpers its Wallenius' twin
## shares): probabilities of complete outcomes and the mean and variance of
## every color. The urn is one vector per color, so nothing recycles; the
## native routines check the urn itself, with messages naming the color.

## Evaluates `expr`; an error or a warning it raises names the user's `call`,
## not the helper or the .Call that raised it.
in_call <- function(call, expr)
  withCallingHandlers(
    tryCatch(expr, error = function(e) stop(simpleError(conditionMessage(e), call))),
    warning = function(w) {
      warning(simpleWarning(conditionMessage(w), call))
      invokeRestart("muffleWarning")
    })

## m, n, odds and precision of a multivariate function, with R's types.
## Negative counts and odds that are negative or not finite are left to the
## native checks, which name the color.
multi_urn <- function(m, n, odds, precision, call) in_call(call, {
  if (!is.numeric(odds) && !is.logical(odds))
    stop("`odds` must be numeric", call. = FALSE)
  if (length(n) != 1L) stop("`n` must be a single number", call. = FALSE)
  if (length(precision) != 1L)
    stop("`precision` must be a single number", call. = FALSE)
  list(m = as_count(m, "m"), n = as_count(n, "n"), odds = as.double(odds),
       precision = as_precision(precision))
})

## Outcomes as the native routine takes them: a vector of one count per
## color, or a matrix with one column per outcome. Columns holding NA are
## set aside (their probability is NA); a vector with NA becomes a matrix of
## no columns, so the urn is still checked. Shapes that do not fit the urn
## go on unchanged for the native message.
multi_outcomes <- function(x, colors, call) in_call(call, {
  v <- as_outcome(x, "x")
  if (is.matrix(x)) {
    v <- matrix(v, nrow(x), ncol(x))
    if (nrow(v) != colors) return(list(native = v, complete = NULL, names = NULL))
    ok <- !is.na(colSums(v))
    list(native = v[, ok, drop = FALSE], complete = ok, names = colnames(x))
  } else if (length(v) == colors && anyNA(v)) {
    list(native = matrix(0L, colors, 0L), complete = FALSE, names = NULL)
  } else {
    list(native = v, complete = NULL, names = NULL)
  }
})

## The probabilities of all outcomes, NA where a column held NA.
multi_density <- function(p, outcomes, log) {
  if (!is.null(outcomes$complete)) {
    out <- rep(NA_real_, length(outcomes$complete))
    out[outcomes$complete] <- p
    p <- out
  }
  names(p) <- outcomes$names
  if (log) base::log(p) else p
}

## The probabilities of all outcomes (p from the native routine, which has
## checked them); two colors are the univariate distribution `d`, whose
## accurate engine keeps the far tails, and their logs below the double
## range, where the native route's tables at the precision give 0.
two_colors <- function(p, outcomes, u, log, d) {
  ratio <- if (length(u$m) == 2L) u$odds[1L] / u$odds[2L] else NA
  if (!length(p) || !is.finite(ratio) || !(ratio > 0 || u$odds[1L] == 0))
    return(multi_density(p, outcomes, log))
  x <- matrix(outcomes$native, 2L)
  # Every column sums to n: the native routine stops otherwise.
  multi_density(d(x[1L, ], u$m[1L], u$m[2L], u$n, ratio, log = log), outcomes, FALSE)
}

## The c x 2 matrix of means and variances, rows named as the colors of m.
## (Callers make the .Call in their own frame, so that native errors name
## the user's call.)
multi_moments <- function(res, m) {
  dimnames(res) <- list(names(m), c("mean", "var"))
  res
}

dMFNCHypergeo <- function(x, m, n, odds = rep(1, length(m)), precision = 1e-7,
                          log = FALSE) {
  call <- sys.call()
  u <- multi_urn(m, n, odds, precision, call)
  log <- in_call(call, as_flag(log, "log"))
  x <- multi_outcomes(x, length(u$m), call)
  # A wide urn's normalising sum comes from its characteristic function,
  # which gives the logs beyond the double range too.
  p <- .Call(C_dMFNCwide, x$native, u$m, u$n, u$odds, u$precision, log)
  if (!is.null(p)) return(multi_density(p, x, FALSE))
  p <- .Call(C_dMFNCHypergeo, x$native, u$m, u$n, u$odds, u$precision)
  two_colors(p, x, u, log, dFNCHypergeo)
}

## A wide urn's exact moments come from its characteristic function, which
## costs little however far its counts spread; any other, by enumeration.
## Its callers raise its native errors again with the user's call.
fishers_moments <- function(u) {
  res <- .Call(C_momentsMFNCwide, u$m, u$n, u$odds, u$precision)
  if (is.null(res)) res <- two_color_moments(u, meanFNCHypergeo, varFNCHypergeo)
  if (is.null(res)) .Call(C_momentsMFNCHypergeo, u$m, u$n, u$odds, u$precision) else res
}

## The exact moments of an urn with two colors that can be taken (the others
## empty or weightless) from the univariate functions, which keep the
## relative accuracy of a variance of 1e-8 where the enumeration's mass cut
## left 4e-4; NULL otherwise. Called after a native routine has checked the
## urn, so that its messages stand.
two_color_moments <- function(u, mean, var) {
  used <- which(u$m > 0L & u$odds > 0)
  if (length(used) != 2L || !(u$precision < 0.1) || u$n > sum(u$m[used])) return(NULL)
  i <- used[1L]
  j <- used[2L]
  ratio <- u$odds[i] / u$odds[j]
  if (!is.finite(ratio) || !is.finite(1 / ratio)) return(NULL)
  res <- matrix(0, length(u$m), 2L)
  # Each mean from its own side, so that one near n keeps its digits.
  res[i, 1L] <- mean(u$m[i], u$m[j], u$n, ratio)
  res[j, 1L] <- mean(u$m[j], u$m[i], u$n, 1 / ratio)
  res[used, 2L] <- var(u$m[i], u$m[j], u$n, ratio)
  res
}

momentsMFNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), fishers_moments(u)), m)
}

meanMFNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), fishers_moments(u)), m)[, "mean"]
}

varMFNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), fishers_moments(u)), m)[, "var"]
}

## Multivariate Wallenius' distribution: the same layout, the Wallenius'
## engine behind it.

dMWNCHypergeo <- function(x, m, n, odds = rep(1, length(m)), precision = 1e-7,
                          log = FALSE) {
  call <- sys.call()
  u <- multi_urn(m, n, odds, precision, call)
  log <- in_call(call, as_flag(log, "log"))
  x <- multi_outcomes(x, length(u$m), call)
  # Three colors or more: the integral on the log scale, to full relative
  # accuracy and far below the double range; the entry point where it does
  # not serve (no weight left to take).
  # The native routine checks the outcomes' shape before anything is read.
  if (length(u$m) > 2L) {
    l <- .Call(C_dMWNClog, x$native, u$m, u$n, u$odds, u$precision)
    lost <- which(is.na(l))
    if (length(lost)) {
      outcomes <- matrix(x$native, length(u$m))[, lost, drop = FALSE]
      l[lost] <- base::log(.Call(C_dMWNCHypergeo, outcomes, u$m, u$n, u$odds, u$precision))
    }
    return(multi_density(if (log) l else exp(l), x, FALSE))
  }
  p <- .Call(C_dMWNCHypergeo, x$native, u$m, u$n, u$odds, u$precision)
  two_colors(p, x, u, log, dWNCHypergeo)
}

# The integrals over the items' ring times where they cost less than the
# enumeration, or two colors' univariate moments, else the entry point's
# enumeration or approximation.
wallenius_moments <- function(u) {
  res <- .Call(C_momentsMWNCrings, u$m, u$n, u$odds, u$precision, NULL)
  if (is.null(res)) res <- two_color_moments(u, meanWNCHypergeo, varWNCHypergeo)
  if (is.null(res)) .Call(C_momentsMWNCHypergeo, u$m, u$n, u$odds, u$precision) else res
}

momentsMWNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), wallenius_moments(u)), m)
}

meanMWNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), wallenius_moments(u)), m)[, "mean"]
}

varMWNCHypergeo <- function(m, n, odds = rep(1, length(m)), precision = 1e-7) {
  u <- multi_urn(m, n, odds, precision, sys.call())
  multi_moments(in_call(sys.call(), wallenius_moments(u)), m)[, "var"]
}
