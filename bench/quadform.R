## Time per probability of the quadratic-form methods, by number of terms and
## by requested accuracy, with pchisq as the one-term reference; the cost per
## point with many points against one form; and how many deep-tail cases each
## method gets to 1e-9 relative. The machine's load moves the timings by up
## to 2x from run to run: compare rows of one run.
## Run by hand: Rscript bench/quadform.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

sizes <- c(1L, 10L, 100L, 1000L)
accuracies <- c(1e-4, 1e-6, 1e-9)

## Weights between 0.2 and 1: positive definite, so every method applies, and
## spread enough that the methods do real work. 10 points from the body to the
## upper tail of each form.
form <- function(r) {
  set.seed(r)
  lambda <- if (r == 1L) 1 else runif(r, 0.2, 1)
  m <- sum(lambda)
  s <- sqrt(2 * sum(lambda^2))
  list(lambda = lambda, q = m + s * seq(-1, 3, length.out = 10))
}

## Microseconds per probability, 0.2 s for each form.
per_point <- function(fun, q) per_value(function() fun(q), length(q), seconds = 0.2)

method_args <- function(method, acc) switch(method,
  davies = list(acc = acc, lim = 1e7),
  imhof = list(epsabs = acc, epsrel = acc, limit = 10000),
  farebrother = list(eps = acc, maxit = 100000))

rows <- list()
for (method in c("davies", "imhof", "farebrother")) {
  for (acc in accuracies) {
    times <- vapply(sizes, function(r) {
      fm <- form(r)
      per_point(function(q) suppressWarnings(
        do.call(pqform, c(list(q, fm$lambda, lower.tail = FALSE, method = method),
                          method_args(method, acc)))), fm$q)
    }, 0)
    rows[[length(rows) + 1L]] <- data.frame(method = method, accuracy = acc,
                                            t(setNames(times, paste0("r=", sizes))),
                                            check.names = FALSE)
  }
}
fm <- form(1L)
ref <- per_point(function(q) pchisq(q, 1, lower.tail = FALSE), fm$q)
rows[[length(rows) + 1L]] <- data.frame(method = "pchisq", accuracy = NA,
                                        t(setNames(c(ref, rep(NA, 3)), paste0("r=", sizes))),
                                        check.names = FALSE)
tab <- do.call(rbind, rows)
cat("Microseconds per probability (10 points per form, upper tail, R loop included)\n")
print(format(tab, digits = 3), row.names = FALSE)

## Fixed cost of one call: one point where each method's routine does almost
## no work (below the support), so that what remains is the R layer and the
## native call. Timed in blocks of 1000 calls, as a clock read per call
## costs more than pchisq; an empty closure with pqform's formals is the
## floor of any R function.
per_call <- function(fun, seconds = 0.5) {
  for (i in 1:100) fun()  # compiled and warm before the clock starts
  calls <- 0
  start <- proc.time()[["elapsed"]]
  repeat {
    for (i in 1:1000) fun()
    calls <- calls + 1000
    el <- proc.time()[["elapsed"]] - start
    if (el >= seconds) break
  }
  1e6 * el / calls
}
empty <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE, log.p = FALSE,
                  method = c("saddle", "davies", "imhof", "farebrother"), ...) NULL
fixed <- list(
  saddle = function() pqform(-1, c(1, 0.5, 0.3)),
  saddle_upper_log = function() pqform(-1, c(1, 0.5, 0.3), lower.tail = FALSE, log.p = TRUE),
  davies = function() pqform(-1, c(1, 0.5, 0.3), method = "davies"),
  imhof = function() pqform(-1, c(1, 0.5, 0.3), method = "imhof"),
  farebrother = function() pqform(-1, c(1, 0.5, 0.3), method = "farebrother"),
  empty_closure = function() empty(-1, c(1, 0.5, 0.3)),
  pchisq = function() pchisq(3, 1))
cost <- vapply(fixed, per_call, 0)
cat("\nMicroseconds per call of one point (fixed cost)\n")
print(data.frame(call = names(cost), us = signif(cost, 3)), row.names = FALSE)
## The saddlepoint method has no accuracy to set: one row, against the same
## forms, and its cost in units of pchisq on one term.
times <- vapply(sizes, function(r) {
  fm <- form(r)
  per_point(function(q) pqform(q, fm$lambda, lower.tail = FALSE), fm$q)
}, 0)
cat("\nSaddlepoint method, microseconds per probability (same forms and points)\n")
print(format(data.frame(method = "saddle", t(setNames(times, paste0("r=", sizes))),
                        times_pchisq_r1 = times[1] / ref, check.names = FALSE), digits = 3),
      row.names = FALSE)
## The load moves between the rows above; this ratio times the two methods
## in turns, five times each, and takes the median of the ratios.
ratio <- vapply(sizes, function(r) {
  fm <- form(r)
  saddle <- function(q) pqform(q, fm$lambda, lower.tail = FALSE)
  davies <- function(q) suppressWarnings(pqform(q, fm$lambda, lower.tail = FALSE,
                                                method = "davies", acc = 1e-9, lim = 1e7))
  median(replicate(5, per_point(saddle, fm$q) / per_point(davies, fm$q)))
}, 0)
cat("Its cost in units of Davies' at accuracy 1e-9, timed in turns on each form\n")
print(round(setNames(ratio, paste0("r=", sizes)), 2))

## Many points against one form: the saddlepoint method sets the form up once
## per call; point by point it pays the set-up and the R call every time.
cat("\nMicroseconds per point, 1e4 points from the body to the far upper tail\n")
many <- lapply(c(1L, 100L), function(r) {
  fm <- form(r)
  m <- sum(fm$lambda)
  s <- sqrt(2 * sum(fm$lambda^2))
  q <- m + s * seq(-1, 30, length.out = 1e4)
  one <- function(method, n, ...) {
    qq <- q[seq_len(n)]
    1e6 * system.time(for (x in qq) suppressWarnings(
      pqform(x, fm$lambda, lower.tail = FALSE, method = method, ...)))[["elapsed"]] / n
  }
  data.frame(r = r,
             saddle_vector = per_value(function() pqform(q, fm$lambda, lower.tail = FALSE),
                                       length(q), seconds = 1),
             saddle_each = one("saddle", 1e4),
             farebrother_vector = per_value(function() suppressWarnings(
               pqform(q, fm$lambda, lower.tail = FALSE, method = "farebrother")), length(q),
               seconds = 1),
             davies_each_1e3 = one("davies", 1e3))
})
print(format(do.call(rbind, many), digits = 3), row.names = FALSE)

## Deep tails: how many cases from 1e-10 to 1e-300 each method gets to 1e-9
## relative, against references computed another way (pchisq, a Poisson
## mixture of central chi-squares, the closed form of distinct 2-df weights).
mixture <- function(q, lambda, df, ncp) {
  k <- 0:5000
  lw <- dpois(k, ncp / 2, log = TRUE) + pchisq(q / lambda, df + 2 * k, lower.tail = FALSE,
                                                log.p = TRUE)
  max(lw) + log(sum(exp(lw - max(lw))))
}
closed2 <- function(q, l) {
  l <- sort(l, decreasing = TRUE)
  c <- vapply(seq_along(l), function(j) prod(l[j] / (l[j] - l[-j])), 0)
  log(c[1]) - q / (2 * l[1]) + log1p(sum(c[-1] / c[1] * exp(-q / (2 * l[-1]) + q / (2 * l[1]))))
}
kernel <- function(r) 1 / seq_len(r)^1.5 + seq_len(r) * 1e-4
logp <- -log(10) * c(10, 20, 50, 100, 200, 300)
cases <- list()
for (lp in logp) {
  cases[[length(cases) + 1L]] <- list(lambda = 1, df = 1, ncp = 0,
    q = qchisq(lp, 1, lower.tail = FALSE, log.p = TRUE), ref = lp)
  cases[[length(cases) + 1L]] <- list(lambda = rep(0.5, 10), df = 1, ncp = 0,
    q = 0.5 * qchisq(lp, 10, lower.tail = FALSE, log.p = TRUE), ref = lp)
  q <- 2 * qchisq(lp, 3, lower.tail = FALSE, log.p = TRUE)
  cases[[length(cases) + 1L]] <- list(lambda = 2, df = 3, ncp = 5, q = q,
    ref = mixture(q, 2, 3, 5))
  for (r in c(5L, 20L, 100L)) {
    l <- kernel(r)
    q <- -2 * l[1] * (lp - log(prod(l[1] / (l[1] - l[-1]))))
    cases[[length(cases) + 1L]] <- list(lambda = l, df = 2, ncp = 0, q = q, ref = closed2(q, l))
  }
}
methods <- list(
  saddle = function(cs) pqform(cs$q, cs$lambda, cs$df, cs$ncp, lower.tail = FALSE, log.p = TRUE),
  davies = function(cs) log(pqform(cs$q, cs$lambda, cs$df, cs$ncp, lower.tail = FALSE,
                                   method = "davies", acc = 1e-9, lim = 1e7)),
  imhof = function(cs) log(pqform(cs$q, cs$lambda, cs$df, cs$ncp, lower.tail = FALSE,
                                  method = "imhof", epsabs = 1e-12, epsrel = 1e-12)),
  farebrother = function(cs) log(pqform(cs$q, cs$lambda, cs$df, cs$ncp, lower.tail = FALSE,
                                        method = "farebrother", eps = 1e-14, maxit = 1e6)))
hits <- vapply(methods, function(fun) {
  sum(vapply(cases, function(cs) {
    got <- suppressWarnings(fun(cs))
    is.finite(got) && abs(got - cs$ref) < 1e-9
  }, FALSE))
}, 0)
worst <- max(vapply(cases, function(cs) abs(methods$saddle(cs) - cs$ref), 0))
cat(sprintf("\nDeep tails: cases within 1e-9 relative, of %d (P from 1e-10 to 1e-300)\n",
            length(cases)))
print(hits)
cat(sprintf("largest relative error of the saddlepoint method: %.2g\n", worst))
