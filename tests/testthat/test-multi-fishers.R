# Multivariate Fisher's distribution: probabilities and moments against a
# full enumeration of the outcomes, the two-color and central cases, the
# ends of the support, and the checks of the entry points.

# Every outcome of n items from colors of m items, one column each.
all_outcomes <- function(m, n) {
  if (length(m) == 1L) return(if (n <= m[1]) matrix(n, 1L, 1L) else matrix(0, 1L, 0L))
  cols <- lapply(0:min(m[1], n), function(x) {
    rest <- all_outcomes(m[-1], n - x)
    if (ncol(rest)) rbind(x, rest) else matrix(0, length(m), 0L)
  })
  unname(do.call(cbind, cols))
}

# The joint probabilities prod choose(m_i, x_i) odds_i^x_i / sum, by
# logarithms (log-sum-exp), and the moments from them.
enumerated <- function(m, n, odds) {
  x <- all_outcomes(m, n)
  used <- odds > 0
  lw <- colSums(lchoose(m, x) + ifelse(x == 0, 0, x * log(odds)))
  lw[colSums(x[!used, , drop = FALSE]) > 0] <- -Inf
  p <- exp(lw - max(lw))
  p <- p / sum(p)
  mean <- drop(x %*% p)
  list(x = x, p = p, mean = mean, var = drop((x - mean)^2 %*% p))
}

# Largest relative error where the reference is a normal number; where it
# underflows the result must be as small.
rel_err <- function(got, want) {
  big <- want > 1e-290
  expect_true(all(got[!big] < 1e-280))
  max(abs(got[big] / want[big] - 1), 0)
}

urns <- list(
  list(m = c(5, 7, 9), n = 8, odds = c(1, 2.5, 0.3)),
  list(m = c(10, 3, 8, 6), n = 12, odds = c(3, 1, 0.2, 5)),
  list(m = c(4, 6, 5, 3, 7), n = 10, odds = 1:5),
  list(m = c(20, 30, 25), n = 40, odds = c(1e-3, 1, 1e3)),
  # Extreme odds: the mass sits at the ends of the support.
  list(m = c(6, 8, 5), n = 7, odds = c(1e-100, 1, 1e100)),
  list(m = c(6, 8, 5), n = 10, odds = c(1e100, 1e-100, 1)),
  # One color holds almost all the weight.
  list(m = c(12, 15, 10), n = 14, odds = c(1e6, 1, 1.5)),
  # Empty colors and zero weights in between.
  list(m = c(5, 0, 6, 4), n = 7, odds = c(2, 3, 0.5, 1)),
  list(m = c(5, 6, 3, 4), n = 9, odds = c(2, 0, 0.5, 1)),
  # Ends of the support: n = N - 1 and n = 1.
  list(m = c(3, 4, 2, 5), n = 13, odds = c(0.4, 2, 7, 1)),
  list(m = c(3, 4, 2, 5), n = 1, odds = c(0.4, 2, 7, 1)),
  # All odds scaled by 1e100 or 1e-100 give the same distribution.
  list(m = c(9, 7, 8), n = 11, odds = c(1, 2, 3) * 1e100),
  list(m = c(9, 7, 8), n = 11, odds = c(1, 2, 3) * 1e-100)
)

test_that("probabilities and exact moments match a full enumeration", {
  for (u in urns) {
    ref <- enumerated(u$m, u$n, u$odds)
    label <- deparse(u)
    p <- dMFNCHypergeo(ref$x, u$m, u$n, u$odds, precision = 1e-10)
    expect_lt(rel_err(p, ref$p), 1e-8, label = label)
    mo <- momentsMFNCHypergeo(u$m, u$n, u$odds, precision = 1e-10)
    expect_equal(mo[, "mean"], ref$mean, tolerance = 1e-8, label = label)
    expect_equal(mo[, "var"], ref$var, tolerance = 1e-8, label = label)
  }
  # Scaling every odds leaves the approximation unchanged too (its
  # iteration works on r times the odds).
  a <- momentsMFNCHypergeo(c(9, 7, 8), 11, c(1, 2, 3), precision = 0.1)
  for (s in c(1e-100, 1e100))
    expect_equal(momentsMFNCHypergeo(c(9, 7, 8), 11, c(1, 2, 3) * s, precision = 0.1), a,
                 tolerance = 1e-6)
})

test_that("the enumeration holds the mass its precision promises", {
  # Nearly equal odds force the enumeration where the central formula gives
  # the exact value; the pruned tails must stay below the precision.
  m <- rep(20, 6)
  x <- rep(10, 6)
  exact <- exp(sum(lchoose(m, x)) - lchoose(120, 60))
  for (prec in c(1e-5, 1e-7, 1e-9)) {
    p <- dMFNCHypergeo(x, m, 60, c(1, 1, 1, 1, 1, 1 + 1e-15), precision = prec)
    expect_lt(abs(p / exact - 1), prec)
  }
  u <- list(m = c(50, 60, 40, 30), n = 90, odds = c(0.7, 1.3, 2, 0.5))
  ref <- enumerated(u$m, u$n, u$odds)
  mo <- momentsMFNCHypergeo(u$m, u$n, u$odds)
  expect_lt(rel_err(dMFNCHypergeo(ref$x, u$m, u$n, u$odds), ref$p), 1e-7)
  expect_equal(mo[, "mean"], ref$mean, tolerance = 1e-7)
})

test_that("urns of many items keep full accuracy, from the characteristic function", {
  # Colors 2 and 3 share their odds: color 1 against the pooled rest is the
  # univariate distribution, and color 2 given the rest's total is central.
  # The enumeration would sum some 1e10 outcomes for the first urn, and
  # its factorials keep 1e-6 there.
  for (u in list(list(m = c(1e9, 5e8, 3e8), n = 4e8, w = 0.5),
                 list(m = c(31093750, 69, 77), n = 25558970, w = 10.3),
                 list(m = c(2e3, 7e3, 1e3), n = 9e3, w = 20),
                 list(m = c(40, 1e6, 2e6), n = 1.5e6, w = 1e-3))) {
    label <- deparse(u)
    M <- u$m[2] + u$m[3]
    mo <- momentsMFNCHypergeo(u$m, u$n, c(u$w, 1, 1))
    expect_equal(mo[1, ], c(mean = meanFNCHypergeo(u$m[1], M, u$n, u$w),
                            var = varFNCHypergeo(u$m[1], M, u$n, u$w)),
                 tolerance = 1e-12, label = label)
    expect_equal(sum(mo[, "mean"]), u$n, tolerance = 1e-14, label = label)
    # Outcomes about the mean and 5 and 20 sd below it, with color 2 at its
    # share of the rest.
    x1 <- round(mo[1, "mean"] - c(0, 5, 20) * sqrt(mo[1, "var"]))
    x1 <- pmax(x1, max(0, u$n - M))
    x2 <- round((u$n - x1) * u$m[2] / M)
    x <- rbind(x1, x2, u$n - x1 - x2)
    want <- dFNCHypergeo(x1, u$m[1], M, u$n, u$w) * dhyper(x2, u$m[2], u$m[3], u$n - x1)
    got <- dMFNCHypergeo(x, u$m, u$n, c(u$w, 1, 1))
    # The univariate reference walks 2e5 steps to 20 sd in the urn of 1e9
    # items, where it keeps some 4e-11.
    expect_lt(max(abs(got / want - 1)), 1e-10, label = label)
    expect_equal(dMFNCHypergeo(x, u$m, u$n, c(u$w, 1, 1), log = TRUE), log(want),
                 tolerance = 1e-12, label = label)
  }
  # Logs below the double range: with equal odds the probability is
  # prod choose(m_i, x_i) / choose(N, n).
  expect_equal(dMFNCHypergeo(c(0, 600, 0), c(400, 600, 500), 600, log = TRUE),
               -lchoose(1500, 600), tolerance = 1e-13)
  # Small urns whose outcomes can all be listed, the far tails included.
  for (u in list(list(m = c(30, 40, 50), n = 60, odds = c(0.01, 1, 100)),
                 list(m = c(12, 25, 3, 18), n = 29, odds = c(4, 0.3, 1e3, 1)),
                 list(m = c(27, 14, 19, 19, 12), n = 22, odds = c(0.15, 1e200, 47, 3.9, 2)),
                 # An empty color and a weightless one beside three that are taken.
                 list(m = c(12, 0, 9, 15, 10), n = 14, odds = c(1, 5, 0, 2, 0.5)))) {
    ref <- enumerated(u$m, u$n, u$odds)
    label <- deparse(u)
    expect_lt(rel_err(dMFNCHypergeo(ref$x, u$m, u$n, u$odds), ref$p), 1e-12, label = label)
    mo <- momentsMFNCHypergeo(u$m, u$n, u$odds)
    expect_equal(mo[, "mean"], ref$mean, tolerance = 1e-12, label = label)
    expect_equal(mo[, "var"], ref$var, tolerance = 1e-12, label = label)
  }
})

test_that("two colors are the univariate distribution, among any empty colors", {
  cases <- list(list(m = c(10, 15), n = 8, odds = c(2, 1), at = 1:2),
                list(m = c(0, 30, 7, 0), n = 12, odds = c(1, 0.3, 4, 2), at = 2:3),
                list(m = c(40, 5, 60), n = 50, odds = c(1e-3, 0, 1), at = c(1, 3)))
  for (cs in cases) {
    m1 <- cs$m[cs$at[1]]
    m2 <- cs$m[cs$at[2]]
    w <- cs$odds[cs$at[1]] / cs$odds[cs$at[2]]
    xs <- max(0, cs$n - m2):min(cs$n, m1)
    x <- matrix(0, length(cs$m), length(xs))
    x[cs$at[1], ] <- xs
    x[cs$at[2], ] <- cs$n - xs
    expect_equal(dMFNCHypergeo(x, cs$m, cs$n, cs$odds, 1e-10),
                 dFNCHypergeo(xs, m1, m2, cs$n, w, 1e-10), tolerance = 1e-12)
    for (prec in c(1e-10, 0.1)) {
      mo <- momentsMFNCHypergeo(cs$m, cs$n, cs$odds, prec)
      expect_equal(mo[cs$at, "mean"],
                   c(1, -1) * meanFNCHypergeo(m1, m2, cs$n, w, prec) + c(0, cs$n),
                   tolerance = 1e-8)
      expect_equal(mo[cs$at, "var"], rep(varFNCHypergeo(m1, m2, cs$n, w, prec), 2),
                   tolerance = 1e-8)
      expect_identical(unname(mo[-cs$at, , drop = FALSE]), matrix(0, length(cs$m) - 2, 2))
    }
  }
  # The far tail on the log scale, below the double range, against the
  # log-sum-exp of the lchoose terms.
  xs <- 50:550
  lt <- lchoose(600, xs) + lchoose(500, 550 - xs) + xs * log(40)
  ref <- lt - (max(lt) + log(sum(exp(lt - max(lt)))))
  expect_equal(dMFNCHypergeo(rbind(50:53, 500:497), c(600, 500), 550, c(40, 1), log = TRUE),
               ref[1:4], tolerance = 1e-12)
  # The exact moments at the default precision, against the same sums: the
  # enumeration's mass cut left 9e-10 here.
  xs <- 42:59
  lt <- lchoose(59, xs) + lchoose(43, 85 - xs) + xs * log(96.06271)
  p <- exp(lt - max(lt)) / sum(exp(lt - max(lt)))
  mu <- sum(xs * p)
  want <- cbind(c(mu, 85 - mu), sum((xs - 59)^2 * p) - (mu - 59)^2)
  expect_lt(max(abs(unname(momentsMFNCHypergeo(c(59, 43), 85, c(96.06271, 1))) / want - 1)), 1e-12)
})

test_that("two colors whose odds ratio leaves the doubles sit at an end", {
  x <- cbind(c(3, 5), c(4, 4), c(8, 0))
  expect_identical(dMFNCHypergeo(x, c(10, 5), 8, c(1e-200, 1e200)), c(1, 0, 0))
  expect_identical(dMFNCHypergeo(x, c(10, 5), 8, c(1e200, 1e-200)), c(0, 0, 1))
  for (prec in c(1e-7, 0.1)) {
    expect_equal(unname(momentsMFNCHypergeo(c(10, 5), 8, c(1e-200, 1e200), prec)),
                 cbind(c(3, 5), 0))
    expect_equal(unname(momentsMFNCHypergeo(c(10, 5), 8, c(1e200, 1e-200), prec)),
                 cbind(c(8, 0), 0))
  }
})

test_that("odds whose ratios leave the doubles give the enumeration's moments", {
  # Shares that round to 0 or 1 hid the sign of the mean equation: its root
  # was lost (a mean off n by an item, or no convergence), and a start on a
  # color of odds 5e-324 made the enumeration's terms overflow to NaN.
  cases <- list(
    list(m = c(3, 2, 3, 1, 3, 2, 3, 1), n = 10, odds = c(6.5e10, 5e-324, 1, 2, 3, 1e-3, 5, 1)),
    list(m = c(3, 2, 3), n = 4, odds = c(6.5e10, 5e-324, 1)),
    list(m = c(3, 1, 3), n = 4, odds = c(1.7976931348623157e308, 1e-100, 1e-300)),
    list(m = c(2, 3, 3, 3), n = 4, odds = c(5e-324, 1, 1, 1 + 1e-7)),
    list(m = c(1, 3, 1, 1, 1), n = 1, odds = c(2, 6.5e10, 1.7976931348623157e308, 1, 2))
  )
  for (u in cases) {
    label <- deparse(u)
    ref <- enumerated(u$m, u$n, u$odds)
    mo <- momentsMFNCHypergeo(u$m, u$n, u$odds, precision = 1e-10)
    expect_lt(max(abs(mo[, "mean"] - ref$mean), abs(mo[, "var"] - ref$var)), 1e-9, label = label)
    expect_lt(rel_err(dMFNCHypergeo(ref$x, u$m, u$n, u$odds, 1e-10), ref$p), 1e-8, label = label)
    approx <- momentsMFNCHypergeo(u$m, u$n, u$odds, precision = 0.5)[, "mean"]
    expect_true(all(approx >= 0 & approx <= u$m), label = label)
    expect_equal(sum(approx), u$n, tolerance = 1e-12, label = label)
  }
})

test_that("equal odds give the multivariate central hypergeometric distribution", {
  central <- function(x, m) apply(x, 2, function(xi) prod(choose(m, xi))) / choose(sum(m), sum(x[, 1]))
  for (m in list(c(5, 0, 5, 5), c(4, 7, 2, 6, 3), c(300, 200, 100))) {
    n <- min(sum(m) - 1, 9)
    x <- all_outcomes(m, n)
    x <- x[, seq(1, ncol(x), length.out = min(ncol(x), 40)), drop = FALSE]
    expect_equal(dMFNCHypergeo(x, m, n), central(x, m), tolerance = 1e-12)
    expect_equal(dMFNCHypergeo(x, m, n, rep(3, length(m))), central(x, m), tolerance = 1e-12)
    N <- sum(m)
    mo <- momentsMFNCHypergeo(m, n, 1, precision = 1e-10)
    expect_equal(mo[, "mean"], n * m / N, tolerance = 1e-9)
    expect_equal(mo[, "var"], n * (m / N) * (1 - m / N) * (N - n) / (N - 1), tolerance = 1e-9)
  }
})

test_that("degenerate urns and outcomes outside the support", {
  m <- c(4, 0, 3, 5)
  odds <- c(2, 1, 0, 0.5)
  # Nothing taken, or everything of nonzero weight taken.
  expect_identical(dMFNCHypergeo(cbind(c(0, 0, 0, 0), c(1, 0, 0, -1)), m, 0, odds), c(1, 0))
  expect_identical(dMFNCHypergeo(c(4, 0, 0, 5), m, 9, odds), 1)
  for (prec in c(1e-7, 0.1)) {
    expect_identical(unname(momentsMFNCHypergeo(m, 0, odds, prec)), matrix(0, 4, 2))
    expect_identical(unname(momentsMFNCHypergeo(m, 9, odds, prec)),
                     cbind(c(4, 0, 0, 5), 0))
  }
  # Items of an empty or weightless color, negative counts, more than a
  # color holds: probability 0.
  x <- cbind(c(3, 1, 0, 4), c(3, 0, 1, 4), c(5, 0, 0, 3), c(-1, 0, 0, 9), c(3, 0, 0, 5))
  two <- choose(4, 3:4) * choose(5, 5:4) * 2^(3:4) * 0.5^(5:4)
  expect_equal(dMFNCHypergeo(x, m, 8, odds), c(0, 0, 0, 0, two[1] / sum(two)), tolerance = 1e-12)
})

test_that("the native checks run in their order with their messages", {
  dF <- function(x, m, n, odds = 1, precision = 1e-7)
    .Call(Brenvik:::C_dMFNCHypergeo, x, m, n, odds, precision)
  mF <- function(m, n, odds = 1, precision = 1e-7)
    .Call(Brenvik:::C_momentsMFNCHypergeo, m, n, odds, precision)
  too_many <- paste0("Number of colors (10001) exceeds maximum (10000).\n",
                     "You may recompile the Brenvik package with a bigger value of MAXCOLORS ",
                     "in the file Makevars.")
  i3 <- c(2L, 2L, 2L)
  m3 <- c(5L, 5L, 5L)
  cases <- list(
    list(m = integer(0), n = 1L, msg = "Number of colors too small"),
    list(m = rep(1L, 10001), n = 1L, x = rep(0L, 10001), msg = too_many),
    list(m = m3, n = c(6L, 6L), msg = "Parameter n has wrong length"),
    list(m = m3, n = 6L, precision = double(), msg = "Parameter precision has wrong length"),
    list(m = m3, n = 6L, x = matrix(2L, 2, 3), only = "d",
         msg = "matrix x must have one row for each color and one column for each sample"),
    list(m = m3, n = 6L, x = c(3L, 3L), only = "d",
         msg = "Length of vectors x, m, and odds must be the same"),
    list(m = m3, n = 6L, odds = c(1, 2), msg = "Length of odds vector must match length of m vector"),
    list(m = m3, n = 6L, odds = 2, msg = "Length of odds vector must match length of m vector"),
    # Per color, all steps of one color before the next.
    list(m = c(5L, -1L, 5L), n = 6L, odds = c(NaN, 1, 1), msg = "Invalid value for odds[1]"),
    list(m = c(5L, -1L, 5L), n = 6L, odds = c(1, NaN, 1), msg = "m[2] < 0"),
    list(m = c(1500000000L, 1500000000L, 5L), n = 6L, odds = c(1, -1, 1), msg = "Integer overflow"),
    list(m = c(2000000000L, 2000000000L, 5L), n = 6L, msg = "Integer overflow"),
    list(m = m3, n = 6L, odds = c(1, 1, Inf), msg = "Invalid value for odds[3]"),
    list(m = m3, n = 6L, odds = c(1, -2, 1), msg = "Invalid value for odds[2]"),
    list(m = m3, n = -1L, msg = "Negative parameter n"),
    # The moments check n < 0 before the odds.
    list(m = m3, n = -1L, odds = c(1, 2), only = "moments", msg = "Negative parameter n"),
    list(m = m3, n = -1L, odds = c(1, 2), only = "d",
         msg = "Length of odds vector must match length of m vector"),
    list(m = m3, n = NA_integer_, msg = "Negative parameter n"),
    list(m = m3, n = 16L, msg = "n > sum(m): Taking more items than there are"),
    list(m = m3, n = 11L, odds = c(1, 0, 1), msg = "Not enough items with nonzero odds"),
    list(m = m3, n = 10L, odds = c(1, 0, 1), x = c(5L, 0L, 5L)),
    list(m = 5L, n = 3L, odds = 2, x = 3L),
    list(m = c(1000000000L, 1000000000L), n = 6L, x = c(3L, 3L))
  )
  for (cs in cases) {
    for (fun in c("d", "moments")) {
      if (!is.null(cs$only) && cs$only != fun) next
      prec <- if (is.null(cs$precision)) 1e-7 else cs$precision
      odds <- if (is.null(cs$odds)) 1 else cs$odds
      x <- if (is.null(cs$x)) i3 else cs$x
      got <- outcome(if (fun == "d") dF(x, cs$m, cs$n, odds, prec) else mF(cs$m, cs$n, odds, prec))
      label <- paste(fun, deparse(cs, width.cutoff = 200L)[1])
      expect_identical(got$error, if (is.null(cs$msg)) NA_character_ else cs$msg, label = label)
    }
  }
})

test_that("every sample must add up to n, reported by its column", {
  dF <- function(x, n = 6L) .Call(Brenvik:::C_dMFNCHypergeo, x, c(5L, 5L, 5L), n, 1, 1e-7)
  expect_error(dF(c(2L, 2L, 3L)), "sum(x) = 7 must be equal to n = 6", fixed = TRUE)
  expect_error(dF(matrix(c(2L, 2L, 3L))), "sum(x) = 7 must be equal to n = 6", fixed = TRUE)
  expect_error(dF(cbind(c(2L, 2L, 2L), c(1L, 2L, 2L))), "sum(x[,2]) = 5 must be equal to n = 6",
               fixed = TRUE)
  # Counts whose sum passes the integer range are not taken for n.
  expect_error(dF(c(.Machine$integer.max, .Machine$integer.max, 2L), 0L),
               "sum(x) = 4294967296 must be equal to n = 0", fixed = TRUE)
  expect_identical(dF(matrix(0L, 3, 0)), double())
})

test_that("precision: invalid becomes 1e-7 for probabilities, approximate for moments", {
  m <- c(12L, 9L, 15L)
  odds <- c(1, 3, 0.4)
  x <- c(4L, 6L, 5L)
  d <- function(prec) .Call(Brenvik:::C_dMFNCHypergeo, x, m, 15L, odds, prec)
  mo <- function(prec) .Call(Brenvik:::C_momentsMFNCHypergeo, m, 15L, odds, prec)
  expect_identical(d(2), d(1e-7))
  expect_identical(d(NaN), d(1e-7))
  expect_identical(mo(NaN), mo(0.1))
  expect_identical(mo(-1), mo(0.1))
  expect_identical(mo(2), mo(0.1))
  expect_false(identical(mo(0.05), mo(0.1)))
})

test_that("R functions name results, keep NA columns, give logs and name the call", {
  m <- c(red = 5, green = 7, blue = 9)
  odds <- c(1, 2.5, 0.3)
  x <- cbind(a = c(2, 3, 3), b = c(NA, 3, 3), c = c(0, 0, 8))
  p <- dMFNCHypergeo(x, m, 8, odds)
  expect_named(p, c("a", "b", "c"))
  expect_true(is.na(p[["b"]]))
  expect_equal(p[c("a", "c")], dMFNCHypergeo(x[, c(1, 3)], m, 8, odds))
  expect_equal(dMFNCHypergeo(x, m, 8, odds, log = TRUE), log(p))
  expect_identical(dMFNCHypergeo(c(NA, 3, 3), m, 8, odds), NA_real_)
  expect_identical(dMFNCHypergeo(c(2, 3, 3), m, 8), dMFNCHypergeo(c(2, 3, 3), m, 8, rep(1, 3)))
  mo <- momentsMFNCHypergeo(m, 8, odds)
  expect_identical(dimnames(mo), list(names(m), c("mean", "var")))
  expect_identical(meanMFNCHypergeo(m, 8, odds), mo[, "mean"])
  expect_identical(varMFNCHypergeo(m, 8, odds), mo[, "var"])
  expect_null(names(meanMFNCHypergeo(unname(m), 8, odds)))
  errors <- list(
    list(quote(dMFNCHypergeo(c(2, 3, 4), m, 8, odds)), "sum(x) = 9 must be equal to n = 8"),
    list(quote(dMFNCHypergeo(c(2, 3, 3), m, 8.5, odds)), "`n` must be a whole number"),
    list(quote(dMFNCHypergeo(c(2, 3, 3), m, 8, "a")), "`odds` must be numeric"),
    list(quote(dMFNCHypergeo(c(2, 3, 3), m, 8, log = NA)), "`log` must be TRUE or FALSE"),
    list(quote(dMFNCHypergeo(c(2, 3.5, 3), m, 8)), "`x` must contain whole numbers"),
    list(quote(meanMFNCHypergeo(c(2, -3, 3), 8)), "m[2] < 0"),
    list(quote(varMFNCHypergeo(m, 1:2)), "`n` must be a single number"),
    list(quote(momentsMFNCHypergeo(m, 8, precision = 2)), "`precision` must be a number from 0 to 1"),
    # Outcomes that do not fit the urn are refused, not read in another shape,
    # by both families' routes.
    list(quote(dMFNCHypergeo(c(2, 3, 3, 0, 3, 5), m, 8, odds)),
         "Length of vectors x, m, and odds must be the same"),
    list(quote(dMWNCHypergeo(c(2, 3, 3, 0, 3, 5), m, 8, odds)),
         "Length of vectors x, m, and odds must be the same"),
    list(quote(dMWNCHypergeo(matrix(c(2, 3, 3, 0, 3, 5), 2), m, 8, odds)),
         "matrix x must have one row for each color and one column for each sample")
  )
  for (e in errors) {
    err <- tryCatch(eval(e[[1]]), error = identity)
    expect_identical(conditionMessage(err), e[[2]])
    expect_identical(conditionCall(err)[[1]], e[[1]][[1]])
  }
})

test_that("10000 colors run on a 2 MB C stack", {
  bash <- Sys.which("bash")
  skip_if(!nzchar(bash), "no bash")
  lib <- dirname(find.package("Brenvik"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  # One item per color and n = N - 1: the outcome missing color k has
  # probability proportional to 1 / odds_k, and the enumeration runs 9999
  # levels deep.
  writeLines(c(
    sprintf("library(Brenvik, lib.loc = %s)", deparse(lib)),
    "k <- 10000; m <- rep(1, k); w <- 1 + (1:k) %% 7",
    "q <- (1 / w) / sum(1 / w)",
    "x <- matrix(1, k, 3); x[cbind(c(1, 5000, k), 1:3)] <- 0",
    "ok <- c(",
    "  all.equal(dMFNCHypergeo(x, m, k - 1, w), q[c(1, 5000, k)], tolerance = 1e-10),",
    "  all.equal(unname(momentsMFNCHypergeo(m, k - 1, w)), cbind(1 - q, q * (1 - q)), tolerance = 1e-8),",
    "  all.equal(unname(meanMFNCHypergeo(m, k - 1, w, precision = 0.1)), 1 - q, tolerance = 1e-3),",
    "  all.equal(dMFNCHypergeo(c(rep(1, k - 1), 0), m, k - 1), 1 / k, tolerance = 1e-10))",
    "cat(if (isTRUE(all(ok == 'TRUE'))) 'ok' else ok, '\\n')"), script)
  out <- suppressWarnings(system2(bash, c("-c", shQuote(sprintf(
    "ulimit -s 2048 && '%s' --vanilla '%s' 2>&1", file.path(R.home("bin"), "Rscript"), script))),
    stdout = TRUE))
  expect_identical(trimws(tail(out, 1)), "ok", info = paste(out, collapse = "\n"))
})
