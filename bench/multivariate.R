## Cost of the multivariate distributions as the number of colors grows:
## one probability per call (which makes the normalising enumeration), the
## probabilities of many outcomes in one call (per outcome), the exact
## moments, and the approximate moments up to 10000 colors. The reference is
## the two-color univariate call on a comparable urn, timed in the same run.
## Run by hand: Rscript bench/multivariate.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

## Urns of k colors with unequal odds (equal odds need no enumeration).
urn <- function(k, n) list(m = rep(c(10, 20, 5), length.out = k),
                           odds = seq(0.5, 2, length.out = k), n = n)
## Exact results cost as the number of outcomes that matter, so n is kept
## small where the colors are many.
exact_urns <- list(urn(3, 15), urn(5, 15), urn(10, 15),
                   list(m = rep(c(1, 2), length.out = 100), odds = seq(0.5, 2, length.out = 100),
                        n = 3))
approx_sizes <- c(3, 5, 10, 100, 10000)

## One outcome near the mean, found from the approximate means.
outcome_of <- function(u) {
  x <- floor(meanMFNCHypergeo(u$m, u$n, u$odds, precision = 0.1))
  i <- 1L
  while (sum(x) < u$n) {
    if (x[i] < u$m[i]) x[i] <- x[i] + 1
    i <- i %% length(x) + 1L
  }
  x
}

## The two-color reference: one probability per call, and exact moments with
## alternating odds so that the univariate cache never answers.
ref_d <- per_value(function() dFNCHypergeo(7, 20, 25, 15, 1.5), 1)
k <- 0L
ref_mom <- per_value(function() {
  k <<- k + 1L
  momentsFNCHypergeo(20, 25, 15, 1.5 + (k %% 2L), moment = 1:2)
}, 1)
ref_approx <- per_value(function() momentsFNCHypergeo(20, 25, 15, 1.5, 0.1, moment = 1:2), 1)

rows <- list()
row <- function(what, colors, n, us, ref)
  data.frame(what = what, colors = colors, n = n, MFNC_us = us, univariate_us = ref,
             ratio = us / ref)
for (u in exact_urns) {
  c <- length(u$m)
  x <- outcome_of(u)
  xs <- matrix(x, length(x), 1000)
  rows[[length(rows) + 1L]] <- row("d, one outcome per call", c, u$n,
    per_value(function() dMFNCHypergeo(x, u$m, u$n, u$odds), 1), ref_d)
  rows[[length(rows) + 1L]] <- row("d, 1000 outcomes per call", c, u$n,
    per_value(function() dMFNCHypergeo(xs, u$m, u$n, u$odds), 1000), ref_d)
  rows[[length(rows) + 1L]] <- row("exact mean and variance", c, u$n,
    per_value(function() momentsMFNCHypergeo(u$m, u$n, u$odds), 1), ref_mom)
}
for (c in approx_sizes) {
  u <- urn(c, 15)
  rows[[length(rows) + 1L]] <- row("approximate mean and variance", c, u$n,
    per_value(function() momentsMFNCHypergeo(u$m, u$n, u$odds, precision = 0.1), 1),
    ref_approx)
}

out <- do.call(rbind, rows)
cat("Microseconds per value (per outcome, or per call of the moments);",
    "reference = the two-color univariate call (m1 = 20, m2 = 25, n = 15, odds 1.5)\n")
print(out, digits = 3, row.names = FALSE)

## Wallenius' twins on the same urns. A probability needs no normalising sum
## here (one integral per outcome, whose cost grows with the colors taken);
## the exact moments enumerate the outcomes that matter.
outcome_of_w <- function(u) {
  x <- floor(meanMWNCHypergeo(u$m, u$n, u$odds, precision = 0.1))
  i <- 1L
  while (sum(x) < u$n) {
    if (x[i] < u$m[i]) x[i] <- x[i] + 1
    i <- i %% length(x) + 1L
  }
  x
}
wref_d <- per_value(function() dWNCHypergeo(7, 20, 25, 15, 1.5), 1)
k <- 0L
wref_mom <- per_value(function() {
  k <<- k + 1L
  momentsWNCHypergeo(20, 25, 15, 1.5 + (k %% 2L), moment = 1:2)
}, 1)
wref_approx <- per_value(function() momentsWNCHypergeo(20, 25, 15, 1.5, 0.1, moment = 1:2), 1)
wrows <- list()
wrow <- function(what, colors, n, us, ref)
  data.frame(what = what, colors = colors, n = n, MWNC_us = us, univariate_us = ref,
             ratio = us / ref)
for (u in c(exact_urns, list(urn(10000, 15)))) {
  c <- length(u$m)
  x <- outcome_of_w(u)
  xs <- matrix(x, length(x), if (c > 100) 10 else 1000)
  wrows[[length(wrows) + 1L]] <- wrow("d, one outcome per call", c, u$n,
    per_value(function() dMWNCHypergeo(x, u$m, u$n, u$odds), 1), wref_d)
  wrows[[length(wrows) + 1L]] <- wrow(sprintf("d, %d outcomes per call", ncol(xs)), c, u$n,
    per_value(function() dMWNCHypergeo(xs, u$m, u$n, u$odds), ncol(xs)), wref_d)
  if (c <= 100)
    wrows[[length(wrows) + 1L]] <- wrow("exact mean and variance", c, u$n,
      per_value(function() momentsMWNCHypergeo(u$m, u$n, u$odds), 1), wref_mom)
}
for (c in approx_sizes) {
  u <- urn(c, 15)
  wrows[[length(wrows) + 1L]] <- wrow("approximate mean and variance", c, u$n,
    per_value(function() momentsMWNCHypergeo(u$m, u$n, u$odds, precision = 0.1), 1),
    wref_approx)
}
cat("\nWallenius': microseconds per value; reference = the two-color univariate",
    "Wallenius' call on the same urn\n")
print(do.call(rbind, wrows), digits = 3, row.names = FALSE)

## Urns of many items: the characteristic function (Fisher's) and the
## log-scale integral (Wallenius') that the R functions take, against the
## entry points' own enumeration and methods on the same urn, in the same
## run, each as one native call (the R functions add some 90 us of checks
## to either). The enumeration's cost grows with the product of the counts'
## spreads, so the largest urns are left to the new routines alone.
native <- function(routine, ...) .Call(routine, ...)
big <- list()
for (M in c(1e3, 1e4, 1e5, 1e7, 1e9)) {
  m <- as.integer(c(M, M / 2, M / 4))
  n <- as.integer(M / 2)
  odds <- c(0.5, 1, 3)
  x <- as.integer(round(meanMFNCHypergeo(m, n, odds)))
  x[3] <- n - x[1] - x[2]
  xw <- as.integer(round(meanMWNCHypergeo(m, n, odds, precision = 0.1)))
  xw[3] <- n - xw[1] - xw[2]
  time <- function(fun) per_value(fun, 1, seconds = 0.2)
  small <- M <= 1e5
  big[[length(big) + 1L]] <- data.frame(
    items = M,
    moments_us = time(function() native(Brenvik:::C_momentsMFNCwide, m, n, odds, 1e-7)),
    enumeration_us = if (small) time(function()
      native(Brenvik:::C_momentsMFNCHypergeo, m, n, odds, 1e-7)) else NA,
    d_us = time(function() native(Brenvik:::C_dMFNCwide, x, m, n, odds, 1e-7, FALSE)),
    entry_d_us = if (small) time(function()
      native(Brenvik:::C_dMFNCHypergeo, x, m, n, odds, 1e-7)) else NA,
    w_d_us = time(function() native(Brenvik:::C_dMWNClog, xw, m, n, odds, 1e-7)),
    entry_w_d_us = time(function() native(Brenvik:::C_dMWNCHypergeo, xw, m, n, odds, 1e-7)))
}
cat("\nThree colors of M, M/2 and M/4 items, n = M/2, odds 0.5, 1, 3: microseconds per",
    "native call (NA: the enumeration would take minutes)\n")
print(do.call(rbind, big), digits = 3, row.names = FALSE)

## Exact moments of many colors: the integrals over the items' ring times
## against the enumeration over outcomes, each as one native call on the
## same urn in the same run. The enumeration is left out where it would
## take minutes.
set.seed(7)
ring <- list()
for (u in list(list(k = 4, n = 25), list(k = 6, n = 25), list(k = 8, n = 25), list(k = 10, n = 30),
               list(k = 10, n = 300), list(k = 30, n = 500))) {
  m <- as.integer(if (u$n > 100) rep(100, u$k) else sample(5:20, u$k, replace = TRUE))
  odds <- exp(runif(u$k, -1, 1))
  n <- as.integer(u$n)
  time <- function(fun) per_value(fun, 1, seconds = 0.2)
  ring[[length(ring) + 1L]] <- data.frame(
    colors = u$k, n = n,
    rings_us = time(function() native(Brenvik:::C_momentsMWNCrings, m, n, odds, 1e-7, Inf)),
    enumeration_us = if (u$k <= 6) time(function()
      native(Brenvik:::C_momentsMWNCHypergeo, m, n, odds, 1e-7)) else NA)
}
cat("\nWallenius' exact moments, colors of 5 to 20 items (100 for n > 100):",
    "microseconds per native call (NA: the enumeration would take minutes)\n")
print(do.call(rbind, ring), digits = 3, row.names = FALSE)
