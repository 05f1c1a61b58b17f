## Cost per variate of rFNCHypergeo and rWNCHypergeo against base R's rhyper
## on the same urns, measured in one run. Run by hand from the package root:
##   Rscript bench/random.R [library]
## "table" rows draw 1e6 variates in one call, which inverts one probability
## table; "sampler" rows draw 1e6 variates through the per-variate sampler
## (the internal routine that calls it in a loop, as calls of up to 4
## variates and tables longer than twice the count do); "per call" rows make
## 1e4 calls of one variate each, R overhead included; "per variate" rows
## give every variate its own urn (m1 or odds varying per element).
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

sampler <- function(method, count, m1, m2, n, odds)
  .Call(Brenvik:::C_probeRandom, method, as.integer(count), as.integer(n),
        as.integer(m1), as.integer(m1 + m2), as.double(odds), 1e-7)

# Seconds per evaluation, repeated for at least half a second: one call of
# 1e4 variates takes about a millisecond, the clock's resolution.
timed <- function(expr) {
  e <- substitute(expr)
  env <- parent.frame()
  per_value(function() eval(e, env), 1) / 1e6
}

urns <- list(c(m1 = 1000, m2 = 1000, n = 500), c(m1 = 1e6, m2 = 1e6, n = 1e5))
rows <- list()
add <- function(urn, odds, fun, path, count, secs, ref) {
  rows[[length(rows) + 1L]] <<- data.frame(
    urn = sprintf("%g/%g/%g", urn[["m1"]], urn[["m2"]], urn[["n"]]), odds = odds,
    fun = fun, path = path, variates = count,
    ns_per_variate = round(1e9 * secs / count), rhyper_ns = round(1e9 * ref / count),
    ratio = round(secs / ref, 2))
}

set.seed(1)
for (urn in urns) {
  m1 <- urn[["m1"]]; m2 <- urn[["m2"]]; n <- urn[["n"]]
  big <- 1e6
  ref_big <- timed(rhyper(big, m1, m2, n))
  ref_one <- timed(for (i in 1:1e4) rhyper(1, m1, m2, n))
  for (odds in c(1, 2, 0.1)) {
    add(urn, odds, "rFNCHypergeo", "table", big,
        timed(rFNCHypergeo(big, m1, m2, n, odds)), ref_big)
    add(urn, odds, "rWNCHypergeo", "table", big,
        timed(rWNCHypergeo(big, m1, m2, n, odds)), ref_big)
    add(urn, odds, "FishersNCHyp", "sampler", big,
        timed(sampler("FishersNCHyp", big, m1, m2, n, odds)), ref_big)
    # Wallenius' ratio-of-uniforms evaluates probabilities: fewer variates.
    add(urn, odds, "WalleniusNCHyp", "sampler", big / 10,
        timed(sampler("WalleniusNCHyp", big / 10, m1, m2, n, odds)), ref_big / 10)
    add(urn, odds, "rFNCHypergeo", "per call", 1e4,
        timed(for (i in 1:1e4) rFNCHypergeo(1, m1, m2, n, odds)), ref_one)
    add(urn, odds, "rWNCHypergeo", "per call", 1e4,
        timed(for (i in 1:1e4) rWNCHypergeo(1, m1, m2, n, odds)), ref_one)
  }
}
# Parameters that vary per variate: every variate its own urn.
for (k in c(1e4, 1e6)) {
  m1 <- 500 + seq_len(k)
  urn <- c(m1 = NA, m2 = 1000, n = 500)
  ref <- timed(rhyper(k, m1, 1000, 500))
  add(urn, 2, "rFNCHypergeo", "m1 per variate", k, timed(rFNCHypergeo(k, m1, 1000, 500, 2)), ref)
  add(urn, 2, "rWNCHypergeo", "m1 per variate", k, timed(rWNCHypergeo(k, m1, 1000, 500, 2)), ref)
  odds <- runif(k, 0.1, 10)
  urn <- c(m1 = 1000, m2 = 1000, n = 500)
  # rhyper's own cost for an urn that changes per variate: m1 alternates.
  ref <- timed(rhyper(k, 1000 + seq_len(k) %% 2, 1000, 500))
  add(urn, NA, "rFNCHypergeo", "odds per variate", k, timed(rFNCHypergeo(k, 1000, 1000, 500, odds)), ref)
  add(urn, NA, "rWNCHypergeo", "odds per variate", k, timed(rWNCHypergeo(k, 1000, 1000, 500, odds)), ref)
}
out <- do.call(rbind, rows)
options(width = 160)
print(out, row.names = FALSE)
