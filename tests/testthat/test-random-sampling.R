# Goodness of fit of every sampling regime against exact probabilities
# computed another way: dhyper, the closed form of Fisher's weights and the
# draw-by-draw recursion of Wallenius' urn.

probe <- function(method, count, n, m, N, odds = 1, accuracy = 1e-8)
  .Call(Brenvik:::C_probeRandom, method, as.integer(count), as.integer(n),
        as.integer(m), as.integer(N), as.double(odds), as.double(accuracy))

test_that("each sampling method draws from its exact distribution", {
  cases <- list(
    # central: inversion, two equal modes, a reflected m; ratio-of-uniforms
    # with and without both reflections
    list(fun = "Hypergeometric", n = 30, m = 50, N = 200, ref = "central"),
    list(fun = "Hypergeometric", n = 21, m = 50, N = 100, ref = "central"),
    list(fun = "Hypergeometric", n = 50, m = 600, N = 660, ref = "central"),
    list(fun = "Hypergeometric", n = 300, m = 500, N = 2000, ref = "central"),
    list(fun = "Hypergeometric", n = 1500, m = 1200, N = 2000, ref = "central"),
    # Fisher's: inversion, inversion after a reflection (inverted odds),
    # ratio-of-uniforms, with reflections, and for extreme odds in a small urn
    list(fun = "FishersNCHyp", n = 20, m = 40, N = 100, odds = 2),
    list(fun = "FishersNCHyp", n = 25, m = 900, N = 1000, odds = 0.3),
    list(fun = "FishersNCHyp", n = 300, m = 500, N = 2000, odds = 0.7),
    list(fun = "FishersNCHyp", n = 1500, m = 1200, N = 2000, odds = 3),
    list(fun = "FishersNCHyp", n = 20, m = 40, N = 100, odds = 2e5),
    # Wallenius': urn, table, ratio-of-uniforms at moderate and high odds,
    # and the inversion that takes over for a small variance
    list(fun = "WalleniusNCHyp", n = 20, m = 30, N = 70, odds = 3),
    list(fun = "WalleniusNCHyp", n = 40, m = 80, N = 200, odds = 0.5),
    list(fun = "WalleniusNCHyp", n = 300, m = 400, N = 1000, odds = 2.5),
    list(fun = "WalleniusNCHyp", n = 200, m = 150, N = 1000, odds = 8),
    list(fun = "WalleniusNCHyp", n = 400, m = 600, N = 1000, odds = 0.15),
    list(fun = "WalleniusNCHyp", n = 100, m = 8, N = 2000, odds = 2)
  )
  for (cs in cases) {
    ref <- switch(sub("NCHyp", "", cs$fun),
                  Hypergeometric = central_pmf(cs$n, cs$m, cs$N),
                  Fishers = fishers_pmf(cs$n, cs$m, cs$N, cs$odds),
                  Wallenius = wallenius_pmf(cs$n, cs$m, cs$N, cs$odds))
    set.seed(20261222)
    x <- probe(cs$fun, 1e5, cs$n, cs$m, cs$N, if (is.null(cs$odds)) 1 else cs$odds)
    expect_gt(gof_pvalue(x, ref), 1e-5,
              label = sprintf("%s(%g, %g, %g, %g)", cs$fun, cs$n, cs$m, cs$N,
                              if (is.null(cs$odds)) 1 else cs$odds))
  }
})

test_that("the dispatchers choose their method by the size of the problem", {
  # Each dispatcher call must give what the chosen method gives for the same
  # uniform numbers. Parameters need no reduction, so both see the same urn.
  cases <- list(
    list(fun = "Hypergeometric", via = "HypInversionMod", n = 70, m = 340, N = 680),
    list(fun = "Hypergeometric", via = "HypRatioOfUnifoms", n = 71, m = 340, N = 680),
    list(fun = "Hypergeometric", via = "HypRatioOfUnifoms", n = 70, m = 340, N = 681),
    list(fun = "FishersNCHyp", via = "FishersNCHypInversion", n = 29, m = 500, N = 1023, odds = 1.5),
    list(fun = "FishersNCHyp", via = "FishersNCHypRatioOfUnifoms", n = 30, m = 500, N = 1023, odds = 1.5),
    list(fun = "FishersNCHyp", via = "FishersNCHypRatioOfUnifoms", n = 29, m = 500, N = 1024, odds = 1.5),
    list(fun = "FishersNCHyp", via = "FishersNCHypRatioOfUnifoms", n = 20, m = 40, N = 100, odds = 1e-5),
    list(fun = "FishersNCHyp", via = "FishersNCHypRatioOfUnifoms", n = 20, m = 40, N = 100, odds = 1e5),
    list(fun = "FishersNCHyp", via = "FishersNCHypInversion", n = 20, m = 40, N = 100, odds = 0.99e5),
    list(fun = "WalleniusNCHyp", via = "WalleniusNCHypUrn", n = 29, m = 100, N = 340, odds = 2),
    list(fun = "WalleniusNCHyp", via = "WalleniusNCHypTable", n = 30, m = 100, N = 333, odds = 2),
    list(fun = "WalleniusNCHyp", via = "WalleniusNCHypRatioOfUnifoms", n = 40, m = 100, N = 250, odds = 2),
    list(fun = "WalleniusNCHyp", via = "WalleniusNCHypRatioOfUnifoms", n = 300, m = 400, N = 1000, odds = 0.4)
  )
  for (cs in cases) {
    odds <- if (is.null(cs$odds)) 1 else cs$odds
    set.seed(7)
    a <- probe(cs$fun, 300, cs$n, cs$m, cs$N, odds)
    set.seed(7)
    b <- probe(cs$via, 300, cs$n, cs$m, cs$N, odds)
    expect_identical(a, b, label = sprintf("%s(%g, %g, %g, %g)", cs$fun, cs$n, cs$m, cs$N, odds))
  }
  # Ratio-of-uniforms on a peak of variance below 4 is the inversion.
  set.seed(3)
  a <- probe("WalleniusNCHypRatioOfUnifoms", 300, 100, 8, 2000, 2)
  set.seed(3)
  expect_identical(a, probe("WalleniusNCHypInversion", 300, 100, 8, 2000, 2))
})

test_that("the reductions make the central and Fisher's samplers symmetric in n and m", {
  for (cs in list(c(30, 120, 400, 1), c(500, 1300, 2000, 1), c(25, 900, 1000, 0.3),
                  c(300, 1700, 2000, 4))) {
    fun <- if (cs[4] == 1) "Hypergeometric" else "FishersNCHyp"
    set.seed(11)
    a <- probe(fun, 200, cs[1], cs[2], cs[3], cs[4])
    set.seed(11)
    expect_identical(a, probe(fun, 200, cs[2], cs[1], cs[3], cs[4]))
  }
  # odds 1 is the central sampler, uniform for uniform
  set.seed(5)
  a <- probe("FishersNCHyp", 200, 40, 60, 300, 1)
  set.seed(5)
  b <- probe("WalleniusNCHyp", 200, 40, 60, 300, 1)
  set.seed(5)
  expect_identical(a, probe("Hypergeometric", 200, 40, 60, 300))
  expect_identical(b, a)
})

test_that("the entry points' table path inverts the exact distribution", {
  cases <- list(
    list(fun = rFNCHypergeo, m1 = 60, m2 = 90, n = 50, odds = 2.5,
         ref = fishers_pmf(50, 60, 150, 2.5)),
    list(fun = rWNCHypergeo, m1 = 300, m2 = 700, n = 250, odds = 0.6,
         ref = wallenius_pmf(250, 300, 1000, 0.6)),
    list(fun = rFNCHypergeo, m1 = 400, m2 = 600, n = 300, odds = 1,
         ref = central_pmf(300, 400, 1000))
  )
  for (cs in cases) {
    set.seed(99)
    x <- cs$fun(1e5, cs$m1, cs$m2, cs$n, cs$odds)
    expect_gt(gof_pvalue(x, cs$ref), 1e-5)
    # One uniform per variate, inverted through the cumulative probabilities:
    # the exact cumulative distribution gives the same values, once the table
    # is accurate enough that no uniform falls between the two.
    set.seed(99)
    x <- cs$fun(2000, cs$m1, cs$m2, cs$n, cs$odds, precision = 1e-10)
    state <- .Random.seed
    set.seed(99)
    u <- runif(2000)
    expect_identical(.Random.seed, state)
    expect_identical(x, cs$ref$x[findInterval(u, cumsum(cs$ref$p)) + 1L])
  }
})

test_that("Fisher's sampler stays on the distribution for odds next to 1", {
  # In 2e9 items the hat of an odds of 1 + 1e-12 must sit where the central
  # distribution does; mean and variance of the draws within 5 standard errors.
  n <- 5e8
  mu <- n / 4
  v <- n * 0.25 * 0.75 * 0.75 * 2e9 / (2e9 - 1)
  for (odds in c(1 + 1e-12, 1 - 1e-13, 1 + 1e-15)) {
    set.seed(4)
    x <- probe("FishersNCHyp", 2e4, n, n, 2e9, odds)
    expect_lt(abs(mean(x) - mu) / sqrt(v / 2e4), 5)
    expect_lt(abs(var(x) / v - 1), 5 * sqrt(2 / 2e4))
  }
})

test_that("Fisher's sampler stays on the distribution for large odds", {
  # The approximate mean comes from a discriminant that is a small
  # difference of huge squares here; the draws must still fit the exact
  # probabilities, taken on the values n - 0:1000 that hold all the mass.
  for (cs in list(c(1e9, 1e9, 2e9, 1e17), c(1e9, 1e9, 2e9, 1e16), c(1e8, 1e8, 2e9, 1e12))) {
    n <- cs[1]; m <- cs[2]; N <- cs[3]; odds <- cs[4]
    x <- n - 0:1000
    lw <- lchoose(m, x) + lchoose(N - m, n - x) + x * log(odds)
    ref <- list(x = x, p = exp(lw - max(lw)))
    set.seed(12)
    expect_gt(gof_pvalue(probe("FishersNCHyp", 2e4, n, m, N, odds), ref), 1e-5,
              label = sprintf("FishersNCHyp(%g, %g, %g, %g)", n, m, N, odds))
  }
  # Urns whose every other value has probability below 1e-12: mean = n = m
  # exactly, a discriminant rounded below 0, and squares that overflow (the
  # last two after the reflection that inverts the odds).
  for (cs in list(c(50, 50, 100, 1e40, 50), c(50, 50, 200, 10^16.25, 50),
                  c(50, 150, 200, 1e-160, 0), c(5e8, 15e8, 2e9, 1e-300, 0))) {
    set.seed(12)
    expect_identical(probe("FishersNCHyp", 200, cs[1], cs[2], cs[3], cs[4]),
                     rep(as.integer(cs[5]), 200))
  }
  expect_identical(rFNCHypergeo(4, 50, 50, 50, 1e16), rep(50L, 4))
})

test_that("the inversion methods and the urn map uniforms to variates in their order", {
  # The value for a uniform u is the first in search order at which the
  # running sum of probabilities exceeds u.
  invert <- function(u, order, ref) {
    cum <- cumsum(ref$p[match(order, ref$x)])
    as.integer(order[findInterval(u, cum) + 1L])
  }
  below <- function(x) rev(seq_len(x)) - 1
  alternate <- function(first, down, up) {
    k <- max(length(down), length(up))
    c(first, na.omit(c(rbind(down[seq_len(k)], up[seq_len(k)]))))
  }
  set.seed(31)
  u <- runif(3000)

  # Central chop-down from the mode, the lower of two equal modes first
  # (n = 21, m = 50, N = 100 has modes 10 and 11).
  for (cs in list(c(21, 50, 100), c(30, 50, 200), c(9, 9, 18))) {
    n <- cs[1]; m <- cs[2]; N <- cs[3]
    p <- (m + 1) / (N + 2)
    modef <- (n + 1) * p
    mode <- trunc(modef) - (modef == trunc(modef) && p == 0.5)
    bound <- min(n, trunc(modef + 11 * sqrt(modef * (1 - p) * (1 - n / N) + 1)))
    order <- c(alternate(mode, below(mode), (mode + 1):(2 * mode)),
               if (2 * mode + 1 <= bound) (2 * mode + 1):bound)
    set.seed(31)
    expect_identical(probe("HypInversionMod", 3000, n, m, N),
                     invert(u, order, central_pmf(n, m, N)))
  }

  # Fisher's chop-down from 0
  set.seed(31)
  expect_identical(probe("FishersNCHypInversion", 3000, 20, 40, 100, 2),
                   invert(u, 0:20, fishers_pmf(20, 40, 100, 2)))

  # Wallenius' table, in ascending order
  ref <- wallenius_pmf(40, 80, 200, 0.5)
  set.seed(31)
  expect_identical(probe("WalleniusNCHypTable", 3000, 40, 80, 200, 0.5),
                   invert(u, ref$x, ref))

  # Wallenius' inversion alternates outward from the approximate mean, the
  # root of (1 - mu/m)^(1/odds) = 1 - (n - mu)/(N - m).
  n <- 100; m <- 8; N <- 2000; odds <- 2
  mu <- uniroot(function(mu) (1 - mu / m)^(1 / odds) - 1 + (n - mu) / (N - m),
                c(0, m), tol = 1e-12)$root
  start <- trunc(mu)
  set.seed(31)
  expect_identical(probe("WalleniusNCHypInversion", 3000, n, m, N, odds),
                   invert(u, alternate(start, below(start), (start + 1):m),
                          wallenius_pmf(n, m, N, odds)))

  # The urn, one uniform per item taken
  n <- 20; m <- 30; N <- 70; odds <- 3
  set.seed(31)
  x <- probe("WalleniusNCHypUrn", 300, n, m, N, odds)
  set.seed(31)
  v <- runif(300 * n)
  used <- 0
  urn <- integer(300)
  for (i in 1:300) {
    m1 <- m; m2 <- N - m; k <- 0L
    for (j in seq_len(n)) {
      used <- used + 1
      if (m1 * odds > v[used] * (m1 * odds + m2)) {
        k <- k + 1L; m1 <- m1 - 1
        if (m1 == 0) break
      } else {
        m2 <- m2 - 1
        if (m2 == 0) { k <- k + n - j; break }
      }
    }
    urn[i] <- k
  }
  expect_identical(x, urn)
})
