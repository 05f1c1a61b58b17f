# The three methods against distributions known in closed form, against an
# independent inversion of the characteristic function, and against each other.

fine <- list(
  davies = list(acc = 1e-9, lim = 1e7),
  imhof = list(epsabs = 1e-9, epsrel = 1e-9, limit = 10000),
  farebrother = list(eps = 1e-9, maxit = 100000)
)

# P(Q < q) (or P(Q > q)) by each method named in `methods`, at accuracy 1e-9.
by_method <- function(q, lambda, df, ncp, sigma = 0, lower.tail = TRUE,
                      methods = names(fine)) {
  # At 1e-9 the integrator often reports round-off for Imhof's oscillating
  # integrand although its values hold to 1e-7; that warning is tested below.
  sapply(methods, function(m) {
    run <- function() do.call(pqform, c(list(q, lambda, df, ncp, sigma = sigma,
                                             lower.tail = lower.tail, method = m), fine[[m]]))
    if (m == "imhof") suppressWarnings(run()) else run()
  })
}

# Absolute agreement, point by point.
expect_close <- function(got, want, tol = 1e-7, label = "") {
  got <- as.vector(got)
  expect_false(anyNA(got), label = paste("NA in", label))
  expect_lte(max(abs(got - want)), tol, label = paste("largest error", label))
}

expect_methods <- function(got, want, tol = 1e-7, label = "") {
  got <- as.matrix(got)
  for (m in colnames(got)) expect_close(got[, m], want, tol, paste(m, label))
}

test_that("one weighted chi-square matches pchisq, central and noncentral, both tails", {
  all3 <- names(fine)
  cases <- list(
    list(lambda = 1, df = 3, ncp = 0, q = c(0.3, 2.5, 7, 15), methods = all3),
    # One degree of freedom alone: Imhof's integrand decays too slowly (below).
    list(lambda = 2.5, df = 1, ncp = 0, q = c(0.1, 1, 5, 20), methods = c("davies", "farebrother")),
    list(lambda = 0.7, df = 4, ncp = 2.3, q = c(0.5, 3, 6, 12), methods = all3),
    list(lambda = 1.3, df = 10, ncp = 8, q = c(10, 20, 35, 60), methods = all3)
  )
  for (cs in cases) {
    s <- cs$q / cs$lambda
    for (lower in c(TRUE, FALSE))
      expect_methods(by_method(cs$q, cs$lambda, cs$df, cs$ncp, lower.tail = lower,
                               methods = cs$methods),
                     pchisq(s, cs$df, cs$ncp, lower.tail = lower),
                     label = sprintf("df %g ncp %g lower %s", cs$df, cs$ncp, lower))
  }
})

test_that("Imhof's integral keeps its accuracy where the integrand oscillates long", {
  # A single term of one df decays slowly: the integrator over the whole
  # range missed by 1e-7 at epsabs 1e-9, and said so.
  q <- c(1, 5)
  got <- pqformImhof(q, 2.5, 1, 0, lower.tail = FALSE, epsabs = 1e-9, epsrel = 1e-9)
  expect_lt(max(abs(as.vector(got) - pchisq(q / 2.5, 1, lower.tail = FALSE))), 1e-9 / pi)
  # Four terms at a few sd: it settled on 2.7e-5 for 7.9e-5 with an error
  # estimate of 1.7e-7, and was not monotone in q.
  l <- c(2.1, 0.9, 0.4, 0.1)
  q <- seq(20, 60, by = 0.1)
  got <- pqformImhof(q, l, lower.tail = FALSE)
  expect_lt(max(abs(got - pqform(q, l, lower.tail = FALSE))), 1e-6 / pi)
  expect_true(all(diff(as.vector(got)) <= 0))
})

test_that("a negative weight reflects the chi-square", {
  q <- c(-12, -4, -1, -0.2)
  for (lower in c(TRUE, FALSE))
    expect_methods(by_method(q, -2, 3, 1.5, lower.tail = lower,
                             methods = c("davies", "imhof")),
                   pchisq(q / -2, 3, 1.5, lower.tail = !lower))
})

test_that("equal weights give a chi-square with the summed degrees of freedom", {
  q <- c(1, 6, 12, 25, 40)
  expect_methods(by_method(q, c(2, 2, 2), c(1, 2, 3), c(0, 1, 0.5)),
                 pchisq(q / 2, 6, 1.5))
  expect_methods(by_method(q, c(2, 2, 2), c(1, 2, 3), c(0, 1, 0.5), lower.tail = FALSE),
                 pchisq(q / 2, 6, 1.5, lower.tail = FALSE))
  # Imhof's method takes fractional degrees of freedom.
  expect_close(pqform(q, c(1.5, 1.5), c(0.5, 3.5), method = "imhof",
                      epsabs = 1e-8, epsrel = 1e-8),
               pchisq(q / 1.5, 4), 1e-7)
})

test_that("a normal term alone matches pnorm", {
  q <- c(-4, -1, 0.3, 2.2)
  for (lambda in list(numeric(0), 0, c(0, 0)))
    for (lower in c(TRUE, FALSE))
      expect_close(pqform(q, lambda, sigma = 1.7, lower.tail = lower, method = "davies", acc = 1e-9,
                          lim = 1e6),
                   pnorm(q / 1.7, lower.tail = lower), 1e-7)
})

test_that("distinct weights with two degrees of freedom match the sum of exponentials", {
  # lambda_j X_j with X_j ~ chi2(2) is exponential with rate 1 / (2 lambda_j).
  sum_exp_upper <- function(q, lambda) {
    a <- 1 / (2 * lambda)
    coef <- vapply(seq_along(a), function(j) prod(a[-j] / (a[-j] - a[j])), 0)
    vapply(q, function(x) sum(coef * exp(-a * x)), 0)
  }
  for (lambda in list(c(1, 0.5), c(1, 0.5, 0.25), c(3, 1, 0.4, 0.1))) {
    q <- sum(2 * lambda) * c(0.1, 0.5, 1, 2, 4)
    want <- sum_exp_upper(q, lambda)
    expect_methods(by_method(q, lambda, 2, 0, lower.tail = FALSE), want)
    expect_methods(by_method(q, lambda, 2, 0), 1 - want)
  }
})

test_that("the three methods agree with each other on positive definite forms", {
  forms <- list(
    list(lambda = c(0.9, 0.5, 0.3, 0.1), df = c(1, 2, 1, 3), ncp = c(0, 1, 0.3, 2)),
    list(lambda = 1 / (1:12), df = 1, ncp = 0),
    list(lambda = c(2, 0.2), df = c(1, 4), ncp = c(2, 0))
  )
  for (fm in forms) {
    mu <- sum(fm$lambda * (fm$df + fm$ncp))
    got <- by_method(mu * c(0.05, 0.3, 1, 2, 5), fm$lambda, fm$df, fm$ncp)
    expect_close(got[, "imhof"], got[, "davies"], 1e-7)
    expect_close(got[, "farebrother"], got[, "davies"], 1e-7)
  }
})

test_that("a difference of exponentials matches its closed form", {
  # Q = A - B, A and B exponential with rates a = 1 / (2 lambda_1) and
  # b = 1 / (2 |lambda_2|).
  a <- 1 / 2
  b <- 1
  q <- c(-4, -1, -0.2, 0.3, 2, 6)
  want <- ifelse(q >= 0, 1 - b / (a + b) * exp(-a * q), a / (a + b) * exp(b * q))
  expect_methods(by_method(q, c(1, -0.5), 2, 0, methods = c("davies", "imhof")), want)
})

# P(Q < q) by Gil-Pelaez inversion with base R's integrate: the characteristic
# function of lambda chi2(df, ncp) is (1 - 2i lambda t)^(-df/2) exp(i lambda ncp t /
# (1 - 2i lambda t)), and the normal term contributes exp(-sigma^2 t^2 / 2),
# which is below exp(-40) beyond sqrt(80) / sigma.
gil_pelaez <- function(q, lambda, df, ncp, sigma = 0) {
  df <- rep_len(df, length(lambda))
  ncp <- rep_len(ncp, length(lambda))
  upper <- if (sigma != 0) sqrt(80) / abs(sigma) else Inf
  vapply(q, function(x) {
    integrand <- function(t) {
      lphi <- -sigma^2 * t^2 / 2 - 1i * t * x
      for (j in seq_along(lambda)) {
        z <- 1 - 2i * lambda[j] * t
        lphi <- lphi - df[j] / 2 * log(z) + 1i * lambda[j] * ncp[j] * t / z
      }
      Im(exp(lphi)) / t
    }
    0.5 - integrate(integrand, 0, upper, rel.tol = 1e-10, abs.tol = 1e-13,
                    subdivisions = 5000L)$value / pi
  }, 0)
}

test_that("the inversion reference reproduces pchisq and pnorm", {
  q <- c(1, 5, 9)
  expect_close(gil_pelaez(q, c(1, 1), c(2, 3), c(0.5, 0)), pchisq(q, 5, 0.5), 1e-10)
  expect_close(gil_pelaez(q - 4, numeric(0), 1, 0, sigma = 0.5), pnorm((q - 4) / 0.5), 1e-10)
})

test_that("a mixed-sign form with a normal term matches the inversion reference", {
  lambda <- c(1, -0.6, 0.4, -0.2)
  df <- c(1, 2, 1, 2)
  ncp <- c(0, 0.5, 1, 0)
  q <- c(-3, -1, 0, 0.5, 2, 5)
  want <- gil_pelaez(q, lambda, df, ncp, sigma = 0.5)
  expect_close(pqform(q, lambda, df, ncp, sigma = 0.5, method = "davies", acc = 1e-9, lim = 1e7), want, 1e-7)
  expect_close(pqform(q, lambda, df, ncp, sigma = 0.5, lower.tail = FALSE, method = "davies"), 1 - want, 1e-6)
})

test_that("Farebrother's density matches dchisq", {
  q <- c(0.5, 3, 8, 20)
  d <- attr(pqformFarebrother(q, 1, 2, 0, eps = 1e-10), "density")
  expect_equal(d, exp(-q / 2) / 2, tolerance = 1e-12)
  d <- attr(pqformFarebrother(q, c(2, 2), c(1, 2), c(0.7, 0), eps = 1e-10), "density")
  expect_equal(d, dchisq(q / 2, 3, 0.7) / 2, tolerance = 1e-7)
  # Distinct weights: against the slope of Davies' distribution function.
  h <- 1e-3
  slope <- (pqform(q + h, c(1, 0.3), c(1, 3), method = "davies", acc = 1e-11, lim = 1e7) -
              pqform(q - h, c(1, 0.3), c(1, 3), method = "davies", acc = 1e-11, lim = 1e7)) / (2 * h)
  d <- attr(pqformFarebrother(q, c(1, 0.3), c(1, 3), eps = 1e-10), "density")
  expect_close(d, slope, 1e-5)
})

test_that("Farebrother's chi-square terms start as logarithms far out and stay exact", {
  # With c / beta = 1650 the first term, exp(-829), would underflow for both
  # parities; carried as a logarithm it reaches -200 and then recurs.
  for (k in c(1601, 1600)) {
    got <- pqformFarebrother(1650, c(1, 1), c(800, k - 800), eps = 1e-12)
    expect_close(as.vector(got), pchisq(1650, k), 1e-9)
    expect_equal(attr(got, "density"), dchisq(1650, k), tolerance = 1e-9)
  }
})
