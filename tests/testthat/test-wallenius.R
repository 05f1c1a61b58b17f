# Wallenius' distribution through its R functions, against the urn itself.

# P(X = 0..n) by the draw-by-draw recursion of the urn: after each draw the
# chance of each count of first-color items. States above m1 stay empty, so
# the cost is n * min(n, m1); a large m1 is handled by swapping the colors.
ref_dwnc <- function(m1, m2, n, odds) {
  if (m1 > m2 && odds > 0) return(rev(ref_dwnc(m2, m1, n, 1 / odds)))
  p <- 1
  for (nu in seq_len(n)) {
    i <- 0:min(nu, m1)
    prev <- c(0, p)[i + 1]  # count i - 1 before this draw
    stay <- c(p, 0)[i + 1]  # count i before this draw
    w1 <- (m1 - i + 1) * odds
    r2 <- pmax(m2 - (nu - i), 0)
    up <- w1 / (w1 + r2)
    w1s <- (m1 - i) * odds
    r2s <- pmax(m2 - (nu - 1 - i), 0)
    same <- r2s / (w1s + r2s)
    up[!is.finite(up)] <- 0
    same[!is.finite(same)] <- 0
    p <- prev * up + stay * same
  }
  c(p, numeric(n + 1 - length(p)))
}

# Urns chosen so that the probabilities go through every method: the
# recursion (small x * n), Laplace's method (narrow peaks), the integration
# with inflection-point steps (wider peaks) and with symmetric steps (most of
# the urn taken), and the product formulas at x = 0 with n > 500 and at
# x = n - 1 or 1 with one item left. Odds from 1e-4 to 1e4.
urns <- list(
  list(m1 = 20, m2 = 30, n = 15, odds = 2.5),
  list(m1 = 80, m2 = 120, n = 60, odds = 3),
  list(m1 = 400, m2 = 600, n = 300, odds = 3),
  list(m1 = 400, m2 = 600, n = 300, odds = 1e-4),
  list(m1 = 400, m2 = 600, n = 300, odds = 1e4),
  list(m1 = 3000, m2 = 5000, n = 2000, odds = 0.2),
  list(m1 = 5, m2 = 5000, n = 600, odds = 0.5),
  list(m1 = 600, m2 = 400, n = 950, odds = 2),
  list(m1 = 600, m2 = 400, n = 950, odds = 0.01),
  list(m1 = 2, m2 = 9999, n = 10000, odds = 0.01),
  list(m1 = 9999, m2 = 2, n = 10000, odds = 100)
)
refs <- lapply(urns, function(u) ref_dwnc(u$m1, u$m2, u$n, u$odds))

# The precision is an absolute tolerance: values near it may carry errors of
# its size, so relative agreement is asked of the rest.
expect_close <- function(got, want, rel, abs, label) {
  bad <- which(abs(got - want) > rel * want + abs)
  expect(length(bad) == 0,
         sprintf("%s: %d values off, first x = %s (%.17g vs %.17g)", label, length(bad),
                 bad[1] - 1, got[bad[1]], want[bad[1]]))
}

test_that("point probabilities match the urn for every method and wide odds", {
  for (i in seq_along(urns)) {
    u <- urns[[i]]
    r <- refs[[i]]
    x <- 0:u$n
    label <- paste(unlist(u), collapse = "/")
    d <- dWNCHypergeo(x, u$m1, u$m2, u$n, u$odds, precision = 1e-10)
    expect_close(d, r, 1e-8, 1e-12, paste("table or direct", label))
    # One x at a time always takes the direct path.
    big <- which(r > 1e-6)
    d1 <- vapply(big - 1, dWNCHypergeo, 0, m1 = u$m1, m2 = u$m2, n = u$n, odds = u$odds,
                 precision = 1e-10)
    expect_close(d1, r[big], 1e-8, 1e-12, paste("direct", label))
  }
})

test_that("two x values take the table whenever the engine offers one", {
  # A table of 72 values, whose one recursion keeps values down to
  # precision * 0.001; separate probabilities differ in the last digits.
  urn <- c(70, 100, 300, 2, 1e-8)
  probe <- function(args) .Call(Brenvik:::C_probeWallenius, "MakeTable", urn, args)
  expect_identical(probe(c(0, 0)), c(72, 1))
  t <- probe(c(72, 1e-11))
  x <- c(30, 35)
  d <- dWNCHypergeo(x, 100, 200, 70, 2, precision = 1e-8)
  expect_identical(d, t[4 + x - t[2]])
  expect_false(identical(d, .Call(Brenvik:::C_probeWallenius, "probability", urn, x)))
})

test_that("cumulative probabilities and quantiles match the urn", {
  for (i in seq_along(urns)) {
    u <- urns[[i]]
    r <- refs[[i]]
    x <- 0:u$n
    label <- paste(unlist(u), collapse = "/")
    lower <- cumsum(r)
    upper <- c(rev(cumsum(rev(r)))[-1], 0)
    pl <- pWNCHypergeo(x, u$m1, u$m2, u$n, u$odds, precision = 1e-10)
    pu <- pWNCHypergeo(x, u$m1, u$m2, u$n, u$odds, precision = 1e-10, lower.tail = FALSE)
    expect_close(pl, lower, 1e-8, 1e-10, paste("lower", label))
    expect_close(pu, upper, 1e-8, 1e-10, paste("upper", label))
    expect_identical(pWNCHypergeo(u$n + 1, u$m1, u$m2, u$n, u$odds), 1)
    expect_identical(pWNCHypergeo(u$n + 1, u$m1, u$m2, u$n, u$odds, lower.tail = FALSE), 0)

    # Probabilities away from the steps of the distribution function, so
    # that the quantile is the same for any error below the precision.
    p <- c(0.001, 0.025, 0.2, 0.5, 0.8, 0.975, 0.999)
    p <- p[vapply(p, function(v) min(abs(lower - v)) > 1e-7, TRUE)]
    want <- vapply(p, function(v) as.integer(which(lower >= v)[1] - 1), 0L)
    expect_identical(qWNCHypergeo(p, u$m1, u$m2, u$n, u$odds, precision = 1e-10), want)
    expect_identical(qWNCHypergeo(1 - p, u$m1, u$m2, u$n, u$odds, precision = 1e-10,
                                  lower.tail = FALSE), want)
    # p = 1 gives the end of the support although the table's sums may stop
    # short of 1.
    expect_identical(qWNCHypergeo(1, u$m1, u$m2, u$n, u$odds, precision = 1e-10),
                     as.integer(min(u$n, u$m1)), label = paste("q(1)", label))
  }
})

test_that("exact moments and the mode match the urn", {
  for (i in seq_along(urns)) {
    u <- urns[[i]]
    r <- refs[[i]]
    x <- 0:u$n
    mu <- sum(x * r)
    v <- sum((x - mu)^2 * r)
    expect_equal(meanWNCHypergeo(u$m1, u$m2, u$n, u$odds, precision = 1e-10), mu, tolerance = 1e-9)
    expect_equal(varWNCHypergeo(u$m1, u$m2, u$n, u$odds, precision = 1e-10), v, tolerance = 1e-7)
    expect_identical(modeWNCHypergeo(u$m1, u$m2, u$n, u$odds), as.integer(which.max(r) - 1))
  }
  # Odds beyond the two-neighbour rule make the mode search walk.
  for (odds in c(0.2, 5)) {
    r <- ref_dwnc(60, 90, 70, odds)
    expect_identical(modeWNCHypergeo(60, 90, 70, odds), as.integer(which.max(r) - 1))
  }
})

test_that("the approximate moments solve the mean equation", {
  # (1 - mu/m1)^(1/odds) = 1 - (n - mu)/m2 holds for the approximate mean,
  # and the approximate variance is near the exact one.
  cases <- expand.grid(odds = c(0.01, 0.3, 4, 50), n = c(30, 250))
  for (j in seq_len(nrow(cases))) {
    odds <- cases$odds[j]
    n <- cases$n[j]
    mu <- meanWNCHypergeo(200, 300, n, odds, precision = 0.1)
    expect_equal((1 - mu / 200)^(1 / odds), 1 - (n - mu) / 300, tolerance = 1e-5)
    expect_equal(mu, meanWNCHypergeo(200, 300, n, odds), tolerance = 0.02)
    expect_equal(varWNCHypergeo(200, 300, n, odds, precision = 0.5),
                 varWNCHypergeo(200, 300, n, odds), tolerance = 0.1)
  }
})

test_that("the approximate variance follows from the approximate mean", {
  # In the engine's order of operations, so bit for bit where the compiler
  # fuses no multiply-adds.
  skip_if(R.version$arch != "x86_64", "fused multiply-adds change the last bits")
  cases <- expand.grid(odds = c(0.01, 0.3, 4, 50), n = c(30, 250))
  for (j in seq_len(nrow(cases))) {
    odds <- cases$odds[j]
    n <- cases$n[j]
    mu <- meanWNCHypergeo(200, 300, n, odds, precision = 0.1)
    r1 <- (200 - mu) * mu
    r2 <- (mu + 500 - n - 200) * (n - mu)
    expect_identical(varWNCHypergeo(200, 300, n, odds, precision = 0.5),
                     500 * r1 * r2 / (499 * (200 * r2 + 300 * r1)))
  }
})

test_that("odds 1 gives the central hypergeometric distribution", {
  for (u in list(c(30, 20, 25), c(1500, 2500, 900), c(700, 300, 999))) {
    x <- 0:u[3]
    expect_equal(dWNCHypergeo(x, u[1], u[2], u[3], 1), dhyper(x, u[1], u[2], u[3]),
                 tolerance = 1e-10)
    expect_equal(pWNCHypergeo(x, u[1], u[2], u[3], 1, precision = 1e-10),
                 phyper(x, u[1], u[2], u[3]), tolerance = 1e-9)
    p <- c(0.01, 0.3, 0.5, 0.9)
    expect_identical(qWNCHypergeo(p, u[1], u[2], u[3], 1), as.integer(qhyper(p, u[1], u[2], u[3])))
    N <- u[1] + u[2]
    expect_equal(meanWNCHypergeo(u[1], u[2], u[3], 1), u[3] * u[1] / N, tolerance = 1e-9)
    expect_equal(varWNCHypergeo(u[1], u[2], u[3], 1, precision = 1e-10),
                 u[3] * u[1] * u[2] * (N - u[3]) / (N^2 * (N - 1)), tolerance = 1e-8)
    expect_identical(modeWNCHypergeo(u[1], u[2], u[3], 1),
                     as.integer(floor((u[1] + 1) * (u[3] + 1) / (N + 2))))
  }
})

test_that("one-point supports and zero odds", {
  cases <- list(
    list(m1 = 7, m2 = 5, n = 0, at = 0L),
    list(m1 = 0, m2 = 5, n = 3, at = 0L),
    list(m1 = 7, m2 = 0, n = 3, at = 3L),
    list(m1 = 7, m2 = 5, n = 12, at = 7L)
  )
  for (cs in cases) {
    x <- -1:13
    expect_identical(dWNCHypergeo(x, cs$m1, cs$m2, cs$n, 2.5), as.numeric(x == cs$at))
    expect_identical(dWNCHypergeo(cs$at, cs$m1, cs$m2, cs$n, 2.5), 1)
    expect_identical(pWNCHypergeo(x, cs$m1, cs$m2, cs$n, 2.5), as.numeric(x >= cs$at))
    expect_identical(qWNCHypergeo(c(0, 0.5, 1), cs$m1, cs$m2, cs$n, 2.5), rep(cs$at, 3))
    expect_identical(modeWNCHypergeo(cs$m1, cs$m2, cs$n, 2.5), cs$at)
  }
  expect_identical(dWNCHypergeo(0:3, 7, 5, 3, 0), c(1, 0, 0, 0))
  expect_identical(dWNCHypergeo(2, 7, 5, 3, 0), 0)
  expect_identical(meanWNCHypergeo(7, 5, 3, 0), 0)
  expect_identical(varWNCHypergeo(7, 5, 3, 0), 0)
  expect_identical(modeWNCHypergeo(7, 5, 3, 0), 0L)
})

test_that("extreme odds whose approximate variance vanishes still get p and q right", {
  # Over 200 values in the support and an approximate variance of (nearly)
  # 0: the engine's size query gives a table length of 0. With odds 1e4 the
  # table it asks for is too short to reach the rounded mean.
  size <- function(odds)
    .Call(Brenvik:::C_probeWallenius, "MakeTable", c(500, 1000, 2000, odds, 1e-10), c(0, 0))
  expect_identical(size(1e-7), c(0, 0))
  expect_identical(size(1e7), c(0, 0))
  expect_identical(size(1e4), c(3, 0))
  for (odds in c(1e-7, 1e-4, 1e4, 1e7)) {
    r <- ref_dwnc(1000, 1000, 500, odds)
    x <- 0:500
    lower <- cumsum(r)
    upper <- c(rev(cumsum(rev(r)))[-1], 0)
    expect_close(pWNCHypergeo(x, 1000, 1000, 500, odds, precision = 1e-10), lower, 1e-8, 1e-10,
                 paste("lower", odds))
    expect_close(pWNCHypergeo(x, 1000, 1000, 500, odds, precision = 1e-10, lower.tail = FALSE),
                 upper, 1e-8, 1e-10, paste("upper", odds))
    p <- c(1e-3, 0.5, 0.999)
    p <- p[vapply(p, function(v) min(abs(lower - v)) > 1e-7, TRUE)]
    want <- vapply(p, function(v) as.integer(which(lower >= v)[1] - 1), 0L)
    expect_identical(qWNCHypergeo(p, 1000, 1000, 500, odds, precision = 1e-10), want)
  }
})

test_that("precision 0 runs Laplace's series to its end without overflow", {
  # Weights r * odds near 0 make huge powers in the last terms of the series.
  for (u in list(c(39, 2000, 518, 6.361061e-08), c(500, 39, 256, 57041170))) {
    r <- ref_dwnc(u[1], u[2], u[3], u[4])
    d <- dWNCHypergeo(0:u[3], u[1], u[2], u[3], u[4], precision = 0)
    expect_close(d, r, 1e-8, 1e-300, paste("precision 0", paste(u, collapse = "/")))
  }
})

test_that("tails of p stay within the precision at the default precision", {
  # The table the size query asks for spans too few standard deviations for
  # the upper tail once the lower one has been filled to the cut-off.
  r <- refs[[3]]
  upper <- c(rev(cumsum(rev(r)))[-1], 0)
  pu <- pWNCHypergeo(0:300, 400, 600, 300, 3, lower.tail = FALSE)
  expect_lt(max(abs(pu - upper)), 1e-7)
})

test_that("urns of up to 2e9 items do not overflow", {
  # n + m1 exceeds the int range; the support starts at 1e9.
  expect_identical(dWNCHypergeo(c(0, 999999999), 1.5e9, 5e8, 1.5e9, 2), c(0, 0))
  expect_identical(pWNCHypergeo(999999999, 1.5e9, 5e8, 1.5e9, 2), 0)
  mo <- modeWNCHypergeo(1.5e9, 5e8, 1.5e9, 2)
  expect_true(mo >= 1e9 && mo <= 1.5e9)
  # The moments sum over more than 46341 values either side of the mean
  # (6.3 standard deviations of 11180).
  N <- 2e9
  expect_equal(varWNCHypergeo(1e9, 1e9, 1e9, 1, precision = 1e-12),
               1e9 * 0.25 * (N - 1e9) / (N - 1), tolerance = 1e-4)
})

test_that("arguments recycle like dhyper, NA gives NA, empty gives empty", {
  d <- dWNCHypergeo(3, m1 = c(10, 12), m2 = 15, n = c(8, 9), odds = c(2, 0.5))
  expect_identical(d, c(dWNCHypergeo(3, 10, 15, 8, 2), dWNCHypergeo(3, 12, 15, 9, 0.5)))
  expect_identical(pWNCHypergeo(2:3, 10, 15, 8, c(2, 3)),
                   c(pWNCHypergeo(2, 10, 15, 8, 2), pWNCHypergeo(3, 10, 15, 8, 3)))
  expect_identical(qWNCHypergeo(0.5, 10, 15, 8, c(0.1, 10)),
                   c(qWNCHypergeo(0.5, 10, 15, 8, 0.1), qWNCHypergeo(0.5, 10, 15, 8, 10)))
  expect_identical(momentsWNCHypergeo(10, 15, 8, 2, moment = 1:2),
                   c(meanWNCHypergeo(10, 15, 8, 2), varWNCHypergeo(10, 15, 8, 2)))
  expect_identical(modeWNCHypergeo(c(10, 40), 15, 8, 2),
                   c(modeWNCHypergeo(10, 15, 8, 2), modeWNCHypergeo(40, 15, 8, 2)))
  # Runs of equal parameters are asked once: any change ends the run.
  n <- c(8, 8, 8, 9, 9); prec <- c(1e-7, 1e-7, 0.1, 0.1, 0.1); mo <- c(2, 2, 2, 2, 1)
  expect_identical(momentsWNCHypergeo(10, 15, n, 2, prec, mo),
                   mapply(momentsWNCHypergeo, 10, 15, n, 2, prec, mo))

  expect_identical(dWNCHypergeo(c(NA, 3), 10, 15, 8, 2), c(NA, dWNCHypergeo(3, 10, 15, 8, 2)))
  expect_identical(pWNCHypergeo(NA, 10, 15, 8, 2, lower.tail = FALSE), NA_real_)
  expect_warning(q <- qWNCHypergeo(c(NA, NaN, -0.1, 1.5, 0.5), 10, 15, 8, 2),
                 "NAs produced: element 3: p outside [0, 1]", fixed = TRUE)
  expect_identical(q, c(NA, NA, NA, NA, qWNCHypergeo(0.5, 10, 15, 8, 2)))
  expect_identical(dWNCHypergeo(integer(0), 10, 15, 8, 2), numeric(0))
  expect_identical(pWNCHypergeo(3, 10, 15, integer(0), 2), numeric(0))
  expect_identical(qWNCHypergeo(numeric(0), 10, 15, 8, 2), integer(0))
})

test_that("the moments cache is its own and honours the precision", {
  # A result computed at 1e-10 serves a later request at 1e-3; a Fisher's
  # call for the same urn in between must not disturb it.
  mom <- function(prec, moment) .Call(Brenvik:::C_momentsWNCHypergeo, 40L, 60L, 50L, 3, prec, moment)
  fresh <- mom(1e-3, 1L)
  fine <- mom(1e-10, 1L)
  fisher <- .Call(Brenvik:::C_momentsFNCHypergeo, 40L, 60L, 50L, 3, 1e-10, 1L)
  expect_false(isTRUE(all.equal(fisher, fine)))
  expect_identical(mom(1e-3, 1L), fine)
  expect_false(identical(fresh, fine))
  expect_identical(mom(1e-10, 2L), varWNCHypergeo(40, 60, 50, 3, precision = 1e-10))
  expect_identical(.Call(Brenvik:::C_momentsFNCHypergeo, 40L, 60L, 50L, 3, 1e-10, 1L), fisher)
})

test_that("argument and parameter errors", {
  dcall <- function(...) .Call(Brenvik:::C_dWNCHypergeo, 1L, ...)
  cases <- list(
    list(quote(dcall(10:11, 15L, 8L, 2, 1e-7)), "Parameter has wrong length"),
    list(quote(.Call(Brenvik:::C_modeWNCHypergeo, 10L, 15L, 8L, 2, c(1e-7, 1))),
         "Parameter has wrong length"),
    list(quote(dcall(10L, 15L, 8L, NaN, 1e-7)), "Invalid value for odds"),
    list(quote(dcall(10L, 15L, 8L, -1, 1e-7)), "Invalid value for odds"),
    list(quote(dcall(NA_integer_, 15L, 8L, 2, 1e-7)), "Negative parameter"),
    list(quote(dcall(10L, 15L, -1L, 2, 1e-7)), "Negative parameter"),
    list(quote(dcall(2000000000L, 1L, 8L, 2, 1e-7)), "Overflow"),
    list(quote(dcall(10L, 15L, 26L, 2, 1e-7)), "n > m1 + m2: Taking more items than there are"),
    list(quote(dcall(10L, 15L, 16L, 0, 1e-7)), "Not enough items with nonzero weight"),
    list(quote(.Call(Brenvik:::C_momentsWNCHypergeo, 10L, 15L, 8L, 2, 1e-7, 3L)),
         "Only moments 1 and 2 supported"),
    list(quote(.Call(Brenvik:::C_momentsWNCHypergeo, 10L, 15L, 8L, 2, 1e-7, integer(0))),
         "Only moments 1 and 2 supported"),
    list(quote(pWNCHypergeo(1, 10, 15, 8, 2, lower.tail = NA)), "`lower.tail` must be TRUE or FALSE")
  )
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE)
  # The R functions flag an element that fails a check instead.
  flagged <- list(
    list(args = quote(dWNCHypergeo(1, 10.5, 15, 8, 2)), value = NaN,
         warnings = "NaNs produced: element 1: m1, m2 and n must be whole numbers"),
    list(args = quote(pWNCHypergeo(1, 10, 15, 8, c(2, -2))), value = c(pWNCHypergeo(1, 10, 15, 8, 2), NaN),
         warnings = "NaNs produced: element 2: Invalid value for odds"),
    list(args = quote(qWNCHypergeo(0.5, 10, 15, 8, 2, precision = 2)), value = NA_integer_,
         warnings = "NAs produced: element 1: precision must be a number from 0 to 1"),
    list(args = quote(momentsWNCHypergeo(10, 15, 8, 2, moment = 3)), value = NaN,
         warnings = "NaNs produced: element 1: Only moments 1 and 2 supported"),
    list(args = quote(dWNCHypergeo(1.5, 10, 15, 8, 2)), value = 0,
         warnings = "non-integer x = 1.500000"),
    list(args = quote(modeWNCHypergeo(10, 15, 26, 2)), value = NA_integer_,
         warnings = "NAs produced: element 1: n > m1 + m2: Taking more items than there are"))
  for (cs in flagged) expect_outcome(outcome(eval(cs$args)), cs, deparse(cs$args))
  # 2e9 items in all pass the overflow check.
  expect_identical(dcall(1999999999L, 1L, 0L, 2, 1e-7), 0)
  # Invalid precisions fall back to 1e-7 rather than fail.
  expect_identical(.Call(Brenvik:::C_dWNCHypergeo, 3L, 10L, 15L, 8L, 2, NaN),
                   .Call(Brenvik:::C_dWNCHypergeo, 3L, 10L, 15L, 8L, 2, 1e-7))
})

test_that("urns with extreme odds keep their mass and can be drawn", {
  # Odds that take the products of weights in the recursion out of range
  # (1e200), whose powers of r * odds leave the curvature of the integrand's
  # peak or its inflection search without a finite value (1e155, 1e-155,
  # 1e-200), or that take all of one color while the other's weight is near
  # 0 (x = m1 or n - x = m2 at the mode, n near m1 + m2).
  cases <- list(
    list(m1 = 500, m2 = 500, n = 500, odds = 1e20),
    list(m1 = 500, m2 = 500, n = 500, odds = 1e200),
    list(m1 = 500, m2 = 500, n = 498, odds = 1e155),
    list(m1 = 500, m2 = 500, n = 500, odds = 1e-155),
    list(m1 = 500, m2 = 500, n = 2, odds = 1e300),
    list(m1 = 300, m2 = 700, n = 500, odds = 1e155),
    list(m1 = 700, m2 = 300, n = 500, odds = 1e-200),
    list(m1 = 500, m2 = 500, n = 990, odds = 1e200),
    list(m1 = 500, m2 = 500, n = 990, odds = 1e-200),
    list(m1 = 3000, m2 = 2000, n = 4990, odds = 1e-155)
  )
  modes <- integer(length(cases))
  for (i in seq_along(cases)) {
    u <- cases[[i]]
    r <- ref_dwnc(u$m1, u$m2, u$n, u$odds)
    x <- 0:u$n
    label <- paste(unlist(u), collapse = "/")
    d <- dWNCHypergeo(x, u$m1, u$m2, u$n, u$odds, precision = 1e-10)
    expect_close(d, r, 1e-8, 1e-12, paste("table or direct", label))
    expect_lt(abs(sum(d) - 1), 1e-9, label = label)
    big <- which(r > 1e-12)
    d1 <- vapply(big - 1, dWNCHypergeo, 0, m1 = u$m1, m2 = u$m2, n = u$n, odds = u$odds,
                 precision = 1e-10)
    expect_close(d1, r[big], 1e-8, 1e-12, paste("direct", label))
    lower <- cumsum(r)
    expect_close(pWNCHypergeo(x, u$m1, u$m2, u$n, u$odds, precision = 1e-10), lower, 1e-8, 1e-10,
                 paste("lower", label))
    p <- c(1e-3, 0.5, 0.999)
    p <- p[vapply(p, function(v) min(abs(lower - v)) > 1e-7, TRUE)]
    want <- vapply(p, function(v) as.integer(which(lower >= v)[1] - 1), 0L)
    expect_identical(qWNCHypergeo(p, u$m1, u$m2, u$n, u$odds, precision = 1e-10), want)
    mu <- sum(x * r)
    v <- sum((x - mu)^2 * r)
    expect_close(meanWNCHypergeo(u$m1, u$m2, u$n, u$odds, precision = 1e-10), mu, 1e-9, 1e-12,
                 paste("mean", label))
    expect_close(varWNCHypergeo(u$m1, u$m2, u$n, u$odds, precision = 1e-10), v, 1e-7, 1e-12,
                 paste("variance", label))
    modes[i] <- which.max(r) - 1L
    expect_identical(modeWNCHypergeo(u$m1, u$m2, u$n, u$odds), modes[i], label = label)
  }

  # The samplers used to fail or loop for ever on these urns, so they run in
  # a separate R process with a time limit. Each urn holds over 1 - 1e-15 of
  # its mass at the mode.
  skip_if(!nzchar(Sys.which("timeout")), "no timeout command")
  script <- tempfile(fileext = ".R")
  # The child loads the copy under test, wherever this process found it.
  writeLines(c(sprintf("library(Brenvik, lib.loc = %s)", deparse(dirname(find.package("Brenvik")))),
               "set.seed(11)",
               vapply(cases, function(u) sprintf("cat(rWNCHypergeo(20, %d, %d, %d, %.17g), '\\n')",
                                                 u$m1, u$m2, u$n, u$odds), "")),
             script)
  out <- suppressWarnings(system2("timeout", c("60", file.path(R.home("bin"), "Rscript"), script),
                                  stdout = TRUE, stderr = TRUE))
  expect_null(attr(out, "status"), label = paste(out, collapse = "\n"))
  draws <- lapply(strsplit(trimws(out), " +"), as.integer)
  expect_identical(draws, lapply(modes, rep, times = 20))
})

test_that("odds near the largest double keep their mass", {
  # From 2^1023 on, the start of the approximate mean is inf / inf. One item
  # of the second color among the n taken has probability near
  # m2 * (1/m1 + ... + 1/1) / odds.
  odds <- 1.7e308
  d <- dWNCHypergeo(498:500, 500, 500, 500, odds)
  expect_identical(d[c(1, 3)], c(0, 1))
  expect_equal(d[2] * odds / (500 * sum(1 / (1:500))), 1, tolerance = 1e-9)
  expect_identical(pWNCHypergeo(499, 500, 500, 500, odds, lower.tail = FALSE), 1)
  expect_identical(meanWNCHypergeo(500, 500, 500, odds), 500)
  expect_identical(modeWNCHypergeo(500, 500, 500, odds), 500L)
})
