## Shared by the benchmark scripts: the library to load, and a clock.

## The optional first argument of a script is the library to load from.
bench_setup <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 1L) .libPaths(c(args[1L], .libPaths()))
  suppressPackageStartupMessages(library(Brenvik))
}

## Microseconds per value of `fun()`, which computes `count` values: repeated
## until `seconds` have passed, so that short calls are timed many times.
per_value <- function(fun, count, seconds = 0.5) {
  reps <- 0L
  start <- proc.time()[["elapsed"]]
  repeat {
    fun()
    reps <- reps + 1L
    el <- proc.time()[["elapsed"]] - start
    if (el >= seconds) break
  }
  1e6 * el / (reps * count)
}

## A table of rows, each a cost against base R's on the same urn and x;
## `family` names the cost column (e.g. "FNC" gives FNC_us).
ratio_table <- function(family) {
  rows <- list()
  list(add = function(what, urn, odds, count, cost, ref) {
         r <- data.frame(what = what, urn = urn, odds = odds, values = count, cost = cost,
                         base_us = ref, ratio = cost / ref)
         names(r)[5L] <- paste0(family, "_us")
         rows[[length(rows) + 1L]] <<- r
       },
       rows = function() do.call(rbind, rows))
}

## `k` values from 3 standard deviations below the central mean to 3 above,
## and the urn's label m1/m2/n.
about_mean <- function(m1, m2, n, k = 20)
  round(n * m1 / (m1 + m2) + seq(-3, 3, length.out = k) * sqrt(n * m1 * m2 / (m1 + m2)^2))
## x about a noncentral distribution's own mean, +-3 of its sd: away from
## odds 1 the central mean can lie many of its sds out in a tail.
about_own_mean <- function(mean, var, k = 20) round(mean + seq(-3, 3, length.out = k) * sqrt(var))
## k urns as users meet them: colours log-uniform over 5..1e5 items, n
## uniform, odds log-uniform over 1e-6..1e6, x near the central mean.
random_urns <- function(k, seed = 3) {
  set.seed(seed)
  m1 <- round(exp(runif(k, log(5), log(1e5)))); m2 <- round(exp(runif(k, log(5), log(1e5))))
  n <- pmax(1, round(runif(k) * (m1 + m2))); odds <- exp(runif(k, log(1e-6), log(1e6)))
  x <- round(pmax(pmax(0, n - m2), pmin(n, m1, n * m1 / (m1 + m2))))
  list(m1 = m1, m2 = m2, n = n, odds = odds, x = x)
}
urn_label <- function(m1, m2, n) sprintf("%g/%g/%g", m1, m2, n)
