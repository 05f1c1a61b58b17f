# The shared argument helpers: messages name the argument, and recycling
# gives each element its own parameters.

test_that("counts are refused with a message naming the argument", {
  cases <- list(
    list(v = 2.5, msg = "`m1` must be a whole number"),
    list(v = NA, msg = "`m1` must not be NA"),
    list(v = 3e9, msg = "`m1` exceeds the integer range"),
    list(v = Inf, msg = "`m1` exceeds the integer range"),
    list(v = "3", msg = "`m1` must be numeric")
  )
  for (cs in cases)
    expect_error(Brenvik:::as_count(cs$v, "m1"), cs$msg, fixed = TRUE)
  expect_identical(Brenvik:::as_count(c(0, 2e9), "m1"), c(0L, 2000000000L))
  # within dhyper's tolerance of a whole number, that number
  expect_identical(Brenvik:::as_count(c(3 - 1e-9, 0.1 * 3 / 0.3, 1e9 + 0.3), "m1"),
                   c(3L, 1L, 1000000000L))
  expect_error(Brenvik:::as_count(c(3, 3 + 1e-6), "m1"), "`m1` must be a whole number",
               fixed = TRUE)
})

test_that("outcomes keep NA and are clamped to the integer range", {
  expect_identical(Brenvik:::as_outcome(c(NA, -1e12, 3, 1e12), "x"),
                   c(NA, -.Machine$integer.max, 3L, .Machine$integer.max))
  expect_error(Brenvik:::as_outcome(1.5, "x"), "`x` must contain whole numbers",
               fixed = TRUE)
  expect_identical(Brenvik:::as_outcome(c(NA, 2 + 1e-10), "x"), c(NA, 2L))
})

test_that("warnings and errors of the univariate functions name the user's call", {
  cases <- list(
    list(f = function() dFNCHypergeo(3, 10, 15, 30, 2), warn = TRUE,
         msg = "NaNs produced: element 1: n > m1 + m2: Taking more items than there are"),
    list(f = function() dWNCHypergeo(3, 10, 15, c(8, 30), 2), warn = TRUE,
         msg = "NaNs produced: element 2: n > m1 + m2: Taking more items than there are"),
    list(f = function() dFNCHypergeo(3, 10, 15), warn = FALSE,
         msg = 'argument "n" is missing, with no default'),
    list(f = function() rFNCHypergeo(3, 10, 15, 30), warn = FALSE,
         msg = 'argument "odds" is missing, with no default'),
    list(f = function() qWNCHypergeo("a", 10, 15, 8, 2), warn = FALSE, msg = "`p` must be numeric"),
    list(f = function() dWNCHypergeo(NULL, 10, 15, 8, 2), warn = FALSE, msg = "`x` must be numeric"),
    list(f = function() rWNCHypergeo(sum, 10, 15, 8, 2), warn = FALSE,
         msg = "`nran` must be numeric"))
  for (cs in cases) {
    e <- if (cs$warn) tryCatch(cs$f(), warning = identity) else tryCatch(cs$f(), error = identity)
    expect_identical(conditionMessage(e), cs$msg)
    expect_match(deparse(conditionCall(e)), "^[dqr][FW]NCHypergeo\\(")
  }
})

test_that("argument errors of the estimators and of pqform name the user's call", {
  cases <- list(
    list(call = quote(oddsFNCHypergeo(2, 5.5, 5, 4)), msg = "`m1` must be a whole number"),
    list(call = quote(numFNCHypergeo(2, 5.5, 10, 2)), msg = "`n` must be a whole number"),
    list(call = quote(oddsMFNCHypergeo(c(2, 3, 5), c(10, 10, 10), c(10, 11))),
         msg = "`n` must be a single number"),
    list(call = quote(numMWNCHypergeo(c(1, 2, NA), 6, 20, c(1, 2, 3))),
         msg = "`mu` must be finite, without NA"),
    list(call = quote(pqform(1, c(1, NA))), msg = "`lambda` must contain finite values"),
    list(call = quote(pqform(1, 1, method = "davies", foo = 1)), msg = "unused argument (foo = 1)"),
    list(call = quote(pqform(1, 1, method = "x")),
         msg = '`method` must be one of "saddle", "davies", "imhof", "farebrother"'),
    list(call = quote(pqformImhof(1, 1, epsabs = -1)),
         msg = "`epsabs` and `epsrel` must be non-negative"))
  for (cs in cases) {
    e <- tryCatch(eval(cs$call), error = identity)
    expect_identical(conditionMessage(e), cs$msg)
    expect_identical(conditionCall(e), cs$call)
  }
})
