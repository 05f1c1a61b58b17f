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
    list(call = quote(pqform(1, 1, df = 1.5, method = "davies")), msg = "`df` must be a whole number"),
    list(call = quote(pqform(1, 1, df = NA)), msg = "`df` must contain finite numbers"),
    list(call = quote(pqform(1, 1, ncp = -0.1)), msg = "`ncp` must be non-negative"),
    list(call = quote(pqform(1, 1, ncp = Inf)), msg = "`ncp` must contain finite numbers"),
    list(call = quote(pqform(1, 1, sigma = NaN)), msg = "`sigma` must be a single finite number"),
    list(call = quote(pqform(1, 1, sigma = c(1, 2))), msg = "`sigma` must be a single finite number"),
    list(call = quote(pqform("1", 1)), msg = "`q` must be numeric"),
    list(call = quote(pqform(NULL, 1)), msg = "`q` must be numeric"),
    list(call = quote(pqform(1, 1, lower.tail = NA)), msg = "`lower.tail` must be TRUE or FALSE"),
    list(call = quote(pqform(1, 1, method = "davies", lim = 0)), msg = "`lim` must be at least 1"),
    list(call = quote(pqform(1, 1, method = "davies", acc = 0)), msg = "`acc` must be greater than 0"),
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
         msg = "`method` must be one of \"saddle\", \"davies\", \"imhof\", \"farebrother\""),
    # The zero weight is dropped, the df of the weight left is checked.
    list(call = quote(pqform(1, c(0, 1), df = c(1, 0), method = "farebrother")),
         msg = "`df` must be at least 1"),
    list(call = quote(pqform(1, 1, df = 0, method = "farebrother")), msg = "`df` must be at least 1"),
    list(call = quote(pqform(1, 1, method = "farebrother", maxit = 0)),
         msg = "`maxit` must be at least 1"),
    list(call = quote(pqform(1, 1, method = "farebrother", eps = -1)),
         msg = "`eps` must be greater than 0"),
    list(call = quote(pqform(1, 1, method = "davies", eps = 1)), msg = "unused argument"),
    # Names are matched in full, and none goes by position.
    list(call = quote(pqform(1, 1, method = "imhof", lim = 10)), msg = "unused argument (lim = 10)"),
    list(call = quote(pqform(1, 1, method = "davies", ac = 1e-9)),
         msg = "unused argument (ac = 1e-09)"),
    list(call = quote(pqform(1, 1, 1, 0, 0, TRUE, FALSE, "davies", 1000)),
         msg = "unused argument (1000)"),
    list(call = quote(pqformDavies(1, 1, sigma = Inf)), msg = "`sigma` must be a single finite number")
  )
  for (cs in cases) expect_error(eval(cs$call), cs$msg, fixed = TRUE, label = deparse(cs$call))
})

test_that("both tails, special points and recycled df and ncp", {
  q <- c(NA, -Inf, -1, 0.5, 3, Inf)
  for (method in c("saddle", "davies", "imhof", "farebrother")) {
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
  # The shape and names of q are kept.
  qm <- matrix(c(0.5, 1, 2, 4), 2, dimnames = list(c("a", "b"), NULL))
  got <- pqform(qm, 1, df = 2)
  expect_identical(dimnames(got), dimnames(qm))
  expect_equal(as.vector(got), pchisq(as.vector(qm), 2), tolerance = 1e-6)
  expect_identical(pqform(numeric(0), 1), numeric(0))
  # Logical q, as pchisq takes it.
  expect_identical(pqform(c(TRUE, FALSE, NA), 1), pqform(c(1, 0, NA), 1))
})

test_that("the method functions give their diagnostics", {
  q <- c(0.5, 2, 6)
  d <- pqformDavies(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE)
  expect_equal(as.vector(d), pqform(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE, method = "davies"))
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
  got <- collect_warnings(pqform(c(1, 2, 3), c(1, 0.5), method = "davies", lim = 1))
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

test_that("warnings name the user's call, on every path", {
  calls <- list(quote(pqform(c(0.5, 3), 1, df = 0, ncp = 2)),
                quote(pqform(5, c(1, 2), method = "davies", lim = 1)),
                quote(pqformDavies(5, c(1, 2), lim = 1)),
                quote(pqformFarebrother(2.5, c(1, 0.5, 0.2), c(1, 2, 3), maxit = 1)))
  for (cl in calls) {
    w <- tryCatch(eval(cl), warning = identity)
    expect_s3_class(w, "warning")
    expect_identical(conditionCall(w), cl)
  }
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
    expect_identical(pqform(c(-1, 0, 2), lambda, method = "imhof"), c(0, 0, 1))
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

test_that("points the methods once got wrong get a sound value, or NA with a warning", {
  # References: pchisq for one weight; the support of a definite form.
  cases <- list(
    # The spread (sd 4e150) is below the rounding of the mean 1e300.
    list(call = quote(pqformDavies(1e300, c(2, -1), ncp = 1e300)), want = NA_real_,
         warn = "the spread of the form is lost in rounding or overflow (fault 6 at 1 of 1 points, result NA)"),
    # The scale factor's powers overflowed to Inf * 0.
    list(call = quote(pqformFarebrother(1, c(1, 2), df = 1e4)), want = pchisq(1 / 2, 2e4)),
    list(call = quote(pqform(1, c(1, 2), df = 1e4, method = "farebrother")),
         want = pchisq(1 / 2, 2e4)),
    # Far beyond the bulk, and beyond the support of definite forms.
    list(call = quote(pqformImhof(0.3, 1e-10, lower.tail = FALSE)),
         want = pchisq(3e9, 1, lower.tail = FALSE)),
    list(call = quote(pqformImhof(-49.48, 0.187, df = 0.01, lower.tail = FALSE, epsabs = 0)),
         want = 1),
    list(call = quote(pqformImhof(c(1, 3, 5), -0.3, df = 1.5, lower.tail = FALSE, epsrel = 1e-3)),
         want = c(0, 0, 0)),
    list(call = quote(pqformImhof(1, 1, df = 1e9, lower.tail = FALSE)),
         want = pchisq(1, 1e9, lower.tail = FALSE)),
    # The start of the series once took 57 s, whatever maxit said.
    list(call = quote(pqformFarebrother(1, rep(1, 10), df = 2^31 - 1, maxit = 1)),
         want = pchisq(1, 10 * (2^31 - 1)))
  )
  for (cs in cases) {
    got <- collect_warnings(eval(cs$call))
    lab <- deparse(cs$call)
    if (anyNA(cs$want)) {
      expect_identical(as.vector(got$value), cs$want, label = lab)
    } else {
      expect_lte(max(abs(got$value - cs$want)), 1e-9, label = lab)
    }
    if (is.null(cs$warn)) {
      expect_length(got$warnings, 0L)
    } else {
      expect_match(got$warnings, cs$warn, fixed = TRUE, all = FALSE, label = lab)
    }
  }
})

test_that("a value beyond [0, 1] by more than the accuracy is NA with a warning", {
  # One subinterval cannot settle the integral at 8, four sd from the mean
  # of a difference of chi-squares: the raw value is -0.016.
  raw <- .C(Brenvik:::C_probQsupx, 8, c(1, -1), 2L, c(1, 1), c(0, 0), Qx = 0, 1e-6, 1e-6,
            1L)$Qx
  expect_lt(raw, -0.01)
  # epsabs = 0 leaves it to the integrator over the whole range.
  got <- collect_warnings(pqformImhof(c(0.5, 8), c(1, -1), limit = 1, epsabs = 0,
                                      lower.tail = FALSE))
  expect_true(is.na(got$value[2]))
  expect_true(got$value[1] >= 0 && got$value[1] <= 1)
  expect_length(got$warnings, 1L)
  expect_match(got$warnings, "outside [0, 1] at 1 of 2 points, result NA", fixed = TRUE)
  expect_match(got$warnings, "error estimate exceeds the requested accuracy at 1 of 2 points",
               fixed = TRUE)
})

test_that("every function gives both tails and their logarithms consistently", {
  lambda <- c(1, 0.5, 0.2)
  q <- c(a = 0.4, b = 2, c = 6)
  opts <- list(davies = list(acc = 1e-9, lim = 1e6), imhof = list(epsabs = 1e-9, epsrel = 1e-9),
               farebrother = list(eps = 1e-10))
  funs <- list(davies = pqformDavies, imhof = pqformImhof, farebrother = pqformFarebrother)
  own <- function(m, ...) do.call(funs[[m]], c(list(q, lambda, 2, 0.3, ...), opts[[m]]))
  front <- function(m, ...) do.call(pqform, c(list(q, lambda, 2, 0.3, method = m, ...), opts[[m]]))
  ref <- pqformDavies(q, lambda, 2, 0.3, acc = 1e-11, lim = 1e7)
  for (m in names(funs)) {
    lo <- own(m)
    up <- own(m, lower.tail = FALSE)
    expect_identical(names(lo), names(q))
    expect_lt(max(abs(lo - ref)), 1e-7, label = m)
    expect_equal(as.vector(lo + up), rep(1, 3), tolerance = 1e-14, label = m)
    expect_equal(own(m, log.p = TRUE), log(lo), label = m)
    expect_equal(own(m, lower.tail = FALSE, log.p = TRUE), log(up), label = m)
    # pqform is the method function without the attributes.
    expect_identical(front(m), setNames(as.vector(lo), names(q)), label = m)
    expect_identical(front(m, lower.tail = FALSE, log.p = TRUE),
                     setNames(as.vector(log(up)), names(q)), label = m)
  }
})

test_that("the old names give the new ones' upper tail with a deprecation warning", {
  q <- c(0.5, 2, 6)
  pairs <- list(
    list(old = qfDavies, new = pqformDavies, name = "qfDavies"),
    list(old = qfImhof, new = pqformImhof, name = "qfImhof"),
    list(old = qfFarebrother, new = pqformFarebrother, name = "qfFarebrother"))
  for (p in pairs) {
    expect_warning(old <- p$old(q, c(1, 0.5), 2, 0.3), sprintf("`%s()` is deprecated", p$name),
                   fixed = TRUE)
    expect_identical(old, p$new(q, c(1, 0.5), 2, 0.3, lower.tail = FALSE), label = p$name)
  }
})

test_that("zero weights are dropped for Farebrother's method, and Q = 0 is answered", {
  q <- c(-1, 0, 0.7, 3, 9)
  expect_identical(pqformFarebrother(q, c(0, 1, 0, 0.5), c(3, 1, 2, 2), c(0, 0.2, 1, 0.4)),
                   pqformFarebrother(q, c(1, 0.5), c(1, 2), c(0.2, 0.4)))
  expect_lt(max(abs(pqform(q, c(0, 1, 0.5), c(3, 1, 2), method = "farebrother") -
                      pqform(q, c(1, 0.5), c(1, 2), method = "davies", acc = 1e-9,
                             lim = 1e6))), 1e-7)
  for (m in c("davies", "imhof", "farebrother"))
    for (lambda in list(numeric(0), c(0, 0)))
      expect_identical(pqform(q, lambda, method = m), c(0, 0, 1, 1, 1), label = m)
})
