## Distribution of Q = sum(lambda * X) + sigma * X0 (X noncentral chi-square,
## X0 standard normal) by Davies', Imhof's and Farebrother's methods. These
## functions validate the form once and make one native call for all of q;
## faults become NA and one warning per call, built only when there is one.

## Weights, degrees of freedom and noncentralities as one validated list;
## df and ncp recycle from length 1 only, so a mistyped length is an error.
qf_terms <- function(lambda, df, ncp, whole_df = TRUE) {
  # The common case first, one plain number each for df and ncp: this runs
  # on every call.
  if (is.double(lambda) && is.null(attributes(lambda)) && all(is.finite(lambda)) &&
      is.double(df) && length(df) == 1L && is.finite(df) && df >= 0 &&
      (!whole_df || (df == trunc(df) && df <= .int_max)) &&
      is.double(ncp) && length(ncp) == 1L && is.finite(ncp) && ncp >= 0) {
    r <- length(lambda)
    return(list(lambda = lambda, df = rep_len(if (whole_df) as.integer(df) else df, r),
                ncp = rep_len(ncp, r)))
  }
  if (!is.null(dim(lambda)))
    stop(paste("`lambda` must be the weights (the eigenvalues of the form's matrix),",
               "not the matrix: pass eigen(A, symmetric = TRUE, only.values = TRUE)$values"),
         call. = FALSE)
  if (!is.numeric(lambda))
    stop("`lambda` must be numeric", call. = FALSE)
  if (!all(is.finite(lambda)))
    stop("`lambda` must contain finite values", call. = FALSE)
  r <- length(lambda)
  list(lambda = as.double(lambda), df = qf_per_term(df, "df", r, whole_df),
       ncp = qf_per_term(ncp, "ncp", r, FALSE))
}

qf_per_term <- function(v, name, r, whole) {
  if (!(length(v) %in% c(1L, r)))
    stop(sprintf("`%s` must have length 1 or the length of `lambda` (%d)", name, r),
         call. = FALSE)
  if (!is.numeric(v) || !all(is.finite(v)))
    stop(sprintf("`%s` must contain finite numbers", name), call. = FALSE)
  if (any(v < 0))
    stop(sprintf("`%s` must be non-negative", name), call. = FALSE)
  rep_len(if (whole) as_count(v, name) else as.double(v), r)
}

## As pchisq: numbers or logicals (NULL is none of them).
qf_points <- function(q) {
  if (is.double(q)) return(q)
  if (!is.numeric(q) && !is.logical(q))
    stop("`q` must be numeric", call. = FALSE)
  as.double(q)
}

qf_scalar <- function(v, name, min = 0, whole = FALSE) {
  if (is.double(v) && length(v) == 1L && is.finite(v)) {
    if (!whole && v > min) return(v)
    if (whole && v >= min && v <= .int_max && v == trunc(v)) return(as.integer(v))
  }
  if (!is.numeric(v) || length(v) != 1L || !is.finite(v))
    stop(sprintf("`%s` must be a single finite number", name), call. = FALSE)
  if (whole) {
    v <- as_count(v, name)
    if (v < min) stop(sprintf("`%s` must be at least %d", name, min), call. = FALSE)
  } else if (v <= min) {
    stop(sprintf("`%s` must be greater than %s", name, format(min)), call. = FALSE)
  }
  if (whole) v else as.double(v)
}

## The tail and scale asked for (flags already checked), from the lower or
## the upper tail the routine gives.
qf_tail <- function(p, q, is_lower, lower.tail, log.p) {
  if (lower.tail != is_lower) p <- 1 - p
  if (log.p) p <- log(p)
  if (is.null(attributes(q))) p else qf_shape(p, q)
}

## Names and dims of q kept, as pchisq does.
qf_shape <- function(p, q) {
  dim(p) <- dim(q)
  dimnames(p) <- dimnames(q)
  if (is.null(dim(q))) names(p) <- names(q)
  p
}

## The routines take the arguments as given where they are plain doubles in
## range, and answer NULL otherwise; checked arguments they always take.
qf_checked <- function(run) {
  if (is.null(run)) stop("a quadratic-form routine refused arguments already checked", call. = FALSE)
  run
}

## One warning per call, naming each fault in words and how often it arose.
qf_warn <- function(who, fault, words, lost) {
  codes <- sort(unique(fault[!is.na(fault) & fault != 0L]))
  if (length(codes) == 0L) return(invisible())
  parts <- vapply(codes, function(k) {
    sprintf("%s (fault %d at %d of %d points%s)", words(k), k, sum(fault == k, na.rm = TRUE),
            length(fault), if (lost(k)) ", result NA" else "")
  }, "")
  warning(sprintf("%s: %s", who, paste(parts, collapse = "; ")), call. = FALSE)
}

## --- Davies -----------------------------------------------------------------

davies_words <- function(k) switch(as.character(k),
  "1" = "the accuracy `acc` cannot be reached within `lim` integration terms",
  "2" = "round-off error may be significant",
  "3" = "invalid parameters",
  "4" = "the integration parameters could not be located within `lim` calls of the bound routines",
  "5" = "the working array could not be allocated",
  "6" = "the spread of the form is lost in rounding or overflow",
  "unknown fault")

## Each method's accuracy and limit arguments, checked; the defaults are kept
## checked so that a call without them pays for nothing.
davies_options <- function(lim = 100000, acc = 1e-6)
  list(lim = qf_scalar(lim, "lim", min = 1L, whole = TRUE), acc = qf_scalar(acc, "acc"))
davies_defaults <- davies_options()

## P(Q < q), its fault codes and (with `trace`) the diagnostics.
davies_run <- function(q, lambda, df, ncp, sigma, opt, trace) {
  run <- .Call(C_qfcPoints, q, lambda, ncp, df, sigma, opt$lim, opt$acc, trace)
  if (is.null(run)) {
    q <- qf_points(q)
    tm <- qf_terms(lambda, df, ncp)
    sigma <- qf_scalar(sigma, "sigma", min = -Inf)
    run <- qf_checked(.Call(C_qfcPoints, q, tm$lambda, tm$ncp, tm$df, sigma, opt$lim, opt$acc,
                            trace))
  }
  if (run$nwarn > 0L)
    qf_warn("Davies' method", run$fault, davies_words, function(k) k != 2L)
  if (trace) colnames(run$trace) <- c("error_sum", "terms", "integrations", "step",
                                      "truncation", "tau", "bound_calls")
  run
}

pqformDavies <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE,
                         log.p = FALSE, lim = 100000, acc = 1e-6) in_call(sys.call(), {
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  run <- davies_run(q, lambda, df, ncp, sigma, davies_options(lim, acc), TRUE)
  structure(qf_tail(run$value, q, TRUE, lower.tail, log.p), fault = run$fault,
            trace = run$trace)
})

## --- Imhof ------------------------------------------------------------------

imhof_options <- function(epsabs = 1e-6, epsrel = 1e-6, limit = 10000) {
  epsabs <- qf_scalar(epsabs, "epsabs", min = -Inf)
  epsrel <- qf_scalar(epsrel, "epsrel", min = -Inf)
  if (epsabs < 0 || epsrel < 0)
    stop("`epsabs` and `epsrel` must be non-negative", call. = FALSE)
  if (epsabs == 0 && epsrel < 50 * .Machine$double.eps)
    stop("`epsrel` must be at least 50 * .Machine$double.eps when `epsabs` is 0",
         call. = FALSE)
  limit <- qf_scalar(limit, "limit", min = 1L, whole = TRUE)
  if (limit > .Machine$integer.max %/% 4L)
    stop("`limit` must be at most .Machine$integer.max %/% 4", call. = FALSE)
  list(epsabs = epsabs, epsrel = epsrel, limit = limit)
}
imhof_defaults <- imhof_options()

## P(Q > q) and the integrator's error estimates.
imhof_run <- function(q, lambda, df, ncp, opt) {
  run <- .Call(C_probQsupxPoints, q, lambda, df, ncp, opt$epsabs, opt$epsrel, opt$limit)
  if (is.null(run)) {
    q <- qf_points(q)
    tm <- qf_terms(lambda, df, ncp, whole_df = FALSE)
    run <- qf_checked(.Call(C_probQsupxPoints, q, tm$lambda, tm$df, tm$ncp, opt$epsabs,
                            opt$epsrel, opt$limit))
  }
  if (run$nwarn > 0L) imhof_warn(run, length(q))
  run
}

## The integrator meets max(epsabs, epsrel * |integral|) when it succeeds; a
## value it leaves outside [0, 1] by more than that is no probability.
imhof_warn <- function(run, n) {
  lost <- sum(is.na(run$value) & !is.na(run$abserr))
  missed <- run$nwarn - lost
  parts <- c(
    if (missed > 0L) sprintf(paste("the integrator's error estimate exceeds the requested",
                                   "accuracy at %d of %d points"), missed, n),
    if (lost > 0L) sprintf(paste("the integral left the probability outside [0, 1] at",
                                 "%d of %d points, result NA"), lost, n))
  warning(sprintf("Imhof's method: %s", paste(parts, collapse = "; ")), call. = FALSE)
}

pqformImhof <- function(q, lambda, df = 1, ncp = 0, lower.tail = TRUE, log.p = FALSE,
                        epsabs = 1e-6, epsrel = 1e-6, limit = 10000) in_call(sys.call(), {
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  run <- imhof_run(q, lambda, df, ncp, imhof_options(epsabs, epsrel, limit))
  structure(qf_tail(run$value, q, FALSE, lower.tail, log.p), abserr = run$abserr)
})

## --- Farebrother ------------------------------------------------------------

farebrother_words <- function(k) {
  if (k < 0) return(sprintf("term %d has a non-positive weight, df below 1 or negative ncp", -k))
  switch(as.character(k),
    "1" = "the scale factor underflowed to zero (noncentrality too large or weights too spread)",
    "2" = "invalid arguments",
    "3" = "the series diverged (a `mode` in (0, 1] keeps its terms positive)",
    "4" = "the series did not converge within `maxit` terms",
    "5" = "the working storage could not be allocated",
    "9" = "the probability fell outside [0, 1]",
    "10" = "the density came out negative",
    "unknown fault")
}

farebrother_options <- function(mode = 0, maxit = 10000, eps = 1e-6)
  list(mode = qf_scalar(mode, "mode", min = -Inf),
       maxit = qf_scalar(maxit, "maxit", min = 1L, whole = TRUE), eps = qf_scalar(eps, "eps"))
farebrother_defaults <- farebrother_options()

## Zero weights add nothing to Q and are dropped, so that a kernel's spectrum
## can be passed as it comes; negative ones the series cannot take.
farebrother_terms <- function(tm) {
  if (any(tm$lambda < 0))
    stop(paste("`lambda` must not be negative: Farebrother's method needs a positive",
               "semidefinite form (zero weights are dropped)"), call. = FALSE)
  lapply(tm, `[`, tm$lambda != 0)
}

## P(Q < q), fault codes and densities.
farebrother_run <- function(q, lambda, df, ncp, opt) {
  run <- .Call(C_rubenPoints, q, lambda, df, ncp, opt$mode, opt$maxit, opt$eps)
  if (is.null(run)) {
    q <- qf_points(q)
    tm <- qf_terms(lambda, df, ncp)
    if (!all(tm$lambda > 0)) tm <- farebrother_terms(tm)
    if (any(tm$df < 1L))
      stop("`df` must be at least 1", call. = FALSE)
    run <- qf_checked(.Call(C_rubenPoints, q, tm$lambda, tm$df, tm$ncp, opt$mode, opt$maxit,
                            opt$eps))
  }
  if (run$nwarn > 0L) {
    # A probability kept under fault 9 was rounding, and is no fault.
    shown <- replace(run$fault, run$fault == 9L & !is.na(run$value), 0L)
    qf_warn("Farebrother's method", shown, farebrother_words,
            function(k) !(k %in% c(4L, 10L)))
  }
  run
}

pqformFarebrother <- function(q, lambda, df = 1, ncp = 0, lower.tail = TRUE, log.p = FALSE,
                              mode = 0, maxit = 10000, eps = 1e-6) in_call(sys.call(), {
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  run <- farebrother_run(q, lambda, df, ncp, farebrother_options(mode, maxit, eps))
  structure(qf_tail(run$value, q, TRUE, lower.tail, log.p), fault = run$fault,
            density = run$density)
})

## --- Front door -------------------------------------------------------------

## The method's arguments go by name through `...`, and only those names are
## accepted. The default method's arguments go to its routine as given: it
## checks the common case itself and answers NULL for anything else, and
## only then are the arguments checked here, with their messages. Every
## closure call on this path costs about as much as a call of pchisq.
pqform <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE, log.p = FALSE,
                   method = c("saddle", "davies", "imhof", "farebrother"), ...) {
  method <- if (missing(method)) "saddle" else in_call(sys.call(), qf_method(method))
  if (method == "saddle" && ...length() == 0L) {
    p <- .Call(C_qfsaddle, q, lambda, df, ncp, sigma, lower.tail, log.p)
    if (!is.null(p)) {
      if (anyNA(p)) in_call(sys.call(), saddle_lost(p, q, lambda, df, ncp))
      return(if (is.null(attributes(q))) p else qf_shape(p, q))
    }
  }
  # What the default method declined: the checks and the other methods,
  # whose errors name the user's call.
  in_call(sys.call(), pqform_checked(q, lambda, df, ncp, sigma, lower.tail, log.p, method, ...))
}

pqform_checked <- function(q, lambda, df, ncp, sigma, lower.tail, log.p, method, ...) {
  if (!(is.logical(lower.tail) && length(lower.tail) == 1L && !is.na(lower.tail)))
    as_flag(lower.tail, "lower.tail")
  if (!(is.logical(log.p) && length(log.p) == 1L && !is.na(log.p)))
    as_flag(log.p, "log.p")
  if (method == "saddle") {
    p <- saddle_run_defaults(q, lambda, df, ncp, sigma, lower.tail, log.p, ...)
    return(if (is.null(attributes(q))) p else qf_shape(p, q))
  }
  if (method != "davies" && !identical(sigma, 0) &&
      !(is.numeric(sigma) && length(sigma) == 1L && !is.na(sigma) && sigma == 0)) {
    sigma <- qf_scalar(sigma, "sigma", min = -Inf)
    stop(sprintf(paste("`sigma` must be 0 for method = \"%s\"; only the saddlepoint and",
                       "Davies' methods have a normal term"), method), call. = FALSE)
  }
  dots <- ...length() > 0L
  if (dots) qf_exact_names(switch(method, davies = davies_options, imhof = imhof_options,
                                  farebrother = farebrother_options), ...)
  switch(method,
    davies = qf_tail(davies_run(q, lambda, df, ncp, sigma,
                                if (dots) davies_options(...) else davies_defaults,
                                FALSE)$value, q, TRUE, lower.tail, log.p),
    imhof = qf_tail(imhof_run(q, lambda, df, ncp,
                              if (dots) imhof_options(...) else imhof_defaults)$value,
                    q, FALSE, lower.tail, log.p),
    farebrother = qf_tail(farebrother_run(q, lambda, df, ncp,
                                          if (dots) farebrother_options(...)
                                          else farebrother_defaults)$value,
                          q, TRUE, lower.tail, log.p))
}

## A method's arguments by their full names: R's partial matching would
## give `lim =` to Imhof's `limit`, and a position to whichever comes first.
qf_exact_names <- function(options, ...) {
  given <- ...names()
  if (is.null(given)) given <- character(...length())
  bad <- which(!nzchar(given) | !(given %in% names(formals(options))))
  if (length(bad)) {
    value <- deparse(...elt(bad[1L]), width.cutoff = 60L)[1L]
    stop(sprintf("unused argument (%s)",
                 if (nzchar(given[bad[1L]])) paste(given[bad[1L]], "=", value) else value),
         call. = FALSE)
  }
}

## The saddlepoint method has no accuracy or limit arguments, so `...` must
## be empty.
saddle_run_defaults <- function(q, lambda, df, ncp, sigma, lower.tail, log.p)
  saddle_run(q, lambda, df, ncp, sigma, lower.tail, log.p)

## match.arg's rule without its cost of reading the caller's formals.
qf_methods <- c("saddle", "davies", "imhof", "farebrother")
qf_method <- function(method) {
  if (is.character(method) && length(method) == 1L && !is.na(method)) {
    switch(method, saddle = , davies = , imhof = , farebrother = return(method))
    i <- pmatch(method, qf_methods)
    if (!is.na(i)) return(qf_methods[i])
  }
  if (identical(method, qf_methods)) return(qf_methods[1L])
  stop(sprintf("`method` must be one of %s", paste0("\"", qf_methods, "\"", collapse = ", ")),
       call. = FALSE)
}

## --- Deprecated names -------------------------------------------------------

## The first names read as quantile functions and gave the upper tail while
## pqform gave the lower; they keep giving the upper tail.
qf_deprecated <- function(old, new) {
  .Deprecated(msg = sprintf(paste("`%s()` is deprecated; use `%s(..., lower.tail = FALSE)`,",
                                  "which gives the same upper tail"), old, new))
}

qfDavies <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lim = 100000, acc = 1e-6) {
  qf_deprecated("qfDavies", "pqformDavies")
  pqformDavies(q, lambda, df, ncp, sigma, lower.tail = FALSE, lim = lim, acc = acc)
}

qfImhof <- function(q, lambda, df = 1, ncp = 0, epsabs = 1e-6, epsrel = 1e-6,
                    limit = 10000) {
  qf_deprecated("qfImhof", "pqformImhof")
  pqformImhof(q, lambda, df, ncp, lower.tail = FALSE, epsabs = epsabs, epsrel = epsrel,
              limit = limit)
}

qfFarebrother <- function(q, lambda, df = 1, ncp = 0, mode = 0, maxit = 10000, eps = 1e-6) {
  qf_deprecated("qfFarebrother", "pqformFarebrother")
  pqformFarebrother(q, lambda, df, ncp, lower.tail = FALSE, mode = mode, maxit = maxit,
                    eps = eps)
}
