# Wallenius' tail probabilities at the default arguments, against the
# draw-by-draw urn recursion in log scale, summed by log-sum-exp. The urns
# hold more than 4000 states (draws by support), so that the tails come from
# their integrals rather than from sums of the engine's own recursion.

# 1e-9 relative on the probability scale down to 1e-300; on the log scale
# 1e-9 absolute, and 1e-12 relative beyond -1000.
expect_tail_close <- function(got_log, got, ref, label) {
  ok <- is.finite(ref)
  expect_true(all(got_log[!ok] == -Inf) && all(got[!ok] == 0), label = label)
  err <- abs(got_log[ok] - ref[ok])
  far <- abs(ref[ok]) > 1000
  expect_lt(max(err[!far], 0), 1e-9, label = label)
  expect_lt(max(err[far] / abs(ref[ok][far]), 0), 1e-12, label = label)
  big <- ok & ref > log(1e-300)
  expect_lt(max(abs(got[big] / exp(ref[big]) - 1)), 1e-9, label = label)
}

test_that("both tails follow the urn recursion, from the bulk to below 1e-300 and e^-1000", {
  cases <- list(
    list(m1 = 300, m2 = 200, n = 250, odds = 0.3),
    list(m1 = 1000, m2 = 1500, n = 800, odds = 2),    # tails to e^-845
    list(m1 = 500, m2 = 400, n = 600, odds = 1e6),    # to e^-5526
    list(m1 = 100, m2 = 900, n = 300, odds = 1e-6),   # nearly every X is 0 or 1
    list(m1 = 80, m2 = 3000, n = 200, odds = 7),      # mass at the low end
    list(m1 = 400, m2 = 30, n = 420, odds = 3),       # 420 of the 430 items taken
    list(m1 = 60, m2 = 90, n = 80, odds = 2),
    # Nearly every item of the first color left: a binomial term at m - 4 of 4.9e8
    list(m1 = 490161865, m2 = 470921775, n = 300, odds = 0.0015))
  for (cs in cases) {
    ref <- wallenius_ln_tails(cs$m1, cs$m2, cs$n, cs$odds)
    label <- paste(unlist(cs), collapse = "/")
    for (lower in c(TRUE, FALSE)) {
      args <- c(list(ref$x), cs[c("m1", "m2", "n", "odds")], lower.tail = lower)
      got_log <- do.call(pWNCHypergeo, c(args, log.p = TRUE))
      got <- do.call(pWNCHypergeo, args)
      expect_tail_close(got_log, got, if (lower) ref$lower else ref$upper,
                        paste(label, if (lower) "lower" else "upper"))
      expect_true(all(diff(got) * (if (lower) 1 else -1) >= 0), label = label)
    }
  }
})

test_that("a tail does not depend on what else the call asks", {
  # The whole support in one call, one value per call, and the values
  # recycled against other urns.
  x <- 150:330
  whole <- pWNCHypergeo(x, 1000, 1500, 800, 2, lower.tail = FALSE, log.p = TRUE)
  single <- vapply(x, function(v) pWNCHypergeo(v, 1000, 1500, 800, 2, lower.tail = FALSE, log.p = TRUE), 0)
  expect_identical(whole, single)
  mixed <- pWNCHypergeo(rep(x[1:10], each = 2), c(1000, 900), 1500, 800, 2, lower.tail = FALSE,
                        log.p = TRUE)
  expect_identical(mixed[c(TRUE, FALSE)], whole[1:10])
})

test_that("q inverts p over whole supports that take the integrals", {
  cases <- list(list(m1 = 300, m2 = 200, n = 250, odds = 0.3),
                list(m1 = 500, m2 = 400, n = 600, odds = 1e6))
  for (cs in cases) {
    x <- max(0, cs$n - cs$m2):min(cs$n, cs$m1)
    for (lower in c(TRUE, FALSE)) {
      args <- c(cs, lower.tail = lower, log.p = TRUE)
      p <- do.call(pWNCHypergeo, c(list(x), args))
      q <- do.call(qWNCHypergeo, c(list(p), args))
      # Where p has rounded to its neighbour's value, q gives the first of them.
      distinct <- if (lower) c(TRUE, diff(p) > 0) else c(TRUE, diff(p) < 0)
      expect_identical(q[distinct], as.integer(x[distinct]), label = paste(unlist(cs), collapse = "/"))
    }
  }
})

test_that("odds 1 gives the central hypergeometric tails", {
  cases <- list(c(10, 15, 8), c(1000, 1500, 800), c(1e5, 2e5, 1e5), c(50, 2e6, 1e6))
  for (u in cases) {
    x <- unique(round(seq(max(0, u[3] - u[2]), min(u[3], u[1]), length.out = 40)))
    for (lower in c(TRUE, FALSE)) {
      expect_equal(pWNCHypergeo(x, u[1], u[2], u[3], 1, lower.tail = lower, log.p = TRUE),
                   phyper(x, u[1], u[2], u[3], lower.tail = lower, log.p = TRUE),
                   tolerance = 1e-13, label = paste(u, collapse = "/"))
    }
  }
})

test_that("in urns beyond the recursion a tail is the sum of the point probabilities past it", {
  # A consistency check between the two integrals: each tail against the
  # point probabilities, integrated one by one, over 40 standard deviations.
  for (u in list(c(1e6, 1e6, 1e6, 1.2), c(2e6, 1.5e7, 3e6, 0.3), c(5e4, 4e5, 1e5, 25))) {
    mu <- meanWNCHypergeo(u[1], u[2], u[3], u[4])
    s <- sqrt(varWNCHypergeo(u[1], u[2], u[3], u[4]))
    for (k in c(-6, -1, 2, 5)) {
      x0 <- round(mu + k * s)
      lower <- k < 0
      beyond <- if (lower) round(mu - 40 * s):x0 else (x0 + 1):round(mu + 40 * s)
      expect_equal(pWNCHypergeo(x0, u[1], u[2], u[3], u[4], lower.tail = lower),
                   sum(dWNCHypergeo(beyond, u[1], u[2], u[3], u[4])), tolerance = 1e-10,
                   label = paste(c(u, k), collapse = "/"))
    }
  }
})

test_that("off the log scale a tail is exp of its log-scale value, also where it is 0 or 1", {
  # Supports of which most values are exactly 0 or 1 in double; the first
  # urn takes the colors exchanged (odds above 1).
  cases <- list(list(m1 = 3000, m2 = 6000, n = 3000, odds = 2, x = 0:3000),
                list(m1 = 2e5, m2 = 1e6, n = 1e5, odds = 0.3, x = seq(0, 1e5, by = 50)))
  for (cs in cases) {
    label <- paste(unlist(cs[1:4]), collapse = "/")
    urn <- cs[c("m1", "m2", "n", "odds")]
    for (lower in c(TRUE, FALSE)) {
      p <- do.call(pWNCHypergeo, c(list(cs$x), urn, lower.tail = lower))
      expect_identical(p, exp(do.call(pWNCHypergeo, c(list(cs$x), urn, lower.tail = lower, log.p = TRUE))),
                       label = label)
      expect_true(any(p == 0) && any(p == 1), label = label)
      # One value per call, and the ends of the runs of 0 and 1 recycled
      # against another urn.
      edge <- c(min(which(p == 1)), max(which(p == 1)), min(which(p == 0)), max(which(p == 0)))
      at <- sort(unique(c(edge, edge - 1L, edge + 1L)))
      at <- at[at >= 1 & at <= length(cs$x)]
      single <- vapply(cs$x[at], function(v) do.call(pWNCHypergeo, c(list(v), urn, lower.tail = lower)), 0)
      expect_identical(single, p[at], label = label)
      other <- urn
      other$m1 <- c(cs$m1, cs$m1 - 100)
      mixed <- do.call(pWNCHypergeo, c(list(rep(cs$x[at], each = 2)), other, lower.tail = lower))
      expect_identical(mixed[c(TRUE, FALSE)], p[at], label = label)
      # q inverts p wherever p differs from its value at x - 1 and is not an
      # end, which q maps to the end of the support.
      q <- do.call(qWNCHypergeo, c(list(p), urn, lower.tail = lower))
      before <- do.call(pWNCHypergeo, c(list(cs$x - 1), urn, lower.tail = lower))
      distinct <- p != before & p > 0 & p < 1
      expect_identical(q[distinct], as.integer(cs$x[distinct]), label = label)
    }
  }
})

test_that("a tail far past the bulk of a large urn is the sum of the point probabilities past it", {
  # A consistency check between the two integrals, at e^-3e5: the peak
  # search starts where the other color's count is at e^-4e8.
  u <- c(1685606, 14914215, 43232, 0.000833502616493143)
  for (x0 in c(30000, 35004)) {
    d <- dWNCHypergeo((x0 + 1):(x0 + 60), u[1], u[2], u[3], u[4], log = TRUE)
    got <- pWNCHypergeo(x0, u[1], u[2], u[3], u[4], lower.tail = FALSE, log.p = TRUE)
    expect_equal(got, max(d) + log(sum(exp(d - max(d)))), tolerance = 1e-12)
  }
})

test_that("tails below e^-3e8 in urns of 1e9 items follow the integral by base R's binomials", {
  # P(X > x) as the (n - x)-th ring of the second color's density times the
  # chance that x + 1 or more of the first have rung by then, in v = ln t by a
  # trapezoid sum of 0.05 widths, each factor from dbinom and pbinom. Here
  # the slope of the count's tail used to come out of two ln's near -1e9,
  # and the peak search ended off the peak: 0.7 off in ln P.
  ln_upper <- function(x, m1, m2, n, odds) {
    k <- n - x - 1
    f <- function(v) log(m2 - k) + dbinom(k, m2, -expm1(-exp(v)), log = TRUE) +
      pbinom(x, m1, -expm1(-odds * exp(v)), lower.tail = FALSE, log.p = TRUE) + v
    v0 <- suppressWarnings(optimize(f, c(-10, 10), maximum = TRUE, tol = 1e-12)$maximum)
    sd <- 1e-4 / sqrt(2 * f(v0) - f(v0 + 1e-4) - f(v0 - 1e-4))
    l <- f(v0 + seq(-40, 40, by = 0.05) * sd)
    max(l) + log(sum(exp(l - max(l)))) + log(0.05 * sd)
  }
  cases <- list(list(u = c(574598564, 368535241, 756464243, 0.024287637176305343), x = 404215608),
                list(u = c(462585037, 88951530, 416663838, 0.063174447591848731), x = 413678887))
  for (cs in cases) {
    u <- cs$u
    ref <- ln_upper(cs$x, u[1], u[2], u[3], u[4])
    got <- pWNCHypergeo(cs$x, u[1], u[2], u[3], u[4], lower.tail = FALSE, log.p = TRUE)
    expect_lt(abs(got / ref - 1), 1e-11, label = paste(c(u, cs$x), collapse = "/"))
  }
})
