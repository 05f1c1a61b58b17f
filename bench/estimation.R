## Cost per element of the univariate estimators when every element has its
## own urn (a study's 2 x 2 tables, one odds ratio each), against the same
## entry point called once per element (what the R functions did before
## they recycled natively) and dhyper per element, on the same urns, in the
## same run. Run by hand from the package root:
##   Rscript bench/estimation.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

rows <- list()
for (k in c(1e4, 1e6)) {
  set.seed(11)
  m1 <- as.integer(sample(20:2000, k, replace = TRUE))
  m2 <- as.integer(sample(20:2000, k, replace = TRUE))
  n <- as.integer(pmax(2L, (m1 + m2) %/% 3L))
  lo <- pmax(0L, n - m2)
  hi <- pmin(n, m1)
  mu <- lo + (hi - lo) * runif(k, 0.1, 0.9)
  N <- m1 + m2
  # The entry point per element costs some 100 us: timed on the first 1e4.
  few <- seq_len(1e4)
  per_call <- function(routine, ...) {
    args <- list(...)
    function() for (i in few) do.call(.Call, c(list(routine), lapply(args, `[[`, i), 0.1))
  }
  ref <- per_value(function() dhyper(round(mu), m1, m2, n), k)
  add <- function(what, vec, one) {
    rows[[length(rows) + 1L]] <<- data.frame(
      what = what, elements = k, recycled_us = per_value(vec, k),
      one_call_each_us = per_value(one, length(few)), dhyper_us = ref)
  }
  add("oddsFNCHypergeo", function() oddsFNCHypergeo(mu, m1, m2, n),
      per_call(Brenvik:::C_oddsFNCHypergeo, mu, m1, m2, n))
  add("oddsWNCHypergeo", function() oddsWNCHypergeo(mu, m1, m2, n),
      per_call(Brenvik:::C_oddsWNCHypergeo, mu, m1, m2, n))
  odds <- exp(runif(k, -2, 2))
  add("numFNCHypergeo", function() numFNCHypergeo(mu, n, N, odds),
      per_call(Brenvik:::C_numFNCHypergeo, mu, n, N, odds))
  add("numWNCHypergeo", function() numWNCHypergeo(mu, n, N, odds),
      per_call(Brenvik:::C_numWNCHypergeo, mu, n, N, odds))
}
out <- do.call(rbind, rows)
out$ratio_to_dhyper <- out$recycled_us / out$dhyper_us
cat("Microseconds per element, each element its own urn; one_call_each = the entry point",
    "called per element from R\n")
print(out, digits = 3, row.names = FALSE)
