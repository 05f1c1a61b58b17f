# The probability tables that d, p, q and r read: they cover the
# distribution, their tails end exactly, degenerate urns answer alike in
# both families, and the approximate moments behind them hold near odds 1.

probe <- function(method, count, n, m, N, odds)
  .Call(Brenvik:::C_probeRandom, method, as.integer(count), as.integer(n),
        as.integer(m), as.integer(N), as.double(odds), 1e-8)

test_that("the table path and the samplers draw skewed and extreme urns exactly", {
  # Mass piled at either end, n = N - 1, a single item of one colour, odds
  # 1e-6 and 1e4; each urn's support is small enough that 1e5 variates come
  # from the entry point's table.
  cases <- list(
    list(fam = "W", m1 = 400, m2 = 300, n = 699, odds = 2),
    list(fam = "W", m1 = 1000, m2 = 1000, n = 500, odds = 1e4),
    list(fam = "W", m1 = 1e4, m2 = 5e4, n = 3000, odds = 1e4),
    list(fam = "W", m1 = 500, m2 = 400, n = 300, odds = 1e-6),
    list(fam = "W", m1 = 1, m2 = 5000, n = 300, odds = 1e4),
    list(fam = "F", m1 = 5000, m2 = 8000, n = 6000, odds = 1e-6),
    list(fam = "F", m1 = 50, m2 = 60, n = 109, odds = 1e-3),
    list(fam = "F", m1 = 3000, m2 = 2000, n = 1000, odds = 1e4),
    list(fam = "F", m1 = 1, m2 = 5000, n = 300, odds = 1e4)
  )
  for (cs in cases) {
    N <- cs$m1 + cs$m2
    ref <- if (cs$fam == "F") fishers_pmf(cs$n, cs$m1, N, cs$odds)
           else wallenius_pmf(cs$n, cs$m1, N, cs$odds)
    rfun <- if (cs$fam == "F") rFNCHypergeo else rWNCHypergeo
    label <- sprintf("%s(%g, %g, %g, %g)", cs$fam, cs$m1, cs$m2, cs$n, cs$odds)
    set.seed(1223)
    expect_gt(gof_pvalue(rfun(1e5, cs$m1, cs$m2, cs$n, cs$odds), ref), 1e-5,
              label = paste("table", label))
    set.seed(1224)
    sampler <- if (cs$fam == "F") "FishersNCHyp" else "WalleniusNCHyp"
    expect_gt(gof_pvalue(probe(sampler, 2e4, cs$n, cs$m1, N, cs$odds), ref), 1e-5,
              label = paste("sampler", label))
  }
})

test_that("tails end exactly, stay in [0, 1] and never decrease, over random urns", {
  # The urns breaking a rule, by the rule, so that a failure names them all.
  broken <- list(ends = character(), range = character(), order = character())
  set.seed(20261223)
  for (i in 1:1000) {
    size <- 10^runif(1, 0, 6)
    m1 <- round(runif(1) * size)
    m2 <- round(runif(1) * size)
    n <- if (runif(1) < 0.1) max(0, m1 + m2 - sample(0:1, 1)) else round(runif(1) * (m1 + m2))
    odds <- 10^runif(1, -8, 8)
    lo <- max(0, n - m2)
    hi <- min(n, m1)
    x <- sort(unique(c(lo - 1, lo, lo + 1, hi - 1, hi, hi + 1, round(runif(20, lo, hi)))))
    for (fam in c("F", "W")) {
      pfun <- if (fam == "F") pFNCHypergeo else pWNCHypergeo
      lower <- pfun(x, m1, m2, n, odds)
      upper <- pfun(x, m1, m2, n, odds, lower.tail = FALSE)
      # Fisher's point probabilities too; Wallenius' come from its engine's
      # own methods, which are tested with it.
      d <- if (fam == "F") dFNCHypergeo(x, m1, m2, n, odds) else 0
      label <- sprintf("%s(%g, %g, %g, %.17g)", fam, m1, m2, n, odds)
      if (!(all(lower[x >= hi] == 1) && all(upper[x >= hi] == 0) &&
            all(lower[x < lo] == 0) && all(upper[x < lo] == 1)))
        broken$ends <- c(broken$ends, label)
      if (!all(c(lower, upper, d) >= 0 & c(lower, upper, d) <= 1))
        broken$range <- c(broken$range, label)
      if (is.unsorted(lower) || is.unsorted(-upper))
        broken$order <- c(broken$order, label)
    }
  }
  expect_identical(broken, list(ends = character(), range = character(), order = character()))
  # A value that is the whole mass: its sum and its one term must not round
  # above 1 or below 0.
  expect_identical(pFNCHypergeo(100, 100, 1e6, 610571, 170.3), 1)
  expect_identical(pFNCHypergeo(100, 100, 1e6, 610571, 170.3, lower.tail = FALSE), 0)
  expect_identical(pWNCHypergeo(5, 5, 1e6, 2000, 1e6, lower.tail = FALSE), 0)
})

test_that("wide distributions keep the mass of their slowly falling tails", {
  # sd 1e4: at the default cut-off (1e-10) the terms fall by only 1e-4 of
  # themselves per step, so the tails beyond it hold 2e-7, above the
  # precision. Both tails 4.5 sd out against sums of point probabilities:
  # lchoose terms for Fisher's; for Wallenius' the engine's own point
  # probabilities one by one, so that only the mass the table leaves out
  # can differ.
  m <- 8e8
  for (fam in c("F", "W")) {
    f <- function(name) get(paste0(name, fam, "NCHypergeo"))
    mu <- f("mean")(m, m, m, 1.2, precision = 0.5)
    s <- sqrt(f("var")(m, m, m, 1.2, precision = 0.5))
    below <- round(mu - 9 * s):round(mu - 4.5 * s)
    above <- round(mu + 4.5 * s + 1):round(mu + 9 * s)
    if (fam == "F") {
      mass <- function(x) {
        all <- round(mu - 40 * s):round(mu + 40 * s)
        lw <- lchoose(m, all) + lchoose(m, m - all) + all * log(1.2)
        sum(exp(lw[all %in% x] - max(lw))) / sum(exp(lw - max(lw)))
      }
    } else {
      mass <- function(x) sum(dWNCHypergeo(x, m, m, m, 1.2))
    }
    expect_lt(abs(f("p")(max(below), m, m, m, 1.2) - mass(below)), 1e-7, label = fam)
    expect_lt(abs(f("p")(min(above) - 1, m, m, m, 1.2, lower.tail = FALSE) - mass(above)),
              1e-7, label = fam)
  }
})

test_that("degenerate urns give the same answers in both families", {
  # (m1, m2, n, the one value); odds 0 only where n <= m2.
  urns <- list(c(0, 0, 0, 0), c(5, 7, 0, 0), c(5, 7, 12, 5), c(0, 7, 3, 0), c(5, 0, 3, 3))
  x <- -1:6
  for (u in urns) for (odds in c(1, 2.5, 0.3, 0)) {
    if (odds == 0 && u[3] > u[2]) next
    v <- if (odds == 0) 0 else u[4]
    args <- list(m1 = u[1], m2 = u[2], n = u[3], odds = odds)
    want <- list(d = as.numeric(x == v), lower = as.numeric(x >= v), upper = as.numeric(x < v),
                 q = rep(as.integer(v), 3), moments = c(v, 0, v, 0), mode = as.integer(v))
    for (fam in c("F", "W")) {
      f <- function(name) get(paste0(name, fam, "NCHypergeo"))
      got <- list(d = do.call(f("d"), c(list(x), args)),
                  lower = do.call(f("p"), c(list(x), args)),
                  upper = do.call(f("p"), c(list(x), args, lower.tail = FALSE)),
                  q = do.call(f("q"), c(list(c(0, 0.5, 1)), args)),
                  moments = c(do.call(f("mean"), args), do.call(f("var"), args),
                              do.call(f("mean"), c(args, precision = 0.5)),
                              do.call(f("var"), c(args, precision = 0.5))),
                  mode = do.call(f("mode"), args))
      expect_identical(got, want, label = paste(fam, deparse(args)))
    }
  }
})

test_that("Fisher's approximate mean and variance hold next to odds 1 in huge urns", {
  # Exact moments by summing lchoose terms over 40 standard deviations.
  exact <- function(m1, m2, n, odds) {
    mu <- n * m1 / (m1 + m2)
    sd <- sqrt(n * m1 / (m1 + m2) * m2 / (m1 + m2) + 1)
    x <- max(0, n - m2, floor(mu - 40 * sd)):min(n, m1, ceiling(mu + 40 * sd))
    lw <- lchoose(m1, x) + lchoose(m2, n - x) + x * log(odds)
    p <- exp(lw - max(lw))
    p <- p / sum(p)
    m <- sum(x * p)
    c(m, sum((x - m)^2 * p))
  }
  cases <- list(c(1e9, 1e9, 5e8, 1 - 1e-13), c(1e9, 1e9, 5e8, 1 + 1e-12),
                c(5e8, 1.5e9, 1e9, 1 + 1e-9), c(1e8, 32, 33, 1 + 1e-12),
                c(1e9, 1e3, 1e5, 1 - 1e-12))
  for (cs in cases) {
    ref <- exact(cs[1], cs[2], cs[3], cs[4])
    label <- paste(cs, collapse = ", ")
    mean <- meanFNCHypergeo(cs[1], cs[2], cs[3], cs[4], precision = 0.5)
    var <- varFNCHypergeo(cs[1], cs[2], cs[3], cs[4], precision = 0.5)
    expect_lt(abs(mean - ref[1]), 0.01 * sqrt(ref[2]) + 1e-3, label = label)
    expect_lt(abs(var / ref[2] - 1), 1e-3, label = label)
  }
  # The lopsided urns through their tables: the rounded approximate mean
  # lies in the window, and the tails are the exact ones.
  x <- 1:33
  lw <- lchoose(1e8, x) + lchoose(32, 33 - x) + x * log(1 + 1e-12)
  cum <- cumsum(exp(lw - max(lw))) / sum(exp(lw - max(lw)))
  expect_equal(pFNCHypergeo(30:33, 1e8, 32, 33, 1 + 1e-12), cum[30:33], tolerance = 1e-6)
  expect_identical(pFNCHypergeo(6:7, 2e9, 0, 7, 1 + 1e-9), c(0, 1))
  expect_identical(pFNCHypergeo(c(5, 2e9), 2e9, 0, 2e9, 1371787399.27071, precision = 0.001),
                   c(0, 1))
})

test_that("samplers end, and draw right, on odds the arithmetic cannot weigh", {
  # Odds below 1/DBL_MAX invert to infinity in the reduced urn; the variate
  # is the one end of the support that holds all but 1e-280 of the mass.
  expect_identical(rFNCHypergeo(3, 2, 3, 4, 1e-310), rep(1L, 3))
  expect_identical(probe("FishersNCHyp", 50, 30, 40, 100, 1e-320), rep(0L, 50))
  expect_identical(probe("FishersNCHyp", 50, 30, 60, 100, 5e-324), rep(0L, 50))
  # Item by item, weights of 5 * 1e308 overflow; every item taken is heavy.
  set.seed(5)
  expect_identical(rWNCHypergeo(4, 5, 10, 3, 1e308), rep(3L, 4))
  expect_identical(probe("WalleniusNCHypUrn", 50, 20, 30, 60, 1.7976931348623157e308),
                   rep(20L, 50))
  # In a child process with a time limit, where a hang cannot stop the suite.
  timeout <- Sys.which("timeout")
  skip_if(timeout == "", "no timeout command")
  lib <- dirname(find.package("Brenvik"))
  run <- function(expr) {
    code <- sprintf("library(Brenvik, lib.loc = '%s'); cat(tryCatch(%s, error = function(e) 'error'))",
                    lib, expr)
    out <- suppressWarnings(system2(timeout, c("60", file.path(R.home("bin"), "Rscript"),
                                               "-e", shQuote(code)), stdout = TRUE, stderr = FALSE))
    list(status = attr(out, "status"), out = out)
  }
  r <- run("rFNCHypergeo(1, 2, 3, 4, 1e-310)")
  expect_null(r$status)
  expect_identical(r$out, "1")
  # The mass sits at 1; an engine that cannot find it must say so, not hang.
  r <- run("rWNCHypergeo(1, 1, 19999999, 19999999, 1e22)")
  expect_null(r$status)
  expect_true(identical(r$out, "1") || identical(r$out, "error"), label = paste(r$out))
})
