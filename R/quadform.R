## Distribution of Q = sum(lambda * X) + sigma * X0 (X noncentral chi-square,
## X0 standard normal) by Davies', Imhof's and Farebrother's methods. Each
## native routine answers one point; these functions validate, loop over q
## and turn the routines' fault codes into NA and one warning per call.

## Weights, degrees of freedom and noncentralities as one validated list;
## df and ncp recycle from length 1 only, so a mistyped length is an error.
qf_terms <- function(lambda, df, ncp, whole_df = TRUE, positive = FALSE) {
  if (!is.numeric(lambda))
    stop("`lambda` must be numeric", call. = FALSE)
  if (any(!is.finite(lambda)))
    stop("`lambda` must contain finite values", call. = FALSE)
  if (positive && (length(lambda) == 0L || any(lambda <= 0)))
    stop("`lambda` must be a non-empty vector of positive weights", call. = FALSE)
  r <- length(lambda)
  for (nm in c("df", "ncp")) {
    v <- if (nm == "df") df else ncp
    if (!(length(v) %in% c(1L, r)))
      stop(sprintf("`%s` must have length 1 or the length of `lambda` (%d)", nm, r),
           call. = FALSE)
    if (!is.numeric(v) || any(!is.finite(v)))
      stop(sprintf("`%s` must contain finite numbers", nm), call. = FALSE)
    if (any(v < 0))
      stop(sprintf("`%s` must be non-negative", nm), call. = FALSE)
  }
  df <- rep_len(if (whole_df) as_count(df, "df") else as.double(df), r)
  if (positive && any(df < 1L))
    stop("`df` must be at least 1", call. = FALSE)
  list(lambda = as.double(lambda), df = df, ncp = rep_len(as.double(ncp), r))
}

qf_points <- function(q) {
  if (!is.numeric(q) && !all(is.na(q)))
    stop("`q` must be numeric", call. = FALSE)
  as.double(q)
}

qf_scalar <- function(v, name, min = 0, whole = FALSE) {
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

## Points the routines cannot take: NA stays NA, infinite q is decided here.
qf_fixed <- function(q, lower) {
  out <- rep(NA_real_, length(q))
  out[q == Inf] <- if (lower) 1 else 0
  out[q == -Inf] <- if (lower) 0 else 1
  out
}

## --- Davies -----------------------------------------------------------------

davies_words <- function(k) switch(as.character(k),
  "1" = "the accuracy `acc` cannot be reached within `lim` integration terms",
  "2" = "round-off error may be significant",
  "3" = "invalid parameters",
  "4" = "the integration parameters could not be located within `lim` calls of the bound routines",
  "5" = "the working array could not be allocated",
  "unknown fault")

davies_run <- function(q, lambda, df, ncp, sigma, lim, acc) {
  q <- qf_points(q)
  tm <- qf_terms(lambda, df, ncp)
  sigma <- qf_scalar(sigma, "sigma", min = -Inf)
  lim <- qf_scalar(lim, "lim", min = 1L, whole = TRUE)
  acc <- qf_scalar(acc, "acc")
  n <- length(q)
  lower <- qf_fixed(q, TRUE)
  fault <- ifelse(is.na(q), NA_integer_, 0L)
  trace <- matrix(NA_real_, n, 7L, dimnames = list(NULL, c(
    "error_sum", "terms", "integrations", "step", "truncation", "tau", "bound_calls")))
  r <- length(tm$lambda)
  for (i in which(is.finite(q))) {
    o <- .C(C_qfc, tm$lambda, tm$ncp, tm$df, r, sigma, q[i], lim, acc,
            trace = double(7L), fault = 0L, result = 0)
    fault[i] <- o$fault
    trace[i, ] <- o$trace
    lower[i] <- if (o$fault %in% c(0L, 2L)) o$result else NA_real_
  }
  qf_warn("Davies' method", fault, davies_words, function(k) k != 2L)
  list(lower = lower, upper = 1 - lower, fault = fault, trace = trace)
}

qfDavies <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lim = 100000, acc = 1e-6) {
  run <- davies_run(q, lambda, df, ncp, sigma, lim, acc)
  structure(run$upper, fault = run$fault, trace = run$trace)
}

## --- Imhof ------------------------------------------------------------------

imhof_run <- function(q, lambda, df, ncp, epsabs, epsrel, limit) {
  q <- qf_points(q)
  tm <- qf_terms(lambda, df, ncp, whole_df = FALSE)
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
  n <- length(q)
  upper <- qf_fixed(q, FALSE)
  abserr <- rep(NA_real_, n)
  m <- length(tm$lambda)
  # Q identically 0: the integral would be Dirichlet's, which the integrator
  # cannot settle, and the answer is known.
  if (all(tm$lambda == 0 | (tm$df == 0 & tm$ncp == 0))) {
    fin <- is.finite(q)
    upper[fin] <- as.numeric(q[fin] < 0)
    abserr[fin] <- 0
    return(list(lower = 1 - upper, upper = upper, abserr = abserr))
  }
  for (i in which(is.finite(q))) {
    o <- .C(C_probQsupx, q[i], tm$lambda, m, tm$df, tm$ncp, Qx = 0, abserr = epsabs,
            epsrel, limit)
    upper[i] <- o$Qx
    abserr[i] <- o$abserr
  }
  # The integrator meets max(epsabs, epsrel * |integral|) when it succeeds.
  integral <- pi * (upper - 0.5)
  missed <- !is.na(abserr) & abserr > pmax(epsabs, epsrel * abs(integral))
  if (any(missed))
    warning(sprintf(paste("Imhof's method: the integrator's error estimate exceeds the",
                          "requested accuracy at %d of %d points"), sum(missed), n),
            call. = FALSE)
  list(lower = 1 - upper, upper = upper, abserr = abserr)
}

qfImhof <- function(q, lambda, df = 1, ncp = 0, epsabs = 1e-6, epsrel = 1e-6,
                    limit = 10000) {
  run <- imhof_run(q, lambda, df, ncp, epsabs, epsrel, limit)
  structure(run$upper, abserr = run$abserr)
}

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

farebrother_run <- function(q, lambda, df, ncp, mode, maxit, eps) {
  q <- qf_points(q)
  tm <- qf_terms(lambda, df, ncp, positive = TRUE)
  mode <- qf_scalar(mode, "mode", min = -Inf)
  maxit <- qf_scalar(maxit, "maxit", min = 1L, whole = TRUE)
  eps <- qf_scalar(eps, "eps")
  n <- length(q)
  lower <- qf_fixed(q, TRUE)
  density <- ifelse(q == Inf | q == -Inf, 0, NA_real_)
  fault <- ifelse(is.na(q), NA_integer_, 0L)
  rounding <- logical(n)
  # A positive definite form has no mass below 0.
  neg <- !is.na(q) & is.finite(q) & q <= 0
  lower[neg] <- 0
  density[neg & q < 0] <- 0
  for (i in which(is.finite(q) & q > 0)) {
    o <- .C(C_ruben, tm$lambda, tm$df, tm$ncp, length(tm$lambda), q[i], mode, maxit, eps,
            density = 0, fault = 0L, result = 0)
    k <- o$fault
    # A probability just past 0 or 1 by less than eps is rounding: the value
    # is clamped and kept, the routine's code stays visible, nothing is warned.
    rounding[i] <- k == 9L && o$result >= -eps && o$result <= 1 + eps
    if (rounding[i]) o$result <- min(max(o$result, 0), 1)
    fault[i] <- k
    ok <- k %in% c(0L, 4L, 10L) || rounding[i]
    lower[i] <- if (ok) o$result else NA_real_
    density[i] <- if (ok) o$density else NA_real_
  }
  qf_warn("Farebrother's method", replace(fault, rounding, 0L), farebrother_words,
          function(k) !(k %in% c(4L, 10L)))
  list(lower = lower, upper = 1 - lower, fault = fault, density = density)
}

qfFarebrother <- function(q, lambda, df = 1, ncp = 0, mode = 0, maxit = 10000, eps = 1e-6) {
  run <- farebrother_run(q, lambda, df, ncp, mode, maxit, eps)
  structure(run$upper, fault = run$fault, density = run$density)
}

## --- Front door -------------------------------------------------------------

pqform <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE, log.p = FALSE,
                   method = c("saddle", "davies", "imhof", "farebrother"), ...) {
  method <- match.arg(method)
  lower.tail <- as_flag(lower.tail, "lower.tail")
  log.p <- as_flag(log.p, "log.p")
  if (method == "saddle") return(saddle_run_defaults(q, lambda, df, ncp, sigma, lower.tail, log.p, ...))
  if (method != "davies") {
    sigma <- qf_scalar(sigma, "sigma", min = -Inf)
    if (sigma != 0)
      stop(sprintf("`sigma` must be 0 for method = \"%s\"; only Davies' method has a normal term",
                   method), call. = FALSE)
  }
  run <- switch(method,
    davies = davies_run_defaults(q, lambda, df, ncp, sigma, ...),
    imhof = imhof_run_defaults(q, lambda, df, ncp, ...),
    farebrother = farebrother_run_defaults(q, lambda, df, ncp, ...))
  p <- if (lower.tail) run$lower else run$upper
  # The methods' absolute error can carry a value just outside [0, 1].
  p <- pmin(pmax(p, 0), 1)
  if (log.p) log(p) else p
}

## The method arguments with the defaults of the exported functions, so that
## pqform's `...` accepts exactly their names.
saddle_run_defaults <- function(q, lambda, df, ncp, sigma, lower.tail, log.p)
  saddle_run(q, lambda, df, ncp, sigma, lower.tail, log.p)
davies_run_defaults <- function(q, lambda, df, ncp, sigma, lim = 100000, acc = 1e-6)
  davies_run(q, lambda, df, ncp, sigma, lim, acc)
imhof_run_defaults <- function(q, lambda, df, ncp, epsabs = 1e-6, epsrel = 1e-6, limit = 10000)
  imhof_run(q, lambda, df, ncp, epsabs, epsrel, limit)
farebrother_run_defaults <- function(q, lambda, df, ncp, mode = 0, maxit = 10000, eps = 1e-6)
  farebrother_run(q, lambda, df, ncp, mode, maxit, eps)
