# The native routines called directly, as a .C caller sees them: fault codes,
# what is written with each, and the diagnostics.

call_qfc <- function(lambda, ncp = 0, df = 1, sigma = 0, c = 1, lim = 10000L, acc = 1e-6,
                     r = length(lambda)) {
  r <- as.integer(r)
  o <- .C(Brenvik:::C_qfc, as.double(lambda), as.double(rep_len(ncp, max(r, 0L))),
          as.integer(rep_len(df, max(r, 0L))), r, as.double(sigma), as.double(c),
          as.integer(lim), as.double(acc), trace = double(7), fault = 0L, result = 0,
          NAOK = TRUE)
  o[c("trace", "fault", "result")]
}

call_ruben <- function(lambda, mult = 1, delta = 0, c = 1, mode = 1, maxit = 10000L,
                       eps = 1e-9, n = length(lambda)) {
  len <- max(length(lambda), 1L)
  o <- .C(Brenvik:::C_ruben, as.double(lambda), as.integer(rep_len(mult, len)),
          as.double(rep_len(delta, len)), as.integer(n), as.double(c), as.double(mode),
          as.integer(maxit), as.double(eps), density = 123, fault = 0L, result = 0,
          NAOK = TRUE)
  o[c("density", "fault", "result")]
}

call_imhof <- function(x, lambda, h = 1, omega = 0, epsabs = 1e-8, epsrel = 1e-8,
                       limit = 1000L, m = length(lambda)) {
  len <- max(length(lambda), 1L)
  o <- .C(Brenvik:::C_probQsupx, as.double(x), as.double(c(lambda, 0)[seq_len(len)]),
          as.integer(m), as.double(rep_len(h, len)), as.double(rep_len(omega, len)),
          Qx = 0, abserr = as.double(epsabs), as.double(epsrel), as.integer(limit))
  o[c("Qx", "abserr")]
}

three <- list(lambda = c(1, 0.5, 0.2), ncp = c(0, 1, 0.5), df = c(1L, 2L, 3L))

test_that("qfc faults write -1 or keep the probability as documented", {
  cases <- list(
    list(args = list(lim = 0L), fault = 4L, calls = 1),
    list(args = list(lim = 1L), fault = 4L, calls = 2),
    list(args = list(df = c(1L, -1L, 1L)), fault = 3L, calls = 0),
    list(args = list(ncp = c(0, 0, -0.5)), fault = 3L, calls = 0),
    # Every weight NaN: no weight is above or below 0 yet the variance is not 0.
    list(args = list(lambda = c(NaN, NaN, NaN)), fault = 3L, calls = 0),
    list(args = list(r = -1L), fault = 5L, calls = 0),
    list(args = list(acc = 1e-9, lim = 100L), fault = 1L, calls = NA),
    # NaN in a weight or in sigma must end (a series on NaN never settles).
    list(args = list(lambda = c(1, NaN, 0.2)), fault = 1L, calls = NA),
    list(args = list(sigma = NaN), fault = 1L, calls = NA),
    list(args = list(c = NaN), fault = 1L, calls = NA)
  )
  for (cs in cases) {
    o <- do.call(call_qfc, modifyList(c(three, list(c = 2.5)), cs$args))
    expect_identical(o$fault, cs$fault, label = deparse(cs$args))
    expect_identical(o$result, -1, label = deparse(cs$args))
    if (!is.na(cs$calls)) expect_identical(o$trace[7], cs$calls, label = deparse(cs$args))
    if (cs$fault %in% c(3L, 5L)) expect_identical(o$trace, double(7))
  }
})

test_that("abandonment keeps the diagnostics written before it", {
  # The truncation point is found within 29 bound-routine calls, the cut-off
  # points need more.
  o <- do.call(call_qfc, c(three, list(c = 2.5, lim = 30L, acc = 1e-9)))
  expect_identical(o$fault, 4L)
  expect_identical(o$trace[7], 31)
  expect_gt(o$trace[5], 0)
  expect_identical(o$trace[1:4], double(4))
})

test_that("qfc's round-off fault leaves a valid probability", {
  o <- do.call(call_qfc, c(three, list(c = 2.5, acc = 1e-16, lim = 1e8)))
  ref <- do.call(call_qfc, c(three, list(c = 2.5, acc = 1e-9, lim = 1e7)))
  expect_identical(o$fault, 2L)
  expect_identical(ref$fault, 0L)
  expect_lt(abs(o$result - ref$result), 1e-9)
})

test_that("qfc decides degenerate and far points without integrating", {
  # Zero variance: Q is identically 0.
  for (lambda in list(c(0, 0), numeric(0))) {
    for (c in c(-1, 0, 1)) {
      o <- call_qfc(lambda, c = c)
      expect_identical(o$fault, 0L)
      expect_identical(o$result, if (c > 0) 1 else 0)
      expect_identical(o$trace, double(7))
    }
  }
  o <- call_qfc(c(1, 3), df = c(0L, 0L), c = 0.5)
  expect_identical(c(o$fault, o$result), c(0, 1))
  for (c in c(100, -100)) {
    o <- do.call(call_qfc, c(three, list(c = c)))
    expect_identical(o$fault, 0L)
    expect_identical(o$result, if (c > 0) 1 else 0)
    expect_identical(o$trace[2:3], c(0, 0))
  }
})

test_that("qfc reports its integration in the diagnostics", {
  o <- do.call(call_qfc, c(three, list(c = 2.5, acc = 1e-6, lim = 1e5)))
  expect_identical(o$fault, 0L)
  tr <- o$trace
  expect_gte(tr[3], 1)                          # at least the main integration
  expect_gt(tr[2], 0)                           # its terms
  expect_gt(tr[4], 0)                           # its step
  expect_gt(tr[5], 0)                           # the truncation point
  expect_lt(tr[1], 10)                          # the error sum of unit-sized terms
  expect_true(tr[7] > 0 && tr[7] <= 1e5)
  # The step and the truncation point fix the terms of the main integration.
  if (tr[3] == 1) expect_identical(tr[2], floor(tr[5] / tr[4] + 0.5) + 1)
})

test_that("ruben's argument faults write a code and leave the density alone", {
  cases <- list(
    list(args = list(lambda = numeric(0), n = 0L), fault = 2L, result = -2),
    list(args = list(c = 0), fault = 2L, result = -2),
    list(args = list(c = NaN), fault = 2L, result = -2),
    list(args = list(maxit = 0L), fault = 2L, result = -2),
    list(args = list(eps = 0), fault = 2L, result = -2),
    list(args = list(lambda = c(1, 0.5, 0)), fault = -3L, result = -7),
    list(args = list(mult = c(1L, 2L, 0L)), fault = -3L, result = -7),
    list(args = list(delta = c(0, 0, -1)), fault = -3L, result = -7),
    list(args = list(lambda = c(1, -1, 0)), fault = -2L, result = -7)
  )
  for (cs in cases) {
    o <- do.call(call_ruben, modifyList(list(lambda = c(1, 0.5, 0.2), mult = c(1L, 2L, 3L),
                                             c = 2.5), cs$args))
    expect_identical(o$fault, cs$fault, label = deparse(cs$args))
    expect_identical(o$result, cs$result, label = deparse(cs$args))
    expect_identical(o$density, 123, label = deparse(cs$args))
  }
})

test_that("ruben's series faults and completion codes", {
  form <- list(lambda = c(1, 0.5, 0.2), mult = c(1L, 2L, 3L), delta = c(0, 1, 0.5))
  run <- function(...) do.call(call_ruben, modifyList(form, list(...)))
  # A scale factor that underflows.
  o <- run(delta = c(0, 3000, 0))
  expect_identical(c(o$fault, o$result, o$density), c(1, 0, 0))
  # Weights of alternating sign that grow without bound.
  o <- run(mode = 5, c = 10, maxit = 500L)
  expect_identical(c(o$fault, o$result), c(3, -3))
  # Converged against ran out of terms.
  ok <- run(c = 2.5)
  short <- run(c = 2.5, maxit = 1L)
  expect_identical(ok$fault, 0L)
  expect_identical(short$fault, 4L)
  expect_gt(abs(short$result - ok$result), 1e-3)
  expect_true(short$result >= 0 && short$result <= 1)
  # A series cut short with a scale above the smallest weight.
  o <- run(mode = 2, c = 10, maxit = 5L)
  expect_identical(o$fault, 9L)
  expect_gt(o$result, 1)
  o <- run(mode = 2, c = 40, maxit = 1L)
  expect_identical(o$fault, 10L)
  expect_true(o$result >= 0 && o$result <= 1)
  expect_lt(o$density, 0)
})

test_that("ruben's single exact term needs no series", {
  for (c in c(0.5, 3, 9)) {
    o <- call_ruben(1, 2L, 0, c = c, mode = 0)
    expect_identical(o$fault, 0L)
    expect_equal(o$result, 1 - exp(-c / 2), tolerance = 1e-14)
    expect_equal(o$density, exp(-c / 2) / 2, tolerance = 1e-14)
  }
})

test_that("ruben steps the chi-square distribution up two degrees at a time", {
  # Equal weights and the harmonic-mean scale leave no series: the result is
  # P(chi2_k <= z) as stepped up from 1 or 2 degrees of freedom, to the last bit.
  stepped <- function(z, k) {
    if (k %% 2 == 1) {
      d <- exp(-0.5 * (log(z) + z) - 0.22579135264473)
      P <- pnorm(sqrt(z)) - pnorm(-sqrt(z))
    } else {
      d <- exp(-0.5 * z)
      P <- 1 - d
    }
    for (j in seq(2 - k %% 2, k - 2, by = 2)[k > 2]) {
      d <- d * z / j
      P <- P - d
    }
    c(P, d)
  }
  for (k in c(3, 4, 7, 10, 15, 24)) for (c in c(0.7, 7.3, 25.1)) for (lam in c(1, 0.6)) {
    o <- call_ruben(c(lam, lam), c(k %/% 2, k - k %/% 2), c = c, mode = 0, eps = 1e-12)
    ref <- stepped(c / lam, k)
    expect_identical(c(o$fault, o$result, o$density), c(0, ref[1], ref[2] / (2 * lam)),
                     label = sprintf("k = %g, c = %g, lambda = %g", k, c, lam))
  }
})

test_that("probQsupx gives a defined answer where it cannot integrate", {
  for (args in list(list(m = -1L), list(limit = 0L), list(limit = -5L))) {
    o <- do.call(call_imhof, c(list(x = 1, lambda = 1), args))
    expect_identical(o$Qx, NaN, label = deparse(args))
    expect_identical(o$abserr, Inf, label = deparse(args))
  }
})

test_that("probQsupx writes the error estimate over the requested accuracy", {
  o <- call_imhof(2, c(1, 1), h = c(0.5, 2.5), epsabs = 1e-3, epsrel = 0)
  expect_lt(abs(o$Qx - pchisq(2, 3, lower.tail = FALSE)), 1e-3 / pi)
  expect_false(o$abserr == 1e-3)
  expect_lte(o$abserr, 1e-3)
  # No terms: Q is identically 0 and the integrand sin(-x u / 2) / u, which the
  # integrator handles poorly but without harm.
  o <- call_imhof(0.5, numeric(0), m = 0L)
  expect_true(is.finite(o$Qx) && o$abserr > 0)
})

test_that("Imhof's single-point functions", {
  probe <- function(u, lambda, h, x, omega)
    .Call(Brenvik:::C_probeImhof, u, lambda, h, x, omega)
  lambda <- c(1, -0.4)
  h <- c(0.5, 2)
  omega <- c(1.5, 0)
  expect_identical(probe(0, lambda, h, 2, omega)[1:2], c(0, 1))
  expect_equal(probe(0.8, numeric(0), numeric(0), 3, numeric(0)),
               c(-1.2, 1, sin(-1.2) / 0.8), tolerance = 1e-15)
  u <- 0.7
  lu <- lambda * u
  th <- 0.5 * sum(h * atan(lu) + omega * lu / (1 + lu^2)) - 0.5 * 2 * u
  rh <- prod((1 + lu^2)^(h / 4) * exp(0.5 * omega * lu^2 / (1 + lu^2)))
  expect_equal(probe(u, lambda, h, 2, omega), c(th, rh, sin(th) / (u * rh)),
               tolerance = 1e-14)
  # Term by term in the order of the sums and the product, R's own `^` being
  # the same power function: equal to the last bit.
  in_order <- function(u, lambda, h, x, omega) {
    s <- 0
    r <- 1
    for (j in seq_along(lambda)) {
      lu <- lambda[j] * u
      s <- s + h[j] * atan(lu) + lambda[j] * omega[j] * u / (lu^2 + 1)
      r <- r * (lu^2 + 1)^(0.25 * h[j]) * exp(0.5 * omega[j] * lu^2 / (lu^2 + 1))
    }
    th <- 0.5 * s - 0.5 * x * u
    c(th, r, sin(th) / (r * u))
  }
  lambda <- c(1.3, -0.4, 0.77, 2.1)
  h <- c(0.5, 2, 3.5, 1)
  omega <- c(1.5, 0, 0.3, 2.2)
  for (u in c(0.05, 0.7, 3.1, 17)) for (x in c(-1.5, 2.4))
    expect_identical(probe(u, lambda, h, x, omega), in_order(u, lambda, h, x, omega),
                     label = sprintf("u = %g, x = %g", u, x))
})

test_that("qfc reports a spread lost in rounding as a fault, not NaN", {
  # sd(Q) is about 4e150, below the spacing of doubles near the mean 1e300:
  # both cut-off points equal c and the step would be infinite.
  o <- call_qfc(c(2, -1), ncp = 1e300, c = 1e300)
  expect_identical(o$fault, 6L)
  expect_identical(o$result, -1)
  expect_identical(o$trace[2:4], c(0, 0, 0))
})

test_that("ruben's start and scale factor hold for large degrees of freedom", {
  # Above 1e5 degrees the chi-square start is pchisq's, not k/2 steps; a
  # single term leaves no series, so the result is that start exactly.
  for (k in c(100001L, 250000L, 2147483647L)) {
    z <- k + c(-3, 0, 4) * sqrt(2 * k)
    for (c in z) {
      o <- call_ruben(1, k, c = c, mode = 0, eps = 1e-12)
      expect_identical(o$fault, 0L)
      expect_equal(o$result, pchisq(c, k), tolerance = 1e-12)
      expect_equal(o$density, dchisq(c, k), tolerance = 1e-12)
    }
  }
  # (4/3)^1e4 overflows and (2/3)^1e4 underflows, but their product is
  # about e^-1178 and the scale factor e^-589: the series completes.
  o <- call_ruben(c(1, 2), c(10000L, 10000L), c = 1, mode = 0, eps = 1e-6)
  expect_true(is.finite(o$result) && abs(o$result) < 1e-200)
  expect_true(o$fault %in% c(0L, 9L))
  # In the body, against the convolution of the two chi-square terms.
  for (c in c(29000, 30500)) {
    o <- call_ruben(c(1, 2), c(10000L, 10000L), c = c, mode = 0, eps = 1e-10)
    conv <- integrate(function(x) dchisq(x, 1e4) * pchisq((c - x) / 2, 1e4), 8000, 12000,
                      rel.tol = 1e-12)$value
    expect_identical(o$fault, 0L)
    expect_lt(abs(o$result - conv), 1e-8)
  }
})

test_that("probQsupx integrates on the scale of the form's spread", {
  # Unscaled, the integrand's features for these forms sit at u near 1e-5 or
  # 1e6, where the integrator's map of (0, inf) does not look.
  cases <- list(list(lambda = 1, h = 1e9, x = 1e9 + c(-2, 0.5, 3) * sqrt(2e9)),
                list(lambda = 1e-6, h = 3, x = 1e-6 * c(0.5, 3, 9)),
                list(lambda = 1e6, h = 4, x = 1e6 * c(0.5, 3, 9)))
  for (cs in cases) for (x in cs$x) {
    o <- call_imhof(x, cs$lambda, h = cs$h, epsabs = 1e-9, epsrel = 1e-9, limit = 10000L)
    expect_lt(abs(o$Qx - pchisq(x / cs$lambda, cs$h, lower.tail = FALSE)), 1e-7,
              label = sprintf("lambda %g, h %g, x %g", cs$lambda, cs$h, x))
  }
})

test_that("points sharing a form share its series weights and get ruben's bits", {
  # Points in an order where later ones need fewer and then more terms than
  # those before; each must equal ruben called on its own.
  lambda <- c(1, 0.6, 0.3, 0.05)
  mult <- c(1L, 2L, 1L, 3L)
  delta <- c(0, 1.5, 0.2, 0)
  q <- c(8, 0.3, 25, 2, 60, 0.05)
  for (mode in c(0, 1)) {
    shared <- .Call(Brenvik:::C_rubenPoints, q, lambda, mult, delta, mode, 5000L, 1e-11)
    alone <- vapply(q, function(c) {
      o <- call_ruben(lambda, mult, delta, c = c, mode = mode, maxit = 5000L, eps = 1e-11)
      c(o$result, o$density, o$fault)
    }, double(3))
    expect_identical(shared$value, alone[1, ])
    expect_identical(shared$density, alone[2, ])
    expect_identical(shared$fault, as.integer(alone[3, ]))
  }
})
