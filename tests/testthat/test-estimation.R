# Estimators of the odds and of the urn contents of the univariate
# distributions, from observed means.

# The native routines with R's types, so that every native check is reachable.
odds_native <- function(routine) function(mu, m1, m2, n, precision = 0.1)
  .Call(routine, as.double(mu), as.integer(m1), as.integer(m2), as.integer(n),
        as.double(precision))
num_native <- function(routine) function(mu, n, N, odds, precision = 0.1)
  .Call(routine, as.double(mu), as.integer(n), as.integer(N), as.double(odds),
        as.double(precision))
oddsF <- odds_native(Brenvik:::C_oddsFNCHypergeo)
oddsW <- odds_native(Brenvik:::C_oddsWNCHypergeo)
numF <- num_native(Brenvik:::C_numFNCHypergeo)
numW <- num_native(Brenvik:::C_numWNCHypergeo)

test_that("odds estimators give the documented errors and warnings, in order", {
  hp <- "Cannot obtain high precision"
  inf <- "odds is infinite"
  zero <- "odds is zero with no precision"
  ind <- "odds is indetermined"
  # `only` restricts a case to one family when the precision thresholds differ.
  cases <- list(
    list(args = list(numeric(0), 5, 5, 4), error = "Parameter has wrong length"),
    list(args = list(2, c(5, 5), 5, 4), error = "Parameter has wrong length"),
    list(args = list(2, 5, 5, integer(0)), error = "Parameter has wrong length"),
    list(args = list(2, 5, 5, 4, c(0.1, 0.1)), error = "Parameter has wrong length"),
    list(args = list(2, -1, 5, 4), error = "Negative parameter"),
    list(args = list(2, 5, NA, 4), error = "Negative parameter"),
    list(args = list(2, 5, 5, -1), error = "Negative parameter"),
    list(args = list(2, 1e9, 1e9 + 1, 4), error = "Overflow"),
    list(args = list(2, 5, 5, 11), error = "n > m1 + m2: Taking more items than there are"),
    list(args = list(4.5, 5, 5, 4), error = "mu out of range"),
    list(args = list(c(4, -0.5), 5, 5, 4), error = "mu out of range"),
    list(args = list(0.5, 5, 5, 6), error = "mu out of range"),  # below n - m2
    # The precision warning precedes the loop, so it survives the error.
    list(args = list(c(0, 4, 5), 5, 5, 4, 0.01), error = "mu out of range", warnings = hp),
    list(args = list(c(0, 2, 4), 5, 5, 4), warnings = c(inf, zero), value = c(0, 1, Inf)),
    list(args = list(c(4, 0, 4, 0), 5, 5, 4), warnings = c(inf, zero),
         value = c(Inf, 0, Inf, 0)),
    list(args = list(c(1, 3), 5, 5, 6), warnings = zero),  # xmin = 1, xmax = 5
    list(args = list(5, 5, 5, 6), warnings = inf, value = Inf),
    # A support of one value: every odds fits, whatever the means.
    list(args = list(c(0, 3, -1), 5, 5, 0), warnings = ind, value = rep(NaN, 3)),
    list(args = list(c(10, 99), 5, 5, 10), warnings = ind, value = c(NaN, NaN)),
    list(args = list(c(0, 2), 0, 5, 3), warnings = ind, value = c(NaN, NaN)),
    list(args = list(2, 5, 0, 3, 0.001), warnings = c(hp, ind), value = NaN),
    list(args = list(c(NA, 2), 5, 5, 4), value = c(NA, 1)),
    list(args = list(NaN, 5, 5, 4), value = NaN),
    list(args = list(2, 1e9, 1e9, 4), value = 1),
    list(args = list(2, 5, 5, 4, 0.03), only = "F", warnings = hp),
    list(args = list(2, 5, 5, 4, 0.03), only = "W"),
    list(args = list(2, 5, 5, 4, 0.05), only = "F"),
    list(args = list(2, 5, 5, 4, 0.019), only = "W", warnings = hp),
    list(args = list(2, 5, 5, 4, 0), warnings = hp),
    list(args = list(2, 5, 5, 4, 2)),
    list(args = list(2, 5, 5, 4, -1)),
    list(args = list(2, 5, 5, 4, NaN))
  )
  expect_family_outcomes(cases, oddsF, oddsW)
})

test_that("number estimators give the documented errors and warnings, in order", {
  hp <- "Cannot obtain high precision"
  conflict <- "Zero odds conflicts with nonzero mean"
  ind <- "odds is indetermined"
  nan2 <- c(NaN, NaN)
  cases <- list(
    list(args = list(numeric(0), 4, 20, 1), error = "Parameter has wrong length"),
    list(args = list(2, c(4, 4), 20, 1), error = "Parameter has wrong length"),
    list(args = list(2, 4, integer(0), 1), error = "Parameter has wrong length"),
    list(args = list(2, 4, 20, c(1, 2)), error = "Parameter has wrong length"),
    list(args = list(2, 4, 20, 1, numeric(0)), error = "Parameter has wrong length"),
    list(args = list(2, 4, -1, 1), error = "Negative parameter"),
    list(args = list(2, 4, NA, 1), error = "Negative parameter"),
    list(args = list(2, -1, 20, 1), error = "Negative parameter"),
    list(args = list(2, 4, 2000000001, 1), error = "Overflow"),
    list(args = list(2, 21, 20, 1), error = "n > N: Taking more items than there are"),
    list(args = list(2, 4, 20, -1), error = "Invalid value for odds"),
    list(args = list(2, 4, 20, Inf), error = "Invalid value for odds"),
    list(args = list(2, 4, 20, NA), error = "Invalid value for odds"),
    list(args = list(c(2, 5), 4, 20, 1), error = "mu out of range"),
    list(args = list(c(-1, 2), 4, 20, 1, 0.01), error = "mu out of range", warnings = hp),
    # Indeterminate cases come before any range test.
    list(args = list(c(0, 1, -3), 0, 20, 1), warnings = ind, value = matrix(NaN, 2, 3)),
    list(args = list(c(0, 1, NA), 4, 20, 0), warnings = c(conflict, ind),
         value = matrix(NaN, 2, 3)),
    list(args = list(c(1, 9), 4, 20, 0, 0.001), warnings = c(hp, conflict),
         value = matrix(NaN, 2, 2)),
    # Everything taken: the counts are the means, in range or not.
    list(args = list(c(-1, 3, 12), 10, 10, 2), value = rbind(c(-1, 3, 12), c(11, 7, -2))),
    list(args = list(c(0, 4), 4, 20, 3), value = cbind(c(0, 20), c(20, 0))),
    list(args = list(NA, 4, 20, 3), value = nan2),
    list(args = list(2, 4, 20, 1, 0.019), warnings = hp, value = c(10, 10)),
    list(args = list(2, 4, 20, 1, 0.02), value = c(10, 10)),
    list(args = list(2, 4, 20, 1, 0.03), value = c(10, 10)),
    list(args = list(2, 4, 20, 1, 2), value = c(10, 10)),
    list(args = list(2, 4, 20, 1, -1), value = c(10, 10))
  )
  expect_family_outcomes(cases, numF, numW)
})

test_that("number estimators return a pair for one mean and 2-row matrix for more", {
  for (fun in list(numF, numW)) {
    expect_identical(dim(fun(2, 4, 20, 3)), NULL)
    expect_length(fun(2, 4, 20, 3), 2L)
    expect_identical(dim(fun(c(1, 2, 3), 4, 20, 3)), c(2L, 3L))
    # With equal odds the urn is in proportion to the means.
    expect_equal(fun(c(1, 2.5, 3), 4, 20, 1), rbind(20 * c(1, 2.5, 3) / 4, 20 - 20 * c(1, 2.5, 3) / 4),
                 tolerance = 1e-13)
  }
})

# The means that the approximate mean equations imply, by root finding.
fisher_mean <- function(m1, m2, n, odds) {
  lo <- max(0, n - m2); hi <- min(n, m1)
  uniroot(function(x) x * (m2 - n + x) - odds * (m1 - x) * (n - x), c(lo, hi),
          tol = 1e-14)$root
}
wallenius_mean <- function(m1, m2, n, odds) {
  lo <- max(0, n - m2); hi <- min(n, m1)
  uniroot(function(x) log1p(-x / m1) - odds * log1p(-(n - x) / m2), c(lo, hi),
          tol = 1e-14)$root
}

random_urns <- function(k) {
  m1 <- sample(2:300, k, replace = TRUE)
  m2 <- sample(2:300, k, replace = TRUE)
  n <- vapply(m1 + m2, function(N) sample(N - 1L, 1L), 1L)
  data.frame(m1 = m1, m2 = m2, n = n, odds = exp(runif(k, -3, 3)))
}

# Element by element, so that one bad estimate cannot hide behind the others.
max_rel_error <- function(got, want) {
  stopifnot(identical(dim(got), dim(want)), length(got) == length(want))
  max(abs(got / want - 1))
}

test_that("the estimators invert the approximate mean equations they solve", {
  set.seed(20261222)
  urns <- random_urns(60)
  for (fam in c("F", "W")) {
    mean_of <- if (fam == "F") fisher_mean else wallenius_mean
    mu <- mapply(mean_of, urns$m1, urns$m2, urns$n, urns$odds)
    # Each element with its own urn, as dhyper recycles.
    est <- if (fam == "F") oddsFNCHypergeo(mu, urns$m1, urns$m2, urns$n)
           else oddsWNCHypergeo(mu, urns$m1, urns$m2, urns$n)
    expect_lt(max_rel_error(est, urns$odds), 1e-8, label = paste(fam, "odds"))
    N <- urns$m1 + urns$m2
    num <- if (fam == "F") numFNCHypergeo(mu, urns$n, N, urns$odds)
           else numWNCHypergeo(mu, urns$n, N, urns$odds)
    expect_lt(max_rel_error(unname(num), rbind(urns$m1, urns$m2)), 1e-8,
              label = paste(fam, "numbers"))
  }
})

test_that("the R functions check their arguments and recycle like dhyper", {
  expect_error(oddsFNCHypergeo("2", 5, 5, 4), "`mu` must be a numeric vector or matrix")
  expect_error(oddsWNCHypergeo(2, 5.5, 5, 4), "`m1` must be a whole number")
  expect_error(numFNCHypergeo(2, 4, 20, -1), "`odds` must be non-negative and finite")
  expect_error(numWNCHypergeo(2, 4, 20, 1, precision = 2), "`precision` must be a number")
  expect_error(numWNCHypergeo(2, NA, 20, 1), "`n` must not be NA")
  # The native checks come through with the call of the user.
  expect_error(oddsFNCHypergeo(2, 5, 5, 11), "n > m1 + m2: Taking more items than there are",
               fixed = TRUE)
  expect_identical(oddsFNCHypergeo(numeric(0), 5, 5, 4), numeric(0))
  expect_identical(dim(numFNCHypergeo(numeric(0), 4, 20, 1)), c(2L, 0L))
  expect_identical(numWNCHypergeo(2, 4, 20, 1), c(m1 = 10, m2 = 10))
  # One native call over the recycled arguments gives what each element
  # gives alone, ends of the range and an indeterminate urn among them.
  mu <- c(1, 2, 3, 1.5, 0, 4, 2.5, 1)
  m1 <- c(5, 6, 7, 5, 6, 4, 9, 3)
  n <- c(4, 3, 4, 4, 3, 4, 5, 3)
  one <- function(f, ...) {
    args <- list(...)
    vapply(seq_along(mu), function(i) do.call(f, lapply(args, function(a) a[(i - 1) %% length(a) + 1])),
           numeric(if (identical(f, numFNCHypergeo) || identical(f, numWNCHypergeo)) 2 else 1))
  }
  for (f in list(oddsFNCHypergeo, oddsWNCHypergeo)) {
    expect_identical(suppressWarnings(f(mu, m1, 5, n)), suppressWarnings(one(f, mu, m1, 5, n)))
  }
  for (f in list(numFNCHypergeo, numWNCHypergeo)) {
    got <- suppressWarnings(f(mu, n, c(20, 30), c(1, 2, 0.5, 3)))
    expect_identical(unname(got), unname(suppressWarnings(one(f, mu, n, c(20, 30), c(1, 2, 0.5, 3)))))
  }
  # An indeterminate urn (n = m2 takes every item of the second color, here
  # none: m1 = 0) beside others: each warning once, in order.
  got <- outcome(oddsWNCHypergeo(c(0, 2, 3), c(0, 5, 3), 5, c(3, 4, 3), precision = 0.01))
  expect_identical(got$warnings, c("Cannot obtain high precision", "odds is indetermined",
                                   "odds is infinite"))
  expect_identical(got$value[c(1, 3)], c(NaN, Inf))
  # The first element whose urn fails its check ends the call with its message.
  expect_error(oddsFNCHypergeo(c(1, 2, 1), c(5, 2, -1), c(5, 1), 4),
               "n > m1 + m2: Taking more items than there are", fixed = TRUE)
  expect_error(numWNCHypergeo(c(1, 2), c(4, 30), 20, 1), "n > N: Taking more items than there are",
               fixed = TRUE)
  # The names and dims of mu stay, as dhyper keeps those of x.
  named <- c(a = 1, b = 2)
  expect_named(oddsFNCHypergeo(named, 5, 5, 4), c("a", "b"))
  expect_named(oddsWNCHypergeo(named, c(5, 6), 5, 4), c("a", "b"))
  grid <- matrix(c(1, 2, 1.5, 2.5), 2, dimnames = list(c("r1", "r2"), NULL))
  expect_identical(dimnames(oddsFNCHypergeo(grid, 5, 5, 4)), dimnames(grid))
  expect_identical(colnames(numWNCHypergeo(named, 8, 20, 2)), c("a", "b"))
})

test_that("warnings of recycled calls come once each, in their fixed order", {
  got <- outcome(oddsFNCHypergeo(c(0, 4, 0, 0), c(5, 6, 7, 5), 5, 4, precision = 0.01))
  expect_identical(got$warnings, c("Cannot obtain high precision", "odds is infinite",
                                   "odds is zero with no precision"))
  expect_identical(got$value, c(0, Inf, 0, 0))
  got <- outcome(numWNCHypergeo(c(1, 0, 2), c(0, 4, 4), 20, c(1, 0, 0)))
  expect_identical(got$warnings, c("Zero odds conflicts with nonzero mean", "odds is indetermined"))
  # An error discards the result and the warnings about it, not the precision one.
  got <- outcome(oddsFNCHypergeo(c(0, 5), c(5, 6), 5, 4, precision = 0.01))
  expect_identical(got$error, "mu out of range")
  expect_identical(got$warnings, "Cannot obtain high precision")
})

# -ln(1 - a) by its series, accurate for the tiny a below.
neg_log1m <- function(a) a + a^2 / 2 + a^3 / 3 + a^4 / 4

test_that("Wallenius' estimators stay accurate when a mean is a tiny part of its color, or nearly all", {
  # Where 1 - a rounds to 1, ln(1 - a) would be 0: odds -Inf or 0 for means
  # strictly inside the range. Next to a whole color 1 - a keeps only the
  # rounding of a.
  x <- 5 - 2^-26  # 5 - x is exact
  x9 <- 1e9 - 0.01  # so are 1e9 - x9 and 1e9 + 5 - x9
  cases <- list(
    list(args = list(x, 10, 1e9, 5), want = -log(1 - x / 10) / neg_log1m(2^-26 / 1e9)),
    list(args = list(2^-60, 10, 10, 5), want = neg_log1m(2^-60 / 10) / -log(0.5 + 2^-60 / 10)),
    list(args = list(x9, 1e9, 10, 1e9 + 5), want = log((1e9 - x9) / 1e9) / log((10 - (1e9 + 5 - x9)) / 10))
  )
  for (cs in cases) {
    # Relative, as the answer may be far below any absolute tolerance.
    expect_lt(abs(do.call(oddsW, cs$args) / cs$want - 1), 1e-12, label = deparse(cs$args))
  }
  # An urn of 2e9 items and 3 taken: ln(1 - a) off by a rounding of 1 - a
  # moves the root by far more than the 2e9 * 1e-10 step that ends the search.
  m1 <- 5e8; m2 <- 1.5e9; n <- 3; odds <- 0.5
  mu <- uniroot(function(x) neg_log1m(x / m1) - odds * neg_log1m((n - x) / m2),
                c(1e-6, n - 1e-6), tol = 1e-16)$root
  got <- numW(mu, n, m1 + m2, odds)
  expect_lt(max(abs(got - c(m1, m2))), 1)
})

test_that("Wallenius' numbers of items are the root of the mean equation, also near its ends", {
  # g(m1) = ln(1 - mu/m1) - odds ln(1 - (n - mu)/(N - m1)) rises from -Inf at
  # m1 = mu to +Inf at m1 = N - (n - mu). The search once stopped on a step
  # of 1e-10 N, so at m1 = 1.1e-50 in the first case, whose root is the end
  # m1 = 2 (to within e^-1e50), and 0.09 short of the ends in the next two.
  g <- function(m1, mu, n, N, odds) {
    y <- n - mu
    ifelse(m1 <= mu, -Inf, ifelse(N - m1 <= y, Inf, log1p(-mu / m1) - odds * log1p(-y / (N - m1))))
  }
  cases <- list(
    list(args = list(1e-50, 94, 96, 1e-100), want = c(2, 94)),
    list(args = list(1, 10, 1e9, 1e-300), want = c(1e9 - 9, 9)),
    list(args = list(1, 10, 1e9, 1e300), want = c(1, 1e9 - 1)),
    list(args = list(3, 10, 100, 1e-5)),
    list(args = list(1e-6, 3, 2e9, 40)),
    list(args = list(2.5, 3, 2e9, 1e-4))
  )
  for (cs in cases) {
    got <- do.call(numW, cs$args)
    label <- deparse(cs$args)
    expect_equal(sum(got), cs$args[[3]], tolerance = 1e-14, label = label)
    if (!is.null(cs$want)) {
      expect_equal(unname(got), cs$want, tolerance = 1e-14, label = label)
    } else {
      # A sign change of g within 1e-9 of the smaller count on either side.
      d <- 1e-9 * min(got)
      below <- do.call(g, c(list(got[[1]] - d), cs$args))
      above <- do.call(g, c(list(got[[1]] + d), cs$args))
      expect_true(below < 0 && above > 0, label = label)
    }
  }
})

test_that("urn contents stay finite for odds near the smallest double", {
  # As the odds go to 0 Fisher's mean equation gives m1 -> N - n + mu.
  for (cs in list(c(mu = 0.16, n = 1, N = 165635022, odds = 2.2250738585072014e-308),
                  c(mu = 0.63, n = 1, N = 10000, odds = 1e-310))) {
    got <- numFNCHypergeo(cs[["mu"]], cs[["n"]], cs[["N"]], cs[["odds"]])
    expect_equal(got[["m1"]], cs[["N"]] - cs[["n"]] + cs[["mu"]], tolerance = 1e-12)
    expect_equal(got[["m1"]] + got[["m2"]], cs[["N"]])
  }
  # Wallenius' root must satisfy ln(1 - mu/m1) = odds ln(1 - (n - mu)/m2),
  # here with mu/m1 near 4e-100 and m1 near 1e-224.
  for (mu in c(5e-324, 1e-300)) {
    got <- numWNCHypergeo(mu, 94, 96, 1e-100)
    expect_true(all(is.finite(got)) && got[["m1"]] > mu)
    expect_equal(got[["m1"]] + got[["m2"]], 96)
    expect_equal(log1p(-mu / got[["m1"]]), 1e-100 * log1p(-(94 - mu) / got[["m2"]]),
                 tolerance = 1e-9)
  }
})
