# Members of the Fisher's engine that no entry point shows on their own:
# the table protocol, probability ratios and the approximations, through the
# internal probe routine, against exact values from lchoose.

engine <- function(what, n, m, N, odds, accuracy = 1e-7, extra = 0)
  .Call(Brenvik:::C_probeFishers, what, c(n, m, N, odds, accuracy), as.double(extra))

# ln f(x) of the urn (n, m, N, odds) up to a constant.
lnf <- function(x, n, m, N, odds) lchoose(m, x) + lchoose(N - m, n - x) + x * log(odds)

test_that("MakeTable's size query and single-valued tables", {
  cases <- list(
    list(args = list(5, 10, 10, 2), value = 5),    # m = N: x = n only
    list(args = list(10, 3, 10, 2), value = 3),    # n = N: x = m only
    list(args = list(3, 4, 10, 0), value = 0))     # odds 0: nothing of the first color
  for (cs in cases) {
    expect_identical(do.call(engine, c("size", cs$args, 1e-7, 0)), 1)
    expect_identical(do.call(engine, c("table", cs$args, 1e-7, list(c(4, 0)))),
                     c(cs$value, cs$value, 1, 1))
  }
  expect_error(engine("size", 7, 4, 10, 0), "Not enough items with nonzero weight",
               fixed = TRUE)
  # The NumSD cap applies above 200 values, not at 200.
  expect_identical(engine("size", 199, 1000, 2000, 1, 1e-7, 0), 200)
  sd201 <- sqrt(200 * 0.5 * 0.5 * 1800 / 1999)
  expect_identical(engine("size", 200, 1000, 2000, 1, 1e-7, 0), floor(sd201 * 11 + 0.5))
})

test_that("MakeTable fills ratios to the mode, stopping at the cut-off or the buffer", {
  n <- 50; m <- 60; N <- 120
  for (odds in c(0.3, 1, 1.5, 1e3)) {
    x <- max(0, n + m - N):min(n, m)
    rel <- exp(lnf(x, n, m, N, odds) - max(lnf(x, n, m, N, odds)))
    # Cut-off 0 and room for everything: the whole support.
    t <- engine("table", n, m, N, odds, 1e-7, c(length(x), 0))
    expect_identical(t[1:2], as.double(range(x)))
    expect_equal(t[-(1:3)], rel, tolerance = 1e-12)
    expect_equal(t[3], sum(rel), tolerance = 1e-12)
    # A cut-off: the first value below it on each side is the last one kept.
    t <- engine("table", n, m, N, odds, 1e-7, c(length(x), 1e-6))
    keep <- x >= t[1] & x <= t[2]
    expect_true(all(rel[keep][c(1, sum(keep))] < 1e-6 | t[1:2] == range(x)))
    expect_true(all(rel[keep][-c(1, sum(keep))] >= 1e-6))
    expect_equal(t[-(1:3)], rel[keep], tolerance = 1e-12)
  }
  # A buffer of 10: the mode sits in the middle, or x2 on the last slot.
  mode <- x[which.max(lnf(x, n, m, N, 1.5))]
  expect_identical(engine("table", n, m, N, 1.5, 1e-7, c(10, 0))[1:2], mode + c(-5, 4))
  expect_identical(engine("table", n, m, N, 1e3, 1e-7, c(10, 0))[2], min(n, m))
})

test_that("probabilityRatio by products, by logarithms and at its limits", {
  n <- 200000; m <- 300000; N <- 500000
  cases <- list(c(20, 10), c(10, 20), c(60, 20), c(150010, 150000), c(119990, 120000))
  for (odds in c(0.01, 1, 3.5)) for (cs in cases) {
    ref <- exp(lnf(cs[1], n, m, N, odds) - lnf(cs[2], n, m, N, odds))
    expect_equal(engine("ratio", n, m, N, odds, 1e-7, cs), ref, tolerance = 1e-9,
                 info = sprintf("odds %g, x %g, x0 %g", odds, cs[1], cs[2]))
  }
  # A base below 1e-100 on the product path is taken as a ratio of 0.
  expect_identical(engine("ratio", 20, 30, 60, 1e-101, 1e-7, c(3, 2)), 0)
  expect_identical(engine("ratio", 20, 30, 60, 1e-101, 1e-7, c(2, 3)), Inf)
  expect_identical(engine("ratio", 20, 30, 60, 0, 1e-7, c(4, 4)), 1)
  # x outside the support gives 0 before x0 is looked at.
  expect_identical(engine("ratio", 20, 30, 60, 2, 1e-7, c(25, 99)), 0)
  expect_error(engine("ratio", 20, 30, 60, 2, 1e-7, c(5, 25)),
               "Infinity in CFishersNCHypergeometric::probabilityRatio", fixed = TRUE)
})

test_that("the approximate mean and variance", {
  # Odds 1: the central hypergeometric mean and variance.
  for (u in list(c(8, 10, 25), c(1e5, 3e5, 1e6), c(1e9, 1e9, 2e9))) {
    n <- u[1]; m <- u[2]; N <- u[3]
    expect_equal(engine("mean", n, m, N, 1), n * m / N, tolerance = 1e-14)
    expect_equal(engine("variance", n, m, N, 1), n * m * (N - m) * (N - n) / (N^2 * (N - 1)),
                 tolerance = 1e-12)
  }
  # Swapping the colors maps odds to 1/odds and x to n - x; the huge odds
  # take the rescaled root, their mirror the plain one.
  for (odds in c(1e-6, 0.3, 7, 1e160, 1e300)) {
    mirror <- 5e4 - engine("mean", 5e4, 2e5, 3e5, 1 / odds)
    expect_lt(abs(engine("mean", 5e4, 1e5, 3e5, odds) - mirror), 1e-15 * 5e4 * 10, label = odds)
  }
  expect_equal(engine("mean", 5e4, 1e5, 3e5, 1e300), 5e4)
  expect_error(engine("mean", 11, 5, 10, 1), "Parameter out of range in class CFishersNCHypergeometric",
               fixed = TRUE)
})

test_that("moments at odds 1 reproduce the central mean and variance", {
  for (u in list(c(8, 10, 25), c(3000, 5000, 20000))) {
    n <- u[1]; m <- u[2]; N <- u[3]
    mv <- engine("moments", n, m, N, 1, 1e-10)
    expect_equal(mv[1:2], c(n * m / N, n * m * (N - m) * (N - n) / (N^2 * (N - 1))),
                 tolerance = 1e-9)
    expect_equal(mv[3], 1, tolerance = 1e-9)
  }
})
