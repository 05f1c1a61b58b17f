# Argument checks of the Fisher's functions: the native messages and their
# order, then what the R functions do with arguments that fail them.

fnc_calls <- list(
  d = function(a) dFNCHypergeo(3, a$m1, a$m2, a$n, a$odds),
  p = function(a) pFNCHypergeo(3, a$m1, a$m2, a$n, a$odds),
  q = function(a) qFNCHypergeo(0.5, a$m1, a$m2, a$n, a$odds),
  moments = function(a) momentsFNCHypergeo(a$m1, a$m2, a$n, a$odds),
  mode = function(a) modeFNCHypergeo(a$m1, a$m2, a$n, a$odds))

native_calls <- list(
  d = function(a) .Call(Brenvik:::C_dFNCHypergeo, 3L, a$m1, a$m2, a$n, a$odds, a$precision),
  p = function(a) .Call(Brenvik:::C_pFNCHypergeo, 3L, a$m1, a$m2, a$n, a$odds, a$precision,
                        a$lower),
  q = function(a) .Call(Brenvik:::C_qFNCHypergeo, 0.5, a$m1, a$m2, a$n, a$odds, a$precision,
                        a$lower),
  moments = function(a) .Call(Brenvik:::C_momentsFNCHypergeo, a$m1, a$m2, a$n, a$odds,
                              a$precision, a$moment),
  mode = function(a) .Call(Brenvik:::C_modeFNCHypergeo, a$m1, a$m2, a$n, a$odds))

urn <- function(...) modifyList(list(m1 = 10L, m2 = 15L, n = 8L, odds = 2, precision = 1e-7,
                                     lower = TRUE, moment = 1L), list(...))

test_that("parameter checks give their messages in their order", {
  # Each case breaks its own rule and, where it can, a later one as well.
  cases <- list(
    list(urn(m1 = -1L, n = 30L), "Negative parameter"),
    list(urn(n = -1L), "Negative parameter"),
    list(urn(m1 = 1000000000L, m2 = 1000000001L, odds = 0, n = 1000000002L), "Overflow"),
    list(urn(m1 = 5L, m2 = 5L, n = 11L, odds = 0), "n > m1 + m2: Taking more items than there are"),
    list(urn(m1 = 10L, m2 = 5L, n = 6L, odds = 0), "Not enough items with nonzero weight"))
  # The R functions give NaN (NA for integer results) and one warning instead.
  for (cs in cases) for (f in names(fnc_calls)) {
    expect_error(native_calls[[f]](cs[[1]]), cs[[2]], fixed = TRUE, info = f)
    got <- outcome(fnc_calls[[f]](cs[[1]]))
    produced <- if (f %in% c("q", "mode")) "NAs" else "NaNs"
    expect_identical(got$warnings, paste0(produced, " produced: element 1: ", cs[[2]]), info = f)
    expect_true(is.na(got$value), info = f)
  }
  # 2e9 items are allowed.
  expect_identical(modeFNCHypergeo(1e9, 1e9, 0, 2), 0L)
})

test_that("the native checks that the R layer makes first, in their order", {
  cases <- list(
    # Lengths first, before any value is read.
    list(urn(m1 = c(10L, 11L), odds = NaN), "Parameter has wrong length"),
    list(urn(odds = numeric()), "Parameter has wrong length"),
    list(urn(precision = c(1e-7, 1e-7), m1 = -1L), "Parameter has wrong length"),
    # Odds before the counts, then a missing count, which is negative.
    list(urn(odds = NaN, m1 = -1L), "Invalid value for odds"),
    list(urn(odds = Inf), "Invalid value for odds"),
    list(urn(odds = NA_real_), "Invalid value for odds"),
    list(urn(odds = -1), "Invalid value for odds"),
    list(urn(m2 = NA_integer_), "Negative parameter"),
    list(urn(n = NA_integer_, m1 = 2000000000L, m2 = 100L), "Negative parameter"))
  for (cs in cases) for (f in names(native_calls)) {
    if (f == "mode" && length(cs[[1]]$precision) != 1) next  # mode takes no precision
    expect_error(native_calls[[f]](cs[[1]]), cs[[2]], fixed = TRUE, info = f)
  }
  for (f in c("p", "q"))
    expect_error(native_calls[[f]](urn(lower = c(TRUE, FALSE))), "Parameter has wrong length",
                 fixed = TRUE, info = f)
})

test_that("the moment selector: 1 or 2, its first element, checked after the urn", {
  m <- native_calls$moments
  expect_error(m(urn(moment = 3L)), "Only moments 1 and 2 supported", fixed = TRUE)
  expect_error(m(urn(moment = integer())), "Only moments 1 and 2 supported", fixed = TRUE)
  expect_error(m(urn(moment = 3L, m1 = -1L)), "Negative parameter", fixed = TRUE)
  expect_identical(m(urn(moment = c(2L, 7L))), m(urn(moment = 2L)))
  expect_warning(v <- momentsFNCHypergeo(10, 15, 8, 2, moment = c(1, 3)),
                 "NaNs produced: element 2: Only moments 1 and 2 supported", fixed = TRUE)
  expect_identical(v, c(meanFNCHypergeo(10, 15, 8, 2), NaN))
})

test_that("an invalid precision becomes 1e-7, except where the moments say otherwise", {
  d <- function(pr) .Call(Brenvik:::C_dFNCHypergeo, 0:8, 10L, 15L, 8L, 2, pr)
  q <- function(pr) .Call(Brenvik:::C_qFNCHypergeo, c(0, 1), 100L, 150L, 80L, 2, pr, TRUE)
  for (bad in c(2, -1, NaN, Inf)) {
    expect_identical(d(bad), d(1e-7), info = bad)
    expect_identical(q(bad), q(1e-7), info = bad)
  }
  # 0 is kept: the table then runs to the ends of the support.
  expect_identical(q(0), c(0L, 80L))
  expect_false(identical(q(1e-7), q(0)))
  # In the moments, above 0.1 (and so 2) means the fast approximation, while
  # NaN or a negative value means 1e-7.
  mean_of <- function(pr) native_calls$moments(urn(precision = pr))
  a <- 10 * 2 + 15 + 8 * 2 - 8; b <- a^2 - 4 * 2 * 1 * 10 * 8
  expect_equal(mean_of(2), (a - sqrt(b)) / 2, tolerance = 1e-14)
  expect_identical(mean_of(NaN), mean_of(1e-7))
  expect_identical(mean_of(-1), mean_of(1e-7))
})

test_that("the R functions refuse malformed arguments and flag failing elements", {
  cases <- list(
    list(args = quote(dFNCHypergeo(2.5, 10, 15, 8, 2)), value = 0,
         warnings = "non-integer x = 2.500000"),
    list(args = quote(dFNCHypergeo("3", 10, 15, 8, 2)), error = "`x` must be numeric"),
    list(args = quote(pFNCHypergeo(3, 10.5, 15, 8, 2)), value = NaN,
         warnings = "NaNs produced: element 1: m1, m2 and n must be whole numbers"),
    list(args = quote(pFNCHypergeo(3, 10, NA, 8, 2)), value = NA_real_),
    list(args = quote(qFNCHypergeo(0.5, 10, 15, 3e9, 2)), value = NA_integer_,
         warnings = "NAs produced: element 1: n > m1 + m2: Taking more items than there are"),
    list(args = quote(qFNCHypergeo("a", 10, 15, 8, 2)), error = "`p` must be numeric"),
    list(args = quote(dFNCHypergeo(3, 10, 15, 8, -1)), value = NaN,
         warnings = "NaNs produced: element 1: Invalid value for odds"),
    list(args = quote(momentsFNCHypergeo(10, 15, 8, NA_real_)), value = NA_real_),
    list(args = quote(dFNCHypergeo(3, 10, 15, 8, 2, precision = 2)), value = NaN,
         warnings = "NaNs produced: element 1: precision must be a number from 0 to 1"),
    list(args = quote(pFNCHypergeo(3, 10, 15, 8, 2, lower.tail = NA)),
         error = "`lower.tail` must be TRUE or FALSE"),
    list(args = quote(modeFNCHypergeo(10, 15, 8, Inf)), value = NA_integer_,
         warnings = "NAs produced: element 1: Invalid value for odds"))
  for (cs in cases) expect_outcome(outcome(eval(cs$args)), cs, deparse(cs$args))
})
