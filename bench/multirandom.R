## Cost per random vector of rMFNCHypergeo and rMWNCHypergeo for 3, 10 and
## 100 colors, against drawing the same urn as successive univariate splits
## with rhyper (color 1 against the rest, then color 2 against what is left,
## vectorised over the vectors). That reference is the natural hand-written
## alternative, but it draws the right distribution only at odds 1: the
## rows with spread odds show its cost beside a distribution it cannot draw.
## "n small" takes a quarter of the urn; "n large" takes 5000 items per
## color or more, where Wallenius' urn simulation gives way to the split and
## exchange passes. Run by hand: Rscript bench/multirandom.R [library]
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

rhyper_splits <- function(nran, m, n) {
  out <- matrix(0L, length(m), nran)
  left <- rep(n, nran)
  rest <- sum(m)
  for (i in seq_len(length(m) - 1L)) {
    rest <- rest - m[i]
    out[i, ] <- x <- rhyper(nran, m[i], rest, left)
    left <- left - x
  }
  out[length(m), ] <- left
  out
}

rows <- list()
set.seed(1)
for (colors in c(3, 10, 100)) {
  for (size in c("n small", "n large")) {
    m <- rep(if (size == "n small") 40 else 8000, colors)
    n <- if (size == "n small") sum(m) / 4 else 5000 * colors
    nran <- if (size == "n small") 2000 else 200
    ref <- per_value(function() rhyper_splits(nran, m, n), nran)
    for (spread in c("odds 1", "odds spread")) {
      odds <- if (spread == "odds 1") rep(1, colors) else exp(seq(-1, 1, length.out = colors))
      for (f in c("rMFNCHypergeo", "rMWNCHypergeo")) {
        fun <- get(f)
        us <- per_value(function() fun(nran, m, n, odds), nran)
        rows[[length(rows) + 1L]] <- data.frame(
          fun = f, colors = colors, urn = sprintf("%s (N %g, n %g)", size, sum(m), n),
          odds = spread, us_per_vector = round(us, 2), rhyper_us = round(ref, 2),
          ratio = signif(us / ref, 3))
      }
    }
  }
}
options(width = 160)
print(do.call(rbind, rows), row.names = FALSE)
