# The saddlepoint method against references computed another way: pchisq,
# Poisson mixtures of central chi-squares, the closed form of 2-df terms, and
# the inversion integral along another contour by integrate(). Relative
# accuracy is checked on the log scale: |log p - log ref| is the relative error.

sp <- function(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = FALSE)
  pqform(q, lambda, df, ncp, sigma, lower.tail = lower.tail, log.p = TRUE, method = "saddle")

# log P(lambda * chi2(df, ncp) > q) or < q as a Poisson mixture of central
# chi-squares: R's pchisq with ncp loses digits far in the upper tail.
mixture <- function(q, lambda, df, ncp, lower.tail) {
  k <- 0:5000
  vapply(q, function(x) {
    lw <- dpois(k, ncp / 2, log = TRUE) +
      pchisq(x / lambda, df + 2 * k, lower.tail = lower.tail, log.p = TRUE)
    top <- max(lw)
    top + log(sum(exp(lw - top)))
  }, 0)
}

test_that("one term and equal weights match chi-square down to 1e-300 and beyond", {
  lp <- -log(10) * c(1, 10, 50, 100, 200, 300)
  cases <- list(
    list(lambda = 1, df = 1), list(lambda = 2.5, df = 3), list(lambda = rep(0.7, 5), df = 1),
    list(lambda = 1, df = 10, lower = TRUE), list(lambda = rep(0.3, 4), df = 2, lower = TRUE),
    list(lambda = 1, df = 1, ncp = 2), list(lambda = 0.5, df = 4, ncp = 30),
    list(lambda = rep(1.5, 3), df = 2, ncp = c(1, 0, 5)),
    list(lambda = 1, df = 3, ncp = 4, lower = TRUE))
  for (cs in cases) {
    lower <- isTRUE(cs$lower)
    ncp <- if (is.null(cs$ncp)) 0 else cs$ncp
    l <- cs$lambda[1]
    d <- sum(rep_len(cs$df, length(cs$lambda)))
    w <- sum(ncp)
    # Points at these log-probabilities of the central term, then the
    # noncentral reference wherever they fall.
    q <- l * qchisq(lp, d, lower.tail = lower, log.p = TRUE)
    if (!lower) q <- c(q, l * c(2e4, 1e5))
    got <- sp(q, cs$lambda, cs$df, ncp, lower.tail = lower)
    want <- if (w == 0) pchisq(q / l, d, lower.tail = lower, log.p = TRUE) else
      mixture(q, l, d, w, lower)
    label <- deparse(cs, width.cutoff = 500L)
    expect_lt(max(abs(got - want)), 1e-9, label = label)
    # Beyond the double range the log-probability keeps its digits.
    if (!lower) expect_lt(max(abs(tail(got, 2) / tail(want, 2) - 1)), 1e-13, label = label)
  }
})

test_that("noncentral terms of few df keep their digits", {
  # A second saddle beside the end's singularity puts a singularity of the
  # path's integrand close to its axis: the step must resolve it.
  for (cs in list(c(0.01, 0.5), c(0.01, 2.5), c(0.05, 2.5), c(0.1, 10), c(0.5, 0.5))) {
    df <- cs[1]; ncp <- cs[2]
    q <- (df + ncp) + sqrt(2 * df + 4 * ncp) * c(-0.9, -0.5, 0, 1, 2, 4, 8, 16, 50)
    q <- q[q > 0]
    for (lower in c(FALSE, TRUE)) {
      got <- sp(q, 1, df, ncp, lower.tail = lower)
      expect_lt(max(abs(got - mixture(q, 1, df, ncp, lower))), 1e-10,
                label = sprintf("df %g ncp %g lower %s", df, ncp, lower))
    }
  }
})

test_that("distinct weights with 2 df match the sum of exponentials", {
  # P(Q > q) = sum_j c_j exp(-q / (2 l_j)), c_j = prod_{k != j} l_j / (l_j - l_k),
  # in log scale around the term of the largest weight.
  closed <- function(q, l) {
    l <- sort(l, decreasing = TRUE)
    c <- vapply(seq_along(l), function(j) prod(l[j] / (l[j] - l[-j])), 0)
    vapply(q, function(x) {
      log(c[1]) - x / (2 * l[1]) + log1p(sum(c[-1] / c[1] * exp(-x / (2 * l[-1]) + x / (2 * l[1]))))
    }, 0)
  }
  for (l in list(c(3, 1.5, 0.7, 0.2), c(1, 0.9, 0.5, 0.45, 0.1, 0.01), c(2, 1))) {
    q <- c(sum(2 * l), 2 * l[1] * c(5, 50, 200, 700))
    got <- sp(q, l, df = 2)
    expect_lt(max(abs(got - closed(q, l))), 1e-9, label = deparse(l))
    expect_lt(min(got), log(1e-300))
  }
  # 100 kernel-like weights and weights spread over 8 orders of magnitude,
  # in the tail, where the closed form has no cancellation.
  for (l in list(1 / (1:100)^1.5 + (1:100) * 1e-4, 10^seq(4, -4, length.out = 6))) {
    q <- 2 * l[1] * c(20, 200, 690)
    expect_lt(max(abs(sp(q, l, df = 2) - closed(q, l))), 1e-9, label = deparse(l))
  }
})

test_that("far beyond the mean the tail keeps its digits", {
  # Here s^ lies within its own rounding of the end 1 / (2 max lambda).
  q <- 10^c(7, 10, 16, 16.5, 17, 18, 50, 100, 150, 160, 200, 300)
  rel <- function(got, want) max(abs(got / want - 1))
  for (df in c(1, 3)) {
    want <- pchisq(q, df, lower.tail = FALSE, log.p = TRUE)
    expect_lt(rel(sp(2 * q, 2, df), want), 1e-13, label = df)
    expect_lt(rel(sp(-2 * q, -2, df, lower.tail = TRUE), want), 1e-13, label = df)
  }
  # Weights 1 and 0.5 of 2 df: P(Q > q) = 2 exp(-q / 2) - exp(-q).
  expect_lt(rel(sp(q, c(1, 0.5), 2), log(2) - q / 2), 1e-13)
  # Mixed signs, noncentral ends and a normal term: out here the tail is
  # -q / (2 l) of the end's weight l to terms of order sqrt(ncp q / l).
  far <- 10^c(160, 200, 300)
  expect_lt(rel(sp(far, c(-1, 2), c(1, 3), c(0, 5)), -far / 4), 1e-15)
  expect_lt(rel(sp(-far, c(-3, 2), c(0.5, 3), c(40, 1), sigma = 2, lower.tail = TRUE), -far / 6),
            1e-15)
  # A positive form's lower tail far below its mean is the normal term's,
  # where s^ is known only to the rounding of s q.
  q <- -10^c(14.5, 17, 36.5, 46, 59.5)
  expect_lt(rel(sp(q, c(1, 9.5), 1, c(6653, 0), sigma = 5, lower.tail = TRUE),
                pnorm(q, sd = 5, log.p = TRUE)), 1e-15)
  # And -q / (2 l) beyond the doubles is -Inf.
  expect_identical(sp(1.3e306, 0.003, 7, sigma = 13), -Inf)
})

test_that("far below a positive form's mean the lower tail is its leading term", {
  # Near 0 the density of Q is exp(-sum ncp / 2) prod (2 l_j)^(-df_j / 2)
  # q^(k / 2 - 1) / Gamma(k / 2), k = sum df, to a relative O(q).
  lead <- function(q, l, df, ncp) {
    k <- sum(df)
    (k / 2) * log(q) - lgamma(k / 2 + 1) - sum(df / 2 * log(2 * l)) - sum(ncp) / 2
  }
  # Down to subnormal q. A term of 0 df, whose atom at 0 is its factor, is
  # given only where the leading term is the tail in double: elsewhere the
  # method declines such forms.
  for (cs in list(list(l = c(1, 2), df = 1, ncp = 0), list(l = c(1, 2, 3), df = c(1, 2, 0.5), ncp = 0),
                  list(l = c(0.2, 5), df = 3, ncp = c(1, 4)),
                  list(l = c(1, 2), df = c(0, 1), ncp = c(2, 1), from = 20))) {
    q <- 10^-c(10, 20, 100, 200, 250, 300, 307, 320)
    if (!is.null(cs$from)) q <- q[q <= 10^-cs$from]
    df <- rep_len(cs$df, length(cs$l))
    ncp <- rep_len(cs$ncp, length(cs$l))
    want <- lead(q, cs$l, df, ncp)
    # At q = 1e-10 the first-order term is some 1e-10 of the tail.
    expect_lt(max(abs(sp(q, cs$l, df, ncp, lower.tail = TRUE) - want)), 1e-9, label = deparse(cs))
    # A negative form has the same tail above its end.
    expect_lt(max(abs(sp(-q, -cs$l, df, ncp) - want)), 1e-9, label = deparse(cs))
  }
})

test_that("mixed signs and a normal term match the integral along another contour", {
  # P(Q > q) = (1/pi) int_0^Inf Re(M(c + iy) e^{-(c + iy) q} / (c + iy)) dy for
  # 0 < c < 1/(2 max lambda); P(Q < q) the same with a minus sign for c < 0.
  # The line goes through 0.9 of the saddlepoint, so it is not the path under
  # test, and the integrand is scaled by its value at y = 0.
  K <- function(s, l, d, w, sigma) {
    b <- 1 - 2 * l * s
    sum(-(d / 2) * log(b) + w * l * s / b) + sigma^2 * s^2 / 2
  }
  contour <- function(q, l, d, w, sigma) {
    dK <- function(s) sum(l * d / (1 - 2 * l * s) + w * l / (1 - 2 * l * s)^2) + sigma^2 * s - q
    hi <- if (any(l > 0)) 0.5 / max(l) else 1e6
    lo <- if (any(l < 0)) 0.5 / min(l) else -1e6
    sh <- uniroot(dK, c(lo, hi) * (1 - 1e-12), tol = 1e-14)$root
    c0 <- 0.9 * sh
    phi0 <- K(c0, l, d, w, sigma) - c0 * q
    f <- function(y) vapply(y, function(v) {
      s <- complex(real = c0, imaginary = v)
      Re(exp(K(s, l, d, w, sigma) - s * q - phi0) / s)
    }, 0)
    int <- integrate(f, 0, Inf, rel.tol = 1e-13, subdivisions = 2000L)$value
    list(upper = sh > 0, logp = phi0 + log(abs(int) / pi))
  }
  cases <- list(
    list(l = c(1, -0.6, 0.3), d = c(2, 3, 1), w = c(0, 1, 0.5), sigma = 0.8, q = c(-6, -1, 12, 40)),
    list(l = c(-2, -0.5), d = c(1, 4), w = c(3, 0), sigma = 1.5, q = c(-60, -3, 4)),
    list(l = c(0.9, -0.9, 0.2), d = c(3, 3, 6), w = c(0, 0, 0), sigma = 0.3, q = c(-25, 1, 30)),
    list(l = numeric(0), d = numeric(0), w = numeric(0), sigma = 2, q = c(-30, 0.5, 70)))
  for (cs in cases) {
    for (x in cs$q) {
      ref <- contour(x, cs$l, cs$d, cs$w, cs$sigma)
      got <- sp(x, cs$l, cs$d, cs$w, cs$sigma, lower.tail = !ref$upper)
      expect_lt(abs(got - ref$logp), 1e-10, label = paste(deparse(cs), x))
    }
  }
  # A normal term alone: the path is a straight line and the answer pnorm's.
  expect_equal(sp(c(-300, 300), numeric(0), sigma = 10, lower.tail = TRUE),
               pnorm(c(-30, 30), log.p = TRUE), tolerance = 1e-13)
})

test_that("agrees with the three other methods where they are accurate", {
  q <- c(0.5, 2, 5, 9)
  forms <- list(list(l = c(2.1, 0.9, 0.4, 0.1), d = 1, w = 0),
                list(l = c(1, 0.5, 0.25), d = c(1, 2, 3), w = c(0.5, 0, 2)))
  for (fm in forms) {
    want <- pqform(q, fm$l, fm$d, fm$w)
    expect_equal(pqform(q, fm$l, fm$d, fm$w, method = "davies", acc = 1e-11, lim = 1e7), want,
                 tolerance = 1e-8)
    # Imhof's integrator reports that it misses 1e-11, but it is within 1e-8.
    expect_equal(suppressWarnings(pqform(q, fm$l, fm$d, fm$w, method = "imhof", epsabs = 1e-11,
                                         epsrel = 1e-11)), want, tolerance = 1e-8)
    expect_equal(pqform(q, fm$l, fm$d, fm$w, method = "farebrother", eps = 1e-12), want,
                 tolerance = 1e-8)
  }
  # 1000 terms, where runs of small terms share one logarithm.
  l <- 1 / (1:1000)^1.5
  q <- sum(l) + sqrt(2 * sum(l^2)) * c(-1, 0, 2, 5)
  expect_equal(pqform(q, l, method = "davies", acc = 1e-11, lim = 1e7), pqform(q, l),
               tolerance = 1e-9)
  mixed <- pqform(c(-2, 0, 2), c(1, -0.5), c(1, 3), c(0.5, 0), sigma = 0.3)
  expect_equal(pqform(c(-2, 0, 2), c(1, -0.5), c(1, 3), c(0.5, 0), sigma = 0.3,
                      method = "davies", acc = 1e-11, lim = 1e7), mixed, tolerance = 1e-8)
})

test_that("many points against one form give what they give one at a time", {
  q <- c(30, NA, 0.2, 3, -1, 1e4, 3)
  l <- c(1, 0.4, 0.4, -0.2)
  one <- vapply(q, function(x) pqform(x, l, 2, c(1, 0, 0, 3), lower.tail = FALSE), 0)
  expect_identical(pqform(q, l, 2, c(1, 0, 0, 3), lower.tail = FALSE), one)
  lo <- pqform(q, l, 2, c(1, 0, 0, 3))
  expect_lt(max(abs(lo + one - 1), na.rm = TRUE), 1e-14)
})

test_that("edges of the support, atoms and bad forms", {
  cases <- list(
    # Q identically 0: P(Q <= q) is a step at 0.
    list(args = list(q = c(-1, 0, 1), lambda = c(0, 0)), value = c(0, 1, 1)),
    list(args = list(q = c(-1, 0, 1), lambda = 0, lower.tail = FALSE), value = c(1, 0, 0)),
    list(args = list(q = c(-1, 0, 1), lambda = numeric(0)), value = c(0, 1, 1)),
    # A positive form has no mass below 0; a negative one none above.
    list(args = list(q = c(-Inf, -1, 0, Inf), lambda = c(1, 2)), value = c(0, 0, 0, 1)),
    list(args = list(q = c(-Inf, 0, 1, Inf), lambda = -1, lower.tail = FALSE),
         value = c(1, 0, 0, 0)),
    # No df: X has mass exp(-ncp/2) at 0. Above 0 the path can run into a
    # second saddlepoint on the real axis, so the method declines.
    list(args = list(q = c(0, 0.3, 4), lambda = 1, df = 0, ncp = 2), value = c(exp(-1), NA, NA),
         warnings = paste("the saddlepoint method: declines a noncentral term of 0 df here",
                          "at 2 of 3 points, result NA")),
    list(args = list(q = 2e-5, lambda = c(2, 3), df = c(0, 1), ncp = c(4, 0)), value = NA_real_,
         warnings = paste("the saddlepoint method: declines a noncentral term of 0 df here",
                          "at 1 of 1 points, result NA")),
    list(args = list(q = NA, lambda = 1), value = NA_real_),
    # So far below that -phi(s^) overflows: the tail is 0, its log -Inf.
    list(args = list(q = c(-1e300, -1e100), lambda = 1, sigma = 1, log.p = TRUE),
         value = c(-Inf, -5e199)),
    list(args = list(q = 1, lambda = c(1, NaN)), error = "`lambda` must contain finite values"),
    list(args = list(q = 1, lambda = c(1, Inf)), error = "`lambda` must contain finite values"),
    list(args = list(q = 1, lambda = 1, df = -1), error = "`df` must be non-negative"),
    list(args = list(q = 1, lambda = 1, ncp = NaN), error = "`ncp` must contain finite numbers"),
    list(args = list(q = 1, lambda = 1, sigma = Inf),
         error = "`sigma` must be a single finite number"),
    list(args = list(q = 1, lambda = 1, log.p = NA), error = "`log.p` must be TRUE or FALSE"),
    list(args = list(q = 1, lambda = 1, acc = 1e-9), error = "unused argument (acc = 1e-09)"))
  for (cs in cases) {
    expect_outcome(outcome(do.call(pqform, cs$args)), cs,
                   deparse(cs$args, width.cutoff = 500L))
  }
  # Scaling Q and q together changes nothing, even to the edge of the range.
  expect_equal(pqform(3e-200, c(1, 0.5) * 1e-200, 2, 1, lower.tail = FALSE),
               pqform(3, c(1, 0.5), 2, 1, lower.tail = FALSE), tolerance = 1e-14)
  # Fractional df, which chi-square allows.
  expect_equal(pqform(c(0.01, 1, 30), 1, df = 0.5, lower.tail = FALSE),
               pchisq(c(0.01, 1, 30), 0.5, lower.tail = FALSE), tolerance = 1e-11)
})

test_that("arguments the routine does not take as given reach the same values", {
  # Integers and names on the weights go through the checks in R, as does a
  # method given by a partial name; the values must not change.
  want <- pqform(c(0.5, 3, 9), c(4, 2, 1), df = c(1, 2, 3), ncp = c(0, 1, 0),
                 lower.tail = FALSE)
  calls <- list(
    quote(pqform(c(0.5, 3, 9), c(4L, 2L, 1L), df = c(1L, 2L, 3L), ncp = c(0L, 1L, 0L),
                 lower.tail = FALSE)),
    quote(pqform(c(0.5, 3, 9), c(a = 4, b = 2, c = 1), df = c(1, 2, 3), ncp = c(0, 1, 0),
                 lower.tail = FALSE)),
    quote(pqform(c(0.5, 3, 9), c(4, 2, 1), df = c(1, 2, 3), ncp = c(0, 1, 0),
                 lower.tail = FALSE, method = "saddle")),
    quote(pqform(c(0.5, 3, 9), c(4, 2, 1), df = c(1, 2, 3), ncp = c(0, 1, 0),
                 lower.tail = FALSE, method = "sad")))
  for (cl in calls) expect_identical(eval(cl), want, label = deparse(cl))
  expect_identical(pqform(c(1L, 3L), 1, 2), pqform(c(1, 3), 1, 2))
  # The same for the other methods' routines, which also recycle df and ncp
  # given once; Farebrother's drops a zero weight in R.
  for (method in c("davies", "imhof", "farebrother")) {
    want <- pqform(c(0.5, 3, 9), c(4, 2, 1), df = c(1, 2, 2), ncp = c(0.5, 0.5, 0.5),
                   method = method)
    expect_identical(pqform(c(0.5, 3, 9), c(4L, 2L, 1L), df = c(1L, 2L, 2L), ncp = 0.5,
                            method = method), want, label = method)
    expect_identical(pqform(c(0.5, 3, 9), c(a = 4, b = 2, c = 1, d = 0), df = c(1, 2, 2, 1),
                            ncp = c(0.5, 0.5, 0.5, 0), method = method), want, label = method)
  }
  # The shape of q is kept by either path.
  qm <- matrix(c(0.5, 1, 2, 4), 2, dimnames = list(c("a", "b"), c("x", "y")))
  got <- pqform(qm, c(1, 0.5))
  expect_identical(attributes(got), attributes(qm))
  expect_identical(as.vector(got), pqform(as.vector(qm), c(1, 0.5)))
  expect_identical(pqform(array(c(1L, 2L), 2, list(c("u", "v"))), 1),
                   pqform(array(c(1, 2), 2, list(c("u", "v"))), 1))
  expect_identical(names(pqform(c(u = 1, v = 2), 1)), c("u", "v"))
})
