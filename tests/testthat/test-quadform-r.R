# The R functions: argument checks, tails, special points, diagnostics, and
# faults turned into NA with one warning.

collect_warnings <- function(expr) {
  msgs <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    msgs <<- c(msgs, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = msgs)
}

test_that("arguments are checked before any native call, naming the argument", {
  cases <- list(
    list(call = quote(pqform(1, "a")), msg = "`lambda` must be numeric"),
    list(call = quote(pqform(1, c(1, NA))), msg = "`lambda` must contain finite values"),
    list(call = quote(pqform(1, c(1, Inf))), msg = "`lambda` must contain finite values"),
    list(call = quote(pqform(1, c(1, 2, 3), df = c(1, 2))),
         msg = "`df` must have length 1 or the length of `lambda` (3)"),
    list(call = quote(pqform(1, c(1, 2), ncp = c(0, 1, 2))),
         msg = "`ncp` must have length 1 or the length of `lambda` (2)"),
    list(call = quote(pqform(1, 1, df = -1)), msg = "`df` must be non-negative"),
    list(call = quote(pqform(1, 1, df = 1.5)), msg = "`df` must be a whole number"),
    list(call = quote(pqform(1, 1, df = NA)), msg = "`df` must contain finite numbers"),
    list(call = quote(pqform(1, 1, ncp = -0.1)), msg = "`ncp` must be non-negative"),
    list(call = quote(pqform(1, 1, ncp = Inf)), msg = "`ncp` must contain finite numbers"),
    list(call = quote(pqform(1, 1, sigma = NaN)), msg = "`sigma` must be a single finite number"),
    list(call = quote(pqform(1, 1, sigma = c(1, 2))), msg = "`sigma` must be a single finite number"),
    list(call = quote(pqform("1", 1)), msg = "`q` must be numeric"),
    list(call = quote(pqform(1, 1, lower.tail = NA)), msg = "`lower.tail` must be TRUE or FALSE"),
    list(call = quote(pqform(1, 1, lim = 0)), msg = "`lim` must be at least 1"),
    list(call = quote(pqform(1, 1, acc = 0)), msg = "`acc` must be greater than 0"),
    list(call = quote(pqform(1, 1, sigma = 1, method = "imhof")),
         msg = "`sigma` must be 0 for method = \"imhof\""),
    list(call = quote(pqform(1, 1, method = "imhof", epsabs = -1)),
         msg = "`epsabs` and `epsrel` must be non-negative"),
    list(call = quote(pqform(1, 1, method = "imhof", epsabs = 0, epsrel = 0)),
         msg = "`epsrel` must be at least 50 * .Machine$double.eps"),
    list(call = quote(pqform(1, 1, method = "imhof", limit = 0.5)),
         msg = "`limit` must be a whole number"),
    list(call = quote(pqform(1, 1, method = "imhof", df = -0.5)), msg = "`df` must be non-negative"),
    list(call = quote(pqform(1, c(1, -1), method = "farebrother")),
         msg = "`lambda` must not be negative: Farebrother's method needs a positive semidefinite form"),
    list(call = quote(pqform(1, matrix(1:4, 2))),
         msg = "`lambda` must be the weights (the eigenvalues of the form's matrix), not the matrix"),
    list(call = quote(pqformFarebrother(1, diag(2))),
         msg = "pass eigen(A, symmetric = TRUE, only.values = TRUE)$values"),
    list(call = quote(pqform(1, 1, log.p = "yes")), msg = "`log.p` must be TRUE or FALSE"),
    list(call = quote(pqformImhof(1, 1, lower.tail = 2)), msg = "`lower.tail` must be TRUE or FALSE"),
    list(call = quote(pqform(1, 1, method = "simpson")),
         msg = "`method` must be one of \"davies\", \"imhof\", \"farebrother\""),
    # The zero weight is dropped, the df of the weight left is checked.
    list(call = quote(pqform(1, c(0, 1), df = c(1, 0), method = "farebrother")),
         msg = "`df` must be at least 1"),
    list(call = quote(pqform(1, 1, df = 0, method = "farebrother")), msg = "`df` must be at least 1"),
    list(call = quote(pqform(1, 1, method = "farebrother", maxit = 0)),
         msg = "`maxit` must be at least 1"),
    list(call = quote(pqform(1, 1, method = "farebrother", eps = -1)),
         msg = "`eps` must be greater than 0"),
    list(call = quote(pqform(1, 1, method = "davies", eps = 1)), msg = "unused argument"),
    list(call = quote(pqformDavies(1, 1, sigma = Inf)), msg = "`sigma` must be a single finite number")
  )
  for (cs in cases) expect_error(eval(cs$call), cs$msg, fixed = TRUE, label = deparse(cs$call))
})

test_that("both tails, special points and recycled df and ncp", {
  q <- c(NA, -Inf, -1, 0.5, 3, Inf)
  for (method in c("davies", "imhof", "farebrother")) {
    lo <- pqform(q, c(1, 0.5), df = 2, ncp = 0.3, method = method)
    up <- pqform(q, c(1, 0.5), df = c(2, 2), ncp = c(0.3, 0.3), lower.tail = FALSE,
                 method = method)
    expect_identical(is.na(lo), is.na(q))
    expect_identical(lo[c(2, 6)], c(0, 1), label = method)
    expect_identical(up[c(2, 6)], c(1, 0), label = method)
    expect_lt(max(abs(lo + up - 1), na.rm = TRUE), 1e-12)
    expect_null(attributes(lo))
    expect_true(all(lo >= 0 & lo <= 1, na.rm = TRUE))
  }
  # A positive definite form has no mass below 0.
  expect_identical(pqform(c(-1, 0), 1, method = "farebrother"), c(0, 0))
  expect_identical(pqform(numeric(0), 1), numeric(0))
})

test_that("the method functions give their diagnostics", {
  q <- c(0.5, 2, 6)
  d <- pqformDavies(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE)
  expect_equal(as.vector(d), pqform(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE))
  expect_identical(attr(d, "fault"), c(0L, 0L, 0L))
  expect_identical(dim(attr(d, "trace")), c(3L, 7L))
  expect_identical(colnames(attr(d, "trace"))[7], "bound_calls")

  im <- pqformImhof(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE)
  expect_lt(max(abs(im - d)), 1e-5)
  # The integrator's own test: max(epsabs, epsrel |integral|), both 1e-6.
  err <- attr(im, "abserr")
  expect_true(all(err > 0 & err <= pmax(1e-6, 1e-6 * pi * abs(im - 0.5))))

  fb <- pqformFarebrother(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE)
  expect_lt(max(abs(fb - d)), 1e-5)
  expect_identical(attr(fb, "fault"), c(0L, 0L, 0L))
  # The density integrates to the probability between the points.
  dens <- function(x) attr(pqformFarebrother(x, c(1, 0.5), 2, 0.3, eps = 1e-10), "density")
  fine <- pqformFarebrother(c(0.5, 6), c(1, 0.5), 2, 0.3, eps = 1e-10)
  expect_equal(integrate(dens, 0.5, 6, rel.tol = 1e-10)$value, fine[2] - fine[1],
               tolerance = 1e-8)
})

test_that("a fault with no probability gives NA and one warning in words", {
  got <- collect_warnings(pqform(c(1, 2, 3), c(1, 0.5), lim = 1))
  expect_identical(got$value, rep(NA_real_, 3))
  expect_length(got$warnings, 1L)
  expect_match(got$warnings, "could not be located within `lim` calls", fixed = TRUE)
  expect_match(got$warnings, "fault 4 at 3 of 3 points, result NA", fixed = TRUE)

  # Two faults in one call still give one warning, naming both.
  got <- collect_warnings(pqformFarebrother(c(2.5, 10), c(1, 0.5, 0.2), c(1, 2, 3),
                                            c(0, 1, 0.5), mode = 5, maxit = 2))
  expect_length(got$warnings, 1L)
  expect_identical(attr(got$value, "fault")[2], 3L)
  expect_true(is.na(got$value[2]))
})

test_that("a fault that leaves a probability keeps it and warns", {
  got <- collect_warnings(pqformFarebrother(2.5, c(1, 0.5, 0.2), c(1, 2, 3), maxit = 1))
  expect_identical(attr(got$value, "fault"), 4L)
  expect_false(is.na(got$value))
  expect_match(got$warnings, "did not converge within `maxit` terms (fault 4", fixed = TRUE)

  got <- collect_warnings(pqformDavies(2.5, c(1, 0.5, 0.2), c(1, 2, 3), c(0, 1, 0.5),
                                       acc = 1e-16, lim = 1e8))
  expect_identical(attr(got$value, "fault"), 2L)
  ref <- pqformDavies(2.5, c(1, 0.5, 0.2), c(1, 2, 3), c(0, 1, 0.5), acc = 1e-9, lim = 1e7)
  expect_lt(abs(got$value - ref), 1e-9)
  expect_match(got$warnings, "round-off error may be significant (fault 2 at 1 of 1 points)",
               fixed = TRUE)
})

test_that("Imhof's method answers a form that is identically zero exactly", {
  for (lambda in list(numeric(0), c(0, 0)))
    expect_identical(pqform(c(-1, 0, 2), lambda, method = "imhof"), c(0, 1, 1))
  expect_identical(pqform(c(-1, 2), c(1, 2), df = 0, method = "imhof"), c(0, 1))
})

test_that("Farebrother's probability just past 1 is clamped but keeps its fault code", {
  # The series overshoots 1 by about 1e-7, below eps = 1e-6: rounding.
  got <- collect_warnings(pqformFarebrother(96.8, c(1.1, 2.64), c(2, 1), lower.tail = FALSE))
  expect_identical(attr(got$value, "fault"), 9L)
  expect_identical(as.vector(got$value), 0)
  expect_gt(attr(got$value, "density"), 0)
  expect_length(got$warnings, 0L)
  # Beyond eps it is a fault: no value, and a warning.
  got <- collect_warnings(pqformFarebrother(10, c(1, 0.5, 0.2), c(1, 2, 3), c(0, 1, 0.5),
                                            mode = 2, maxit = 5))
  expect_identical(attr(got$value, "fault"), 9L)
  expect_true(is.na(got$value))
  expect_match(got$warnings, "outside [0, 1] (fault 9 at 1 of 1 points, result NA)", fixed = TRUE)
})
