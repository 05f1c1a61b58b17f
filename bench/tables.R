## Cost of the covering probability tables that p, q and the table path of
## r build, one table per call, against base R's phyper, qhyper and rhyper
## on the same urns, measured in one run. Run by hand from the package root:
##   Rscript bench/tables.R [library]
## Urns: central-like, mass piled at the top (n = N - 1), mass at 0 under
## small odds, and wide (sd 1e4), whose slow tails lower the cut-off.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "timing.R"))
bench_setup()

urns <- list(
  list(label = "central-like", m1 = 1000, m2 = 1000, n = 500, odds = 2),
  list(label = "top, n = N - 1", m1 = 400, m2 = 300, n = 699, odds = 2),
  list(label = "bottom, odds 1e-6", m1 = 5000, m2 = 8000, n = 6000, odds = 1e-6),
  list(label = "wide, sd 1e4", m1 = 8e8, m2 = 8e8, n = 8e8, odds = 1.2)
)
rows <- list()
for (u in urns) {
  x <- round(meanFNCHypergeo(u$m1, u$m2, u$n, u$odds, precision = 0.5))
  ref <- c(p = per_value(function() phyper(x, u$m1, u$m2, u$n), 1),
           q = per_value(function() qhyper(0.5, u$m1, u$m2, u$n), 1),
           r = per_value(function() rhyper(1e5, u$m1, u$m2, u$n), 1e5))
  for (fam in c("F", "W")) {
    f <- function(name) get(paste0(name, fam, "NCHypergeo"))
    got <- c(p = per_value(function() f("p")(x, u$m1, u$m2, u$n, u$odds), 1),
             q = per_value(function() f("q")(0.5, u$m1, u$m2, u$n, u$odds), 1),
             r = per_value(function() f("r")(1e5, u$m1, u$m2, u$n, u$odds), 1e5))
    for (op in names(got))
      rows[[length(rows) + 1L]] <- data.frame(
        urn = u$label, family = fam, call = op, us = signif(got[[op]], 3),
        base_us = signif(ref[[op]], 3), ratio = round(got[[op]] / ref[[op]], 1))
  }
}
out <- do.call(rbind, rows)
cat("microseconds per call (p, q) or per variate (r of 1e5); base = phyper/qhyper/rhyper\n")
print(out, row.names = FALSE)
