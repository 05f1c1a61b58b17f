## Glue between the exported univariate functions and their native entry
## points: validation of the urn arguments, then dhyper-style recycling.
## The Fisher's and Wallenius' families share every function here; the
## factories below build their exported functions around one routine each.

## Validated urn parameters as a named list of vectors (`odds` may be absent,
## as for the estimators, and `precision` too).
urn_params <- function(m1, m2, n, odds, precision) {
  p <- list(m1 = as_count(m1, "m1"), m2 = as_count(m2, "m2"), n = as_count(n, "n"))
  if (!missing(odds)) p$odds <- as_odds(odds)
  if (!missing(precision)) p$precision <- as_precision(precision)
  p
}

## A vector routine(first, <params in order>, ...) evaluated at every element
## of `first`, each with its own parameters when they are vectors.
univariate_vector <- function(routine, first, params, ..., result = double()) {
  extra <- list(...)
  recycle_call(first, params, function(f, p)
    do.call(.Call, c(list(routine, f), unname(p), extra)), result)
}

## Runs the recycled path of an exported function; errors name the user's
## call, as they do on the one-call path, where .Call runs in its frame.
recycled <- function(call, expr)
  tryCatch(expr, error = function(e) stop(simpleError(conditionMessage(e), call)))

## Puts the native routine's symbol into the body of `f` as ROUTINE, so the
## exported function calls it directly.
with_routine <- function(f, routine) {
  body(f) <- do.call(substitute, list(body(f), list(ROUTINE = as.name(routine))))
  f
}

## Outcomes that were NA give NA, as dhyper does; the native code would
## treat them as lying below the support.
na_outcomes <- function(out, x) {
  if (length(out) > 0L && anyNA(x)) out[is.na(rep_len(x, length(out)))] <- NA
  out
}

## d<dist>(x, m1, m2, n, odds, precision).
density_function <- function(routine) with_routine(
  function(x, m1, m2, n, odds, precision = 1e-7) {
    x <- as_outcome(x, "x")
    p <- urn_params(m1, m2, n, odds, precision)
    out <- if (all(lengths(p, use.names = FALSE) == 1L))
      .Call(ROUTINE, x, p$m1, p$m2, p$n, p$odds, p$precision)
    else recycled(sys.call(), univariate_vector(ROUTINE, x, p))
    na_outcomes(out, x)
  }, routine)

## p<dist>(q, m1, m2, n, odds, precision, lower.tail).
distribution_function <- function(routine) with_routine(
  function(q, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
    q <- as_outcome(q, "q")
    p <- urn_params(m1, m2, n, odds, precision)
    lower.tail <- as_flag(lower.tail, "lower.tail")
    out <- if (all(lengths(p, use.names = FALSE) == 1L))
      .Call(ROUTINE, q, p$m1, p$m2, p$n, p$odds, p$precision, lower.tail)
    else recycled(sys.call(), univariate_vector(ROUTINE, q, p, lower.tail))
    na_outcomes(out, q)
  }, routine)

## q<dist>(p, m1, m2, n, odds, precision, lower.tail).
quantile_function <- function(routine) with_routine(
  function(p, m1, m2, n, odds, precision = 1e-7, lower.tail = TRUE) {
    if (!is.numeric(p) && !is.logical(p))
      stop("`p` must be numeric", call. = FALSE)
    p <- as.double(p)
    if (any(!is.na(p) & (p < 0 | p > 1)))
      warning("`p` outside [0, 1] gives NA", call. = FALSE)
    u <- urn_params(m1, m2, n, odds, precision)
    lower.tail <- as_flag(lower.tail, "lower.tail")
    if (all(lengths(u, use.names = FALSE) == 1L))
      .Call(ROUTINE, p, u$m1, u$m2, u$n, u$odds, u$precision, lower.tail)
    else recycled(sys.call(), univariate_vector(ROUTINE, p, u, lower.tail,
                                                result = integer()))
  }, routine)

## A scalar routine(<params in order>) evaluated once per element of the
## recycled parameters.
univariate_scalar <- function(routine, params, result = double()) {
  len <- max(lengths(params, use.names = FALSE))
  if (any(lengths(params, use.names = FALSE) == 0L)) return(result[0L])
  recycle_call(seq_len(len), params, function(f, p)
    rep_len(do.call(.Call, c(list(routine), unname(p))), length(f)), result)
}

## moments<dist>(m1, m2, n, odds, precision, moment), moment 1 or 2.
moments_function <- function(routine) with_routine(
  function(m1, m2, n, odds, precision = 1e-7, moment = 1) {
    p <- urn_params(m1, m2, n, odds, precision)
    p$moment <- as_count(moment, "moment")
    if (!all(p$moment %in% 1:2))
      stop("`moment` must be 1 (mean) or 2 (variance)", call. = FALSE)
    if (all(lengths(p, use.names = FALSE) == 1L))
      .Call(ROUTINE, p$m1, p$m2, p$n, p$odds, p$precision, p$moment)
    else recycled(sys.call(), univariate_scalar(ROUTINE, p))
  }, routine)

## mode<dist>(m1, m2, n, odds), with a precision argument when the routine
## takes one.
mode_function <- function(routine, precision) {
  f <- if (precision)
    function(m1, m2, n, odds, precision = 1e-7) {
      p <- urn_params(m1, m2, n, odds, precision)
      if (all(lengths(p, use.names = FALSE) == 1L))
        .Call(ROUTINE, p$m1, p$m2, p$n, p$odds, p$precision)
      else recycled(sys.call(), univariate_scalar(ROUTINE, p, integer()))
    }
  else
    function(m1, m2, n, odds) {
      p <- urn_params(m1, m2, n, odds)
      if (all(lengths(p, use.names = FALSE) == 1L))
        .Call(ROUTINE, p$m1, p$m2, p$n, p$odds)
      else recycled(sys.call(), univariate_scalar(ROUTINE, p, integer()))
    }
  with_routine(f, routine)
}
