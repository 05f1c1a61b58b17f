## Cost of Fisher's distribution at its default arguments (full accuracy),
## with base R's central hypergeometric functions on the same urns and x as
## the reference, measured in the same run: one value per call, parameters
## that vary per element (1e4 and 1e6 distinct sets), and whole-support
## vectors; then the exact moments; and the peak memory of the calls with
## 1e6 distinct sets. Run by hand: Rscript bench/fishers.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()
options(width = 160)

table <- ratio_table("FNC")
row <- table$add

## One value per call: 20 calls at x around the mean.
for (u in list(c(10, 15, 8), c(1000, 1500, 800), c(1e5, 2e5, 1e5))) {
  m1 <- u[1]; m2 <- u[2]; n <- u[3]
  xs <- about_mean(m1, m2, n)
  name <- urn_label(m1, m2, n)
  for (odds in c(1, 2)) {
    row("d, one x per call", name, odds, 20,
        per_value(function() for (v in xs) dFNCHypergeo(v, m1, m2, n, odds), 20),
        per_value(function() for (v in xs) dhyper(v, m1, m2, n), 20))
    row("p, one x per call", name, odds, 20,
        per_value(function() for (v in xs) pFNCHypergeo(v, m1, m2, n, odds), 20),
        per_value(function() for (v in xs) phyper(v, m1, m2, n), 20))
    row("p upper, one x per call", name, odds, 20,
        per_value(function() for (v in xs) pFNCHypergeo(v, m1, m2, n, odds, lower.tail = FALSE), 20),
        per_value(function() for (v in xs) phyper(v, m1, m2, n, lower.tail = FALSE), 20))
    if (odds == 1) next
    # Values where this distribution's mass is, against base R's where its own is.
    own <- about_own_mean(meanFNCHypergeo(m1, m2, n, odds), varFNCHypergeo(m1, m2, n, odds))
    row("d, one x about its mean", name, odds, 20,
        per_value(function() for (v in own) dFNCHypergeo(v, m1, m2, n, odds), 20),
        per_value(function() for (v in xs) dhyper(v, m1, m2, n), 20))
    row("p, one x about its mean", name, odds, 20,
        per_value(function() for (v in own) pFNCHypergeo(v, m1, m2, n, odds), 20),
        per_value(function() for (v in xs) phyper(v, m1, m2, n), 20))
  }
}

## Peak memory of one call above what was in use before it, in MB, by R's
## own count, which includes the native routines' transient memory.
peak_mb <- function(fun) {
  invisible(gc(reset = TRUE))
  before <- sum(gc()[, 2L])
  fun()
  sum(gc()[, 6L]) - before
}
memory <- list()
mem_row <- function(what, fnc, ref)
  memory[[length(memory) + 1L]] <<- data.frame(what = what, FNC_MB = fnc, base_MB = ref)

## A likelihood over many 2 x 2 tables: every element its own urn or odds.
for (k in c(1e4, 1e6)) {
  m1 <- 500 + seq_len(k)
  odds <- runif(k, 0.2, 5)
  # Base R's reference for the odds rows is on their urn, 1000/1000/500:
  # phyper's cost depends on where x falls. m1 alternates so that every
  # element is an urn of its own, as the odds make ours.
  m1_alt <- 1000 + seq_len(k) %% 2
  # At odds 1 the values are dhyper's own; odds 2 is a likelihood's case.
  for (odds1 in c(1, 2))
    row("d, m1 per element", "m1/1000/500", odds1, k,
        per_value(function() dFNCHypergeo(250, m1, 1000, 500, odds1), k, seconds = 0.1),
        per_value(function() dhyper(250, m1, 1000, 500), k, seconds = 0.1))
  row("d, odds per element", "1000/1000/500", "runif", k,
      per_value(function() dFNCHypergeo(250, 1000, 1000, 500, odds), k, seconds = 0.1),
      per_value(function() dhyper(250, m1_alt, 1000, 500), k, seconds = 0.1))
  row("p, odds per element", "1000/1000/500", "runif", k,
      per_value(function() pFNCHypergeo(250, 1000, 1000, 500, odds), k, seconds = 0.1),
      per_value(function() phyper(250, m1_alt, 1000, 500), k, seconds = 0.1))
  u <- random_urns(k)
  row("d, random urns per element", "random", "random", k,
      per_value(function() dFNCHypergeo(u$x, u$m1, u$m2, u$n, u$odds), k, seconds = 0.1),
      per_value(function() dhyper(u$x, u$m1, u$m2, u$n), k, seconds = 0.1))
  row("p, random urns per element", "random", "random", k,
      per_value(function() pFNCHypergeo(u$x, u$m1, u$m2, u$n, u$odds), k, seconds = 0.1),
      per_value(function() phyper(u$x, u$m1, u$m2, u$n), k, seconds = 0.1))
  if (k == 1e6) {
    mem_row("d, m1 per element, 1e6", peak_mb(function() dFNCHypergeo(250, m1, 1000, 500, 1)),
            peak_mb(function() dhyper(250, m1, 1000, 500)))
    mem_row("d, odds per element, 1e6", peak_mb(function() dFNCHypergeo(250, 1000, 1000, 500, odds)),
            peak_mb(function() dhyper(250, m1_alt, 1000, 500)))
    mem_row("p, odds per element, 1e6", peak_mb(function() pFNCHypergeo(250, 1000, 1000, 500, odds)),
            peak_mb(function() phyper(250, m1_alt, 1000, 500)))
  }
}

## Whole-support vectors.
for (u in list(c(1000, 1500, 800), c(1e5, 2e5, 1e5), c(1e6, 1e6, 1e6))) {
  m1 <- u[1]; m2 <- u[2]; n <- u[3]
  x <- max(0, n - m2):min(n, m1)
  count <- length(x)
  name <- urn_label(m1, m2, n)
  d_ref <- per_value(function() dhyper(x, m1, m2, n), count)
  p_ref <- per_value(function() phyper(x, m1, m2, n), count)
  for (odds in c(1, 2, 0.01)) {
    row("d, whole support", name, odds, count,
        per_value(function() dFNCHypergeo(x, m1, m2, n, odds), count), d_ref)
    row("p, whole support", name, odds, count,
        per_value(function() pFNCHypergeo(x, m1, m2, n, odds), count), p_ref)
  }
}

## Exact moments, against the mean and variance summed from dhyper over the
## support. The odds alternate so that no call is answered from the cache.
for (u in list(c(1000, 1500, 800), c(1e6, 1e6, 1e6))) {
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
  row("mean and variance", urn_label(u[1], u[2], u[3]), "2, 3", 1, fnc, ref)
}

out <- table$rows()
cat("Microseconds per value (per pair for the moments); urn = m1/m2/n;",
    "base = dhyper, phyper, or sums of dhyper, at odds 1 on the same urn and x\n")
print(out, digits = 3, row.names = FALSE)
cat("\nPeak memory of one call, MB above what was in use before it\n")
print(do.call(rbind, memory), digits = 3, row.names = FALSE)
