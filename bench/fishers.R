## Cost of Fisher's distribution per value, with base R's central
## hypergeometric functions on the same urns and x as the reference: point
## and cumulative probabilities at odds 1, 2 and 0.01 (from a table, and one
## value per call), a whole-support vector of a million-item urn, and the
## exact moments. Run by hand: Rscript bench/fishers.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

row <- function(what, urn, odds, count, fnc, ref)
  data.frame(what = what, urn = sprintf("%g/%g/%g", urn[1], urn[2], urn[3]), odds = odds,
             values = count, FNC_us = fnc, base_us = ref, ratio = fnc / ref)

rows <- list()
urns <- list(c(1000, 1500, 800), c(1e5, 2e5, 1e5))
for (u in urns) {
  m1 <- u[1]; m2 <- u[2]; n <- u[3]
  x <- max(0, n - m2):min(n, m1)
  count <- length(x)
  d_ref <- per_value(function() dhyper(x, m1, m2, n), count)
  p_ref <- per_value(function() phyper(x, m1, m2, n), count)
  for (odds in c(1, 2, 0.01)) {
    rows[[length(rows) + 1L]] <- row("d, whole support", u, odds, count,
      per_value(function() dFNCHypergeo(x, m1, m2, n, odds), count), d_ref)
    rows[[length(rows) + 1L]] <- row("p, whole support", u, odds, count,
      per_value(function() pFNCHypergeo(x, m1, m2, n, odds), count), p_ref)
  }
  # One value per call: the direct path, and R's call overhead.
  xs <- round(seq(n * m1 / (m1 + m2) - 20, n * m1 / (m1 + m2) + 20, length.out = 20))
  d1_ref <- per_value(function() for (v in xs) dhyper(v, m1, m2, n), length(xs))
  for (odds in c(1, 2))
    rows[[length(rows) + 1L]] <- row("d, one x per call", u, odds, length(xs),
      per_value(function() for (v in xs) dFNCHypergeo(v, m1, m2, n, odds), length(xs)), d1_ref)
}

## A whole-support probability vector of a million-item urn.
big <- c(1e6, 1e6, 1e6)
x <- 0:1e6
ref <- per_value(function() dhyper(x, big[1], big[2], big[3]), length(x))
for (odds in c(1, 2))
  rows[[length(rows) + 1L]] <- row("d, whole support", big, odds, length(x),
    per_value(function() dFNCHypergeo(x, big[1], big[2], big[3], odds), length(x)), ref)

## Exact moments, against the mean and variance summed from dhyper over the
## support. The odds alternate so that no call is answered from the cache.
for (u in list(c(1000, 1500, 800), big)) {
  x <- max(0, u[3] - u[2]):min(u[3], u[1])
  ref <- per_value(function() {
    p <- dhyper(x, u[1], u[2], u[3])
    mu <- sum(x * p)
    c(mu, sum((x - mu)^2 * p))
  }, 1)
  k <- 0L
  fnc <- per_value(function() {
    k <<- k + 1L
    momentsFNCHypergeo(u[1], u[2], u[3], 2 + (k %% 2L), moment = 1:2)
  }, 1)
  rows[[length(rows) + 1L]] <- row("mean and variance", u, "2, 3", 1, fnc, ref)
}

out <- do.call(rbind, rows)
cat("Microseconds per value (per pair for the moments); urn = m1/m2/n;",
    "base = dhyper, phyper, or sums of dhyper, at odds 1 on the same urn and x\n")
print(out, digits = 3, row.names = FALSE)
