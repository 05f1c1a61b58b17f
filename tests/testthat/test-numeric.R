# Numeric helpers, reached through the internal probe routine and checked
# against base R (lfactorial, lgamma, pnorm, log1p/expm1) or exact sums.

num <- function(name, a, b = 0) .Call(Brenvik:::C_probeNumeric, name, a, b)
nums <- function(name, a, b = 0) mapply(num, name, a, b, USE.NAMES = FALSE)
# Elementwise: all.equal's tolerance is a mean over the vector.
expect_close <- function(got, ref, rel = 0, abs = 0, ...)
  expect_true(all(abs(got - ref) <= rel * abs(ref) + abs), ...)

test_that("LnFac agrees with lfactorial across the table and the Stirling branch", {
  expect_identical(nums("LnFac", c(0, 1)), c(0, 0))
  k <- c(2:50, 500, 1022, 1023, 1024, 1025, 5000, 1e6, 2e9)
  expect_close(nums("LnFac", k), lfactorial(k), rel = 1e-14)
  # The running-sum table and the series meet without a step at 1023/1024.
  expect_close(num("LnFac", 1024) - num("LnFac", 1023), log(1024), abs = 1e-10)
  expect_error(num("LnFac", -1), "Parameter negative in LnFac function", fixed = TRUE)
})

test_that("LnFacr: whole numbers go to LnFac, others to the shifted series", {
  expect_identical(num("LnFacr", 3), num("LnFac", 3))
  expect_identical(num("LnFacr", 5000), num("LnFac", 5000))
  x <- c(0.5, 2.5, 5.9, 6.5, 100.3, 1e6 + 0.5, -0.5)
  # Four series terms at 6 or more: about 2e-11 absolute at worst.
  expect_close(nums("LnFacr", x), lgamma(x + 1), abs = 1e-10)
  expect_error(num("LnFacr", -3), "Parameter negative in LnFac function", fixed = TRUE)
  # Where x + 1 == x the shift to 6 could never end.
  expect_identical(c(num("LnFacr", -Inf), num("LnFacr", -1e300)), c(NaN, NaN))
})

test_that("FallingFactorial by product, by series and by difference", {
  cases <- list(
    list(a = 10, b = 0, ref = 0),                         # empty product
    list(a = 10, b = 3, ref = log(720)),                  # product
    list(a = 1e6, b = 40, ref = sum(log(1e6 - 0:39))),    # series, a > 100 b
    list(a = 1e12, b = 5, ref = sum(log(1e12 - 0:4))),    # a too large for the product
    list(a = 1e15, b = 1, ref = log(1e15)),               # one factor, a too large
    list(a = 50, b = 40, ref = sum(log(50 - 0:39))),      # difference of LnFacr
    list(a = 10.5, b = 2.5, ref = lgamma(11.5) - lgamma(9)))
  for (cs in cases)
    expect_close(num("FallingFactorial", cs$a, cs$b), cs$ref, rel = 1e-12,
                 info = sprintf("a = %g, b = %g", cs$a, cs$b))
  expect_identical(num("FallingFactorial", 10, 3), log(720))
})

test_that("pow2_1, log1mx and log1pow keep full precision on both branches", {
  q <- c(-1e-10, 1e-3, 0.14, 0.15, -5, 10)   # |q ln 2| below and above 0.1
  expect_close(nums("pow2_1", q), -expm1(q * log(2)), rel = 1e-14)
  expect_close(nums("pow2_1.y0", q), 2^q, rel = 1e-15)
  expect_identical(num("pow2_1", 0), 0)
  expect_identical(num("pow2_1.y0", 0), 1)

  x <- c(1e-10, -0.02, 0.5, -0.5)
  expect_close(nums("log1mx", x, 1 - x), log1p(-x), rel = 1e-15)
  # Beyond |x| = 0.03 the caller's 1 - x is used as given, below it is not.
  expect_identical(num("log1mx", 0.5, 0.25), log(0.25))
  expect_identical(num("log1mx", 0.01, 999), log1p(-0.01))

  q <- c(-1e-8, -0.05, -1, -2.5, -5, -50)      # y = e^q above and below 0.1
  log1mexp <- ifelse(q < -log(2), log1p(-exp(q)), log(-expm1(q)))  # Maechler's rule
  expect_close(nums("log1pow", q, 3), 3 * log1mexp, rel = 1e-14)
})

test_that("Erf agrees with pnorm on both methods and is odd", {
  x <- c(1e-3, 0.5, 1, 2, 2.39, 2.4, 3, 4, 5.9, 6)
  expect_close(nums("Erf", x), 2 * pnorm(x * sqrt(2)) - 1, abs = 5e-13)
  expect_identical(nums("Erf", -x), -nums("Erf", x))
  expect_identical(nums("Erf", c(0, 6.0001, 50, Inf)), c(0, 1, 1, 1))
  expect_true(is.nan(num("Erf", NaN)))
})

test_that("FloorLog2 is the binary exponent of a float", {
  x <- c(1, 0.75, 1e-7, 3, 1024, 2^-126)
  expect_identical(nums("FloorLog2", x), floor(log2(x)))
})

test_that("NumSD steps at the two-sided normal tails, NumSDev inverts them", {
  thresholds <- signif(2 * pnorm(-(6:15) / 2), 7)
  expect_identical(nums("NumSD", thresholds), as.double(6:15))
  expect_identical(nums("NumSD", thresholds * (1 - 1e-9)), as.double(7:16))
  expect_identical(nums("NumSD", c(1, 1e-7, 0, NaN)), c(6, 11, 16, 16))
  expect_close(nums("NumSDev", 0:12),
               qnorm(2^-(16 + 2 * (0:12)) / 2, lower.tail = FALSE), rel = 1e-9)
})
