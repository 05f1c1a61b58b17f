# Variates whose urn changes with every element: each urn's draws must fit
# its exact distribution, computed another way (the urn recursion, Fisher's
# closed form, the accurate d function in urns too big for the recursion).

clock <- function(count, n, m1, m2, odds, below = 2.5)
  .Call(Brenvik:::C_probeClock, count, n, m1, m2, odds, below)

test_that("the waiting-time sampler draws Wallenius' distribution wherever it splits", {
  # Where the split aims does not change the distribution: 2.5 standard
  # deviations below n overshoots once in 160 splits, 0 half the time and
  # -3 nearly always, which sends the draws through the search below the
  # split; small n and rare colors are drawn item by item.
  urns <- list(  # n, m1, m2, odds
    c(500, 500, 1000, 2),      # both colors common: splits
    c(500, 5000, 1000, 2),     # a split, then a rare color by skips
    c(150, 200, 300, 0.2),     # the mass near the lower end
    c(100, 30, 2000, 20),      # few heavy items among many light ones
    c(190, 100, 100, 3),       # n next to m1 + m2
    c(100, 1e5, 60, 1e-4),     # extreme odds, a rare color
    c(100, 60, 1e7, 1e6),
    c(20, 30, 40, 3),          # item by item
    c(500, 1e6, 1000, 2),      # a few items of color 2 among many of color 1
    c(100, 120, 2, 2)          # the rare share grows as the other color runs out
  )
  for (u in urns) {
    ref <- wallenius_pmf(u[1], u[2], u[2] + u[3], u[4])
    for (below in c(2.5, 0, -3)) {
      set.seed(61)
      x <- clock(2e4, u[1], u[2], u[3], u[4], below)
      expect_gt(gof_pvalue(x, ref), 1e-6,
                label = sprintf("n %g, m1 %g, m2 %g, odds %g, split %g", u[1], u[2], u[3], u[4], below))
    }
  }
})

test_that("urns that change with every variate draw each its own distribution", {
  # A cycle of urns recycled over 1e5 variates; each urn's draws are fitted
  # separately, for both families.
  cyc <- rbind(m1 = c(500, 5000, 200, 30, 100, 1e5),
               m2 = c(1000, 1000, 300, 2000, 100, 60),
               n = c(500, 500, 150, 100, 190, 100),
               odds = c(2, 0.5, 0.2, 20, 3, 1e-4))
  k <- 1e5
  for (fam in c("W", "F")) {
    fun <- if (fam == "W") rWNCHypergeo else rFNCHypergeo
    pmf <- if (fam == "W") wallenius_pmf else fishers_pmf
    set.seed(62)
    x <- fun(k, cyc["m1", ], cyc["m2", ], cyc["n", ], cyc["odds", ])
    for (j in seq_len(ncol(cyc))) {
      u <- cyc[, j]
      ref <- pmf(u[["n"]], u[["m1"]], u[["m1"]] + u[["m2"]], u[["odds"]])
      expect_gt(gof_pvalue(x[seq(j, k, ncol(cyc))], ref), 1e-6, label = sprintf("%s urn %d", fam, j))
    }
  }
})

test_that("urns of millions of items draw the accurate d function's distribution", {
  # Two urns in turn, so that each variate has a new urn; references from
  # dWNCHypergeo over 10 standard deviations about the mean, which hold all
  # the mass but 1e-20.
  m1 <- c(2e6, 3e8); m2 <- c(3e6, 2e8); n <- c(1e6, 4e8); odds <- c(1.7, 0.4)
  set.seed(63)
  x <- rWNCHypergeo(4e4, m1, m2, n, odds)
  for (j in 1:2) {
    xj <- x[seq(j, 4e4, 2)]
    mu <- mean(xj)
    sd <- sqrt(as.numeric(momentsWNCHypergeo(m1[j], m2[j], n[j], odds[j], moment = 2)))
    support <- seq(floor(mu - 10 * sd), ceiling(mu + 10 * sd))
    ref <- list(x = support, p = dWNCHypergeo(support, m1[j], m2[j], n[j], odds[j]))
    expect_gt(sum(ref$p), 1 - 1e-9)
    expect_gt(gof_pvalue(xj, ref), 1e-6, label = sprintf("urn %d", j))
  }
})

test_that("urns of a billion items draw the distribution's variance", {
  # The waiting-time sampler's binomial variates have counts of 1e9 here,
  # where R's rbinom alone draws 7% too much variance. Odds alternating by
  # 1e-9 give each variate a new urn of the same distribution.
  set.seed(64)
  x <- rWNCHypergeo(1e5, 1e9, 1e9, 1e9, c(2, 2 + 1e-9))
  v <- varWNCHypergeo(1e9, 1e9, 1e9, 2, precision = 1e-10)
  # The ratio's standard error is sqrt(2 / 1e5) = 0.0045.
  expect_lt(abs(var(x) / v - 1), 0.02)
  expect_lt(abs(mean(x) - meanWNCHypergeo(1e9, 1e9, 1e9, 2, precision = 1e-10)), 4 * sqrt(v / 1e5))
})

test_that("Fisher's narrow peaks drawn from their envelope fit the exact distribution", {
  # Urns whose peak is a few values wide, in a cycle so that each variate has
  # its own urn: the mode at 0, inside, at the end and next to it, after
  # reflections of the colors or of the items taken, and at extreme odds.
  cyc <- rbind(m1 = c(1000, 5e5, 20, 1e7, 100, 3, 40),
               m2 = c(5e5, 1000, 30, 100, 1e7, 1e4, 60),
               n = c(500, 500, 45, 50, 50, 1000, 30),
               odds = c(2, 2, 0.5, 1e-6, 1e6, 50, 3))
  k <- 7e4
  set.seed(64)
  x <- rFNCHypergeo(k, cyc["m1", ], cyc["m2", ], cyc["n", ], cyc["odds", ])
  for (j in seq_len(ncol(cyc))) {
    u <- cyc[, j]
    ref <- fishers_pmf(u[["n"]], u[["m1"]], u[["m1"]] + u[["m2"]], u[["odds"]])
    expect_gt(gof_pvalue(x[seq(j, k, ncol(cyc))], ref), 1e-6, label = sprintf("urn %d", j))
  }
})
