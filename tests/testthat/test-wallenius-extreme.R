# Wallenius' distribution at odds near the ends of the double range and in
# urns of up to 2e9 items, against the draw-by-draw urn recursion in log scale
# (which holds any odds whose logarithm is finite) or a closed form.

# P(X = x) for x = 0..min(n, m1): the chance of each count after each draw,
# with the draw chances formed from log weights.
urn_recursion <- function(m1, m2, n, odds) {
  lw <- log(odds)
  lse <- function(a, b) {
    top <- pmax(a, b)
    top[top == -Inf] <- 0
    top + log(exp(a - top) + exp(b - top))
  }
  top <- min(n, m1)
  lp <- c(0, rep(-Inf, top))            # ln P(i first-color items) after 0 draws
  i <- 0:top
  for (nu in seq_len(n)) {
    left2 <- m2 - (nu - 1 - i)           # second-color items left when i are taken
    w1 <- log(pmax(m1 - i, 0)) + lw      # ln weight of the first color left
    w2 <- log(pmax(left2, 0))
    total <- lse(w1, w2)
    take1 <- lp + w1 - total             # draw nu takes the first color
    take2 <- lp + w2 - total
    lp <- lse(take2, c(-Inf, take1[-(top + 1)]))
  }
  exp(lp)
}

test_that("extreme odds give the urn recursion's probabilities", {
  cases <- list(
    list(x = 0:2, m1 = 1, m2 = 50000, n = 50000, odds = 1e100),
    list(x = 0:3, m1 = 2, m2 = 36615, n = 36616, odds = 1e-200),
    list(x = 171:174, m1 = 173, m2 = 396, n = 568, odds = 2.2250738585072014e-308),
    list(x = c(1, 2, 1837), m1 = 2765, m2 = 2578, n = 2579, odds = 5e-324),
    list(x = 0:2, m1 = 1990, m2 = 3450, n = 1990, odds = 1e308),
    list(x = 766:768, m1 = 3711, m2 = 768, n = 768, odds = 1e-307),
    list(x = c(0, 1599, 1600), m1 = 1e9, m2 = 1e7, n = 1600, odds = 1e300))
  for (cs in cases) {
    ref <- urn_recursion(cs$m1, cs$m2, cs$n, cs$odds)
    ref <- ifelse(cs$x <= min(cs$n, cs$m1), ref[pmin(cs$x, length(ref) - 1) + 1], 0)
    got <- dWNCHypergeo(cs$x, cs$m1, cs$m2, cs$n, cs$odds)
    expect_equal(got, ref, tolerance = 1e-7, label = deparse(cs[-1]))
  }
  # Where neither the integral nor an affordable recursion can serve, the
  # message names the range of odds.
  expect_error(dWNCHypergeo(20000, 40000, 40000, 40000, 5e-324),
               "cannot be computed for odds below 1e-150 or above 1e150", fixed = TRUE)
})

test_that("products for a count of 0 or 1 keep their digits in urns near 2e9", {
  # P(0) with one first-color item is the product of the second color's
  # chances over every draw, summed as logarithms in chunks.
  log_p0 <- function(m2, n, odds) {
    s <- 0
    for (lo in seq(0, n - 1, by = 1e7)) {
      i <- lo:min(n - 1, lo + 1e7 - 1)
      s <- s + sum(log1p(-odds / (m2 - i + odds)))
    }
    s
  }
  odds <- 1.4733311266555123e-05
  p0 <- exp(log_p0(1999999999, 104044228, odds))
  d <- dWNCHypergeo(0:1, 1, 1999999999, 104044228, odds)
  expect_equal(1 - d[1], 1 - p0, tolerance = 1e-9)
  expect_equal(sum(d), 1, tolerance = 1e-12)
  up <- pWNCHypergeo(0, 1, 1999999999, 104044228, odds, lower.tail = FALSE)
  expect_true(up >= 0)
  expect_equal(up, 1 - p0, tolerance = 1e-9)
  # The single heavy item is left behind with chance below 1e-11.
  d <- dWNCHypergeo(0:1, 1, 19999999, 19999999, 1e18)
  expect_equal(d, c(0, 1), tolerance = 1e-10)
})

test_that("a count taking every item of the lighter color in a 1e9 urn sums to at most 1", {
  # Any draw of the first color, total weight below 5e-156, before the
  # 1519 of the second are all taken has chance below 1e-152.
  p <- pWNCHypergeo(404439370, 904383582, 1519, 404440889, 5.3478838877781735e-165)
  expect_lte(p, 1)
  expect_gt(p, 1 - 1e-7)
})

test_that("moments at subnormal and near-largest odds are finite and cached as such", {
  # Odds 5e-324: the second color goes first, so one first-color item is
  # taken almost surely.
  expect_equal(meanWNCHypergeo(19, 22, 23, 5e-324), 1)
  expect_equal(meanWNCHypergeo(19, 22, 23, 5e-324, precision = 1e-8), 1)
  # Odds near the largest double: all 873 first-color items come first.
  exact <- varWNCHypergeo(873, 3480, 3480, 1.7976931348623157e308, precision = 0)
  again <- varWNCHypergeo(873, 3480, 3480, 1.7976931348623157e308)
  ref <- urn_recursion(873, 3480, 3480, 1.7976931348623157e308)
  ref_var <- sum((0:873)^2 * ref) - sum((0:873) * ref)^2
  expect_equal(c(exact, again), rep(ref_var, 2), tolerance = 1e-7)
  # Precision 0 sums the whole support, whose middle the integral could not
  # reach at these odds ('Search for inflection point failed').
  for (odds in c(1e-300, 1e250)) {
    ref <- urn_recursion(273, 418, 543, odds)
    ref_mean <- sum((0:273) * ref)
    got <- c(meanWNCHypergeo(273, 418, 543, odds, precision = 0),
             varWNCHypergeo(273, 418, 543, odds, precision = 0))
    expect_equal(got, c(ref_mean, sum((0:273)^2 * ref) - ref_mean^2), tolerance = 1e-7)
  }
})

test_that("tail probabilities stay in [0, 1] when table values sum a rounding past 1", {
  # Odds 1e-100: the 231 second-color items go first, so X = 13741 surely.
  up <- pWNCHypergeo(c(13741, 13972), 13972, 231, 13972, 1e-100, precision = 1e-10,
                     lower.tail = FALSE)
  expect_identical(up, c(0, 0))
  low <- pWNCHypergeo(c(0, 25243), 25243, 1e9, 986913849, 16.058319089259211, precision = 1e-10)
  expect_true(all(low >= 0 & low <= 1))
  expect_equal(low[2], 1)
})

test_that("no point probability exceeds 1 near a point mass", {
  # Each urn holds nearly all its mass at one count; the recursion, the
  # table and the integral each rounded it past 1.
  cases <- list(
    list(x = 0:1, m1 = 1, m2 = 7, n = 3, odds = 787604466.23189616),
    list(x = 612:613, m1 = 1053, m2 = 1, n = 613, odds = 3.9568686108447899e-16, precision = 0.05),
    list(x = c(999999995, 1e9), m1 = 1e9, m2 = 5, n = 1e9, odds = 1e-100, precision = 1e-10),
    list(x = c(84302, 87118), m1 = 158892, m2 = 2816, n = 87118, odds = 0.003096833178884156,
         precision = 1e-10),
    list(x = c(0, 1355), m1 = 1355, m2 = 1999998645, n = 1999998645, odds = 1e300),
    list(x = c(0, 8), m1 = 8, m2 = 1e6, n = 1e6, odds = 1.7976931348623157e308),
    list(x = c(0, 152569), m1 = 1e8, m2 = 152569, n = 152569, odds = 2.2250738585072014e-308),
    list(x = c(99999999, 1e8), m1 = 1e8, m2 = 1, n = 1e8, odds = 5e-324))
  for (cs in cases) {
    d <- do.call(dWNCHypergeo, cs)
    expect_true(all(d >= 0 & d <= 1), label = deparse(cs))
    expect_equal(max(d), 1, tolerance = 1e-8, label = deparse(cs))
  }
})

test_that("the approximate mean near odds 1 and in an empty urn ends in the support", {
  # Two second-color items, nearly all the urn taken: the mean lies just
  # above the lowest count, and P(X = 999999998) is C(1e9, 2) / C(1e9 + 2, 2).
  mu <- meanWNCHypergeo(1e9, 2, 1e9, 1.0000000000000999)
  expect_true(mu >= 999999998 && mu < 999999998.001)
  p <- pWNCHypergeo(999999998, 1e9, 2, 1e9, 1.0000000000000999)
  expect_equal(p, 1e9 * (1e9 - 1) / ((1e9 + 2) * (1e9 + 1)), tolerance = 1e-7)
  expect_identical(pWNCHypergeo(0:1, 0, 0, 0, 1), c(1, 1))
  expect_identical(meanWNCHypergeo(0, 0, 0, 1), 0)
})

test_that("both tails at subnormal and near-largest odds follow the urn recursion's sums", {
  # Most counts have probabilities below the double range here; a tail that
  # starts from one of them must still reach the mass beyond it.
  cases <- list(
    list(m1 = 14, m2 = 26, n = 8, odds = 5e-324),
    list(m1 = 193, m2 = 31, n = 115, odds = 5e-324),
    list(m1 = 480, m2 = 19647, n = 2751, odds = 5e-324),
    list(m1 = 30, m2 = 40, n = 50, odds = 1.7976931348623157e308))
  for (cs in cases) {
    ref <- urn_recursion(cs$m1, cs$m2, cs$n, cs$odds)
    x <- 0:min(cs$n, cs$m1)
    low <- pWNCHypergeo(x, cs$m1, cs$m2, cs$n, cs$odds)
    up <- pWNCHypergeo(x, cs$m1, cs$m2, cs$n, cs$odds, lower.tail = FALSE)
    expect_equal(low, pmin(cumsum(ref), 1), tolerance = 1e-7, label = deparse(cs))
    expect_equal(up, c(rev(cumsum(rev(ref)))[-1], 0), tolerance = 1e-7, label = deparse(cs))
    expect_true(all(diff(low) >= 0) && all(low >= 0 & low <= 1), label = deparse(cs))
  }
})
