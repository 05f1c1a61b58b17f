# Multivariate Wallenius' distribution against the urn itself, draw by draw.

# P(x) for every count vector x of n draws: after each draw, the chance of
# each vector of counts of all colors but the last (the last holds the rest),
# kept as one flat array with a stride per color.
ref_mwnc <- function(m, odds, n) {
  k <- length(m)
  dims <- pmin(m[-k], n) + 1
  grid <- as.matrix(expand.grid(lapply(dims, function(d) seq_len(d) - 1L)))
  stride <- cumprod(c(1, dims))[seq_len(k - 1)]
  s <- rowSums(grid)
  p <- numeric(nrow(grid))
  p[1] <- 1
  for (d in seq_len(n)) {
    xk <- d - 1 - s
    ok <- p > 0
    w <- sweep(-grid, 2, m[-k], "+") * rep(odds[-k], each = nrow(grid))
    wk <- (m[k] - xk) * odds[k]
    W <- rowSums(w) + wk
    q <- numeric(length(p))
    for (i in seq_len(k - 1)) {
      src <- which(ok & grid[, i] < dims[i] - 1 & w[, i] > 0)
      q[src + stride[i]] <- q[src + stride[i]] + p[src] * w[src, i] / W[src]
    }
    src <- which(ok & wk > 0)
    q[src] <- q[src] + p[src] * wk[src] / W[src]
    p <- q
  }
  xk <- n - s
  keep <- p > 0 & xk >= 0 & xk <= m[k]
  list(x = rbind(t(grid[keep, , drop = FALSE]), xk[keep]), p = p[keep])
}

# The variance about the nearest whole count, so that one of 1e-30 keeps its digits.
ref_moments <- function(r) {
  mu <- as.vector(r$x %*% r$p)
  d <- r$x - round(mu)
  cbind(mean = mu, var = as.vector(d^2 %*% r$p) - as.vector(d %*% r$p)^2)
}

probe <- function(name, m, odds, n, accuracy, x = 0L) {
  .Call(Brenvik:::C_probeMultiWallenius, name, as.integer(m), as.double(odds), as.integer(n),
        as.double(accuracy), array(as.integer(x), dim(as.matrix(x))))
}

# The method the engine's rules choose for each column of x.
chosen_method <- function(m, odds, x, accuracy) {
  complete <- x == m | (odds == 0 & x == 0)
  if (length(unique(odds)) == 1L) return(rep("central", ncol(x)))
  taken <- colSums(x > 0)
  all_complete <- colSums(!complete) == 0
  out <- ifelse(all_complete, "complete", ifelse(taken == 1, "binoexpand", NA))
  rest <- is.na(out)
  if (any(rest)) {
    fp <- probe("findpars", m, odds, sum(x[, 1]), accuracy, x[, rest, drop = FALSE])
    w <- fp[3, ]
    laplace <- w < 0.04 & fp[4, ] < 10 & (colSums(complete[, rest, drop = FALSE]) == 0 | w > 0.004)
    out[rest] <- ifelse(laplace, "laplace", "integrate")
  }
  out
}

# Relative to the reference, with an absolute floor far below the precision
# for values that the integration leaves out (integrand below e^-50).
expect_probabilities <- function(got, want, rel, label) {
  bad <- which(!(abs(got - want) <= rel * want + 1e-15))
  expect(length(bad) == 0,
         if (length(bad)) sprintf("%s: %d of %d off, worst %.3g relative", label, length(bad),
                                  length(want), max(abs(got / want - 1)[bad])))
}

# Urns that send probabilities down every method of three or more colors.
urns <- list(
  list(m = c(40, 60, 80), odds = c(1, 2, 3), n = 60, methods = "integrate"),
  list(m = c(12, 15, 10, 8, 9), odds = c(1, 2, 0.5, 4, 1.5), n = 30, methods = "integrate"),
  list(m = c(100, 150, 200), odds = c(1, 2, 3), n = 150, methods = "laplace"),
  # w below 0.02 with most of the weight taken: symmetric integration steps
  list(m = c(10, 200, 1000), odds = c(1000, 2, 1), n = 600, methods = "integrate"),
  # a heavy color taken whole, peak wider than 0.004: still Laplace
  list(m = c(20, 100, 2000), odds = c(50, 5, 1), n = 400, methods = "laplace"),
  list(m = c(200, 5, 200), odds = c(1, 50, 3), n = 30, methods = c("binoexpand", "integrate")),
  list(m = c(20, 30, 25, 15), odds = c(2, 2, 2, 2), n = 30, methods = "central"))
refs <- lapply(urns, function(u) ref_mwnc(u$m, u$odds, u$n))

test_that("probabilities match the urn on every method", {
  for (i in seq_along(urns)) {
    u <- urns[[i]]
    r <- refs[[i]]
    label <- paste(u$m, collapse = ",")
    methods <- chosen_method(u$m, u$odds, r$x, 1e-10)
    expect_true(all(u$methods %in% methods), label = label)
    got <- dMWNCHypergeo(r$x, u$m, u$n, u$odds, precision = 1e-10)
    expect_probabilities(got, r$p, 1e-8, label)
    # The entry point gives each method's own probability, bit for bit, on
    # a fresh object (an object starts each search for r where the last one
    # ended); the R function takes its own integral on the log scale.
    for (meth in intersect(methods, c("laplace", "integrate", "binoexpand"))) {
      cols <- which(methods == meth)
      for (j in cols[unique(round(seq(1, length(cols), length.out = 10)))])
        expect_identical(probe(meth, u$m, u$odds, u$n, 1e-10, r$x[, j]),
                         .Call(Brenvik:::C_dMWNCHypergeo, as.integer(r$x[, j]),
                               as.integer(u$m), as.integer(u$n), as.double(u$odds), 1e-10),
                         label = paste(label, meth, j))
    }
  }
})

test_that("probabilities keep their digits at spread odds and their logs beyond the doubles", {
  # Odds 5e9 apart: the entry point's methods were 2% off at (4, 21, 25).
  u <- list(m = c(30, 40, 25), odds = c(1e-6, 1, 5000), n = 50)
  r <- ref_mwnc(u$m, u$odds, u$n)
  keep <- r$p > 1e-290
  got <- dMWNCHypergeo(r$x[, keep], u$m, u$n, u$odds)
  expect_lt(max(abs(got / r$p[keep] - 1)), 1e-10)
  # All of the second color: the product of the draws' chances, e^-4495.
  k <- 0:1999
  expect_equal(dMWNCHypergeo(c(0, 2000, 0), c(2000, 2000, 5), 2000, c(3, 1, 1), log = TRUE),
               sum(log((2000 - k) / (3 * 2000 + 2000 - k + 5))), tolerance = 1e-12)
  # Colors of 1e8 to 6e8 items, two of them alike: the pooled univariate
  # distribution times the central split. The logs of the binomial
  # coefficients alone, near 1e9, kept 1e-7 of the log.
  m <- c(4e8, 6e8, 1e8)
  x1 <- c(300696203, 300761086, 300782714, 300789923, 300818760)  # -12 to 5 sd
  x2 <- c(256558219, 256484444, 256471959, 256489992, 256392642)
  x <- rbind(x1, x2, 6e8 - x1 - x2)
  ref <- dWNCHypergeo(x1, m[1], m[2] + m[3], 6e8, 2.5, log = TRUE) +
    dhyper(x2, m[2], m[3], 6e8 - x1, log = TRUE)
  expect_lt(max(abs(dMWNCHypergeo(x, m, 6e8, c(2.5, 1, 1), log = TRUE) - ref)), 1e-10)
})

test_that("Laplace's method and integration agree where both apply", {
  # A consistency check between the two methods on one urn.
  u <- urns[[3]]
  x <- refs[[3]]$x[, refs[[3]]$p > 1e-6]
  expect_equal(probe("integrate", u$m, u$odds, u$n, 1e-10, x),
               probe("laplace", u$m, u$odds, u$n, 1e-10, x), tolerance = 1e-9)
})

test_that("equal weights give the multivariate central hypergeometric", {
  m <- c(a = 20, b = 30, c = 25, d = 15)
  x <- cbind(c(8, 10, 7, 5), c(0, 15, 0, 15), c(20, 0, 10, 0))
  central <- apply(x, 2, function(xi) exp(sum(lchoose(m, xi)) - lchoose(sum(m), 30)))
  expect_equal(dMWNCHypergeo(x, m, 30, precision = 1e-10), central, tolerance = 1e-12)
  expect_equal(dMWNCHypergeo(x, m, 30, rep(7.5, 4)), central, tolerance = 1e-12)
  mo <- momentsMWNCHypergeo(m, 30, precision = 1e-10)
  N <- sum(m)
  expect_equal(mo[, "mean"], 30 * m / N, tolerance = 1e-10)
  expect_equal(mo[, "var"], 30 * m / N * (1 - m / N) * (N - 30) / (N - 1), tolerance = 1e-9)
  # The approximation solves its equation to 1e-5.
  expect_equal(meanMWNCHypergeo(m, 30, precision = 0.5), 30 * m / N, tolerance = 1e-6)
})

test_that("two colors are the univariate distribution", {
  x <- rbind(0:12, 12:0)
  for (odds in list(c(2.5, 1), c(3, 1.5), c(1e-3, 1), c(0, 1))) {
    ratio <- odds[1] / odds[2]
    expect_equal(dMWNCHypergeo(x, c(15, 20), 12, odds, precision = 1e-10),
                 dWNCHypergeo(0:12, 15, 20, 12, ratio, precision = 1e-10), tolerance = 1e-12,
                 label = paste(odds, collapse = "/"))
    mo <- momentsMWNCHypergeo(c(15, 20), 12, odds, precision = 1e-10)
    expect_equal(mo[, "mean"], c(1, -1) * meanWNCHypergeo(15, 20, 12, ratio, 1e-10) + c(0, 12),
                 tolerance = 1e-9)
    expect_equal(mo[, "var"], rep(varWNCHypergeo(15, 20, 12, ratio, 1e-10), 2),
                 tolerance = 1e-8)
  }
  # Variances of 1e-8 and 1e-17, against the urn's recursion, at the default
  # precision and beside an empty and a weightless color: the enumeration's
  # mass cut left 4e-4 of the first.
  for (u in list(list(m = c(5, 30), odds = c(23.56031, 1), n = 27),
                 list(m = c(60, 0, 34, 9), odds = c(0.01012526, 1, 1, 0), n = 68))) {
    keep <- u$m > 0 & u$odds > 0
    want <- matrix(0, length(u$m), 2)
    want[keep, ] <- ref_moments(ref_mwnc(u$m[keep], u$odds[keep], u$n))
    got <- unname(momentsMWNCHypergeo(u$m, u$n, u$odds))
    expect_lt(max(abs(got - want) / pmax(want, 1e-300)), 1e-11)
  }
  # A weightless second color: all of it is left.
  expect_identical(dMWNCHypergeo(cbind(c(5, 0), c(4, 1)), c(8, 6), 5, c(2, 0)), c(1, 0))
  # The far tail at the default precision, against the urn drawn in logs:
  # values from 2e-9 down to 1e-13 and, on the log scale, below the double
  # range.
  cases <- list(list(m = c(28, 18), n = 35, odds = c(0.08033286, 0.2336993), x = 25:28),
                list(m = c(600, 500), n = 550, odds = c(40, 1), x = 50:53))
  for (cs in cases) {
    ref <- wallenius_ln_pmf(cs$m[1], cs$m[2], cs$n, cs$odds[1] / cs$odds[2])[cs$x + 1]
    x <- rbind(cs$x, cs$n - cs$x)
    expect_equal(dMWNCHypergeo(x, cs$m, cs$n, cs$odds, log = TRUE), ref, tolerance = 1e-10)
    expect_equal(dMWNCHypergeo(x, cs$m, cs$n, cs$odds), exp(ref), tolerance = 1e-9)
  }
})

# Skewed and degenerate urns: the ends of n, empty colors, zero weights, one
# color holding almost all the weight, and weights from 1e-100 to 1e100.
edges <- list(
  list(m = c(5, 6, 7), odds = c(1, 2, 3), n = 0),
  list(m = c(5, 6, 7), odds = c(1, 2, 3), n = 18),
  list(m = c(5, 6, 7), odds = c(1, 2, 3), n = 17),
  list(m = c(30, 40, 50), odds = c(1, 2, 3), n = 119),
  list(m = c(5, 0, 7, 0), odds = c(1, 2, 3, 1), n = 11),
  list(m = c(8, 5, 7), odds = c(1, 0, 3), n = 15),
  list(m = c(8, 5, 7, 6), odds = c(1, 0, 3, 2), n = 12),
  list(m = c(15, 12, 20, 9), odds = c(1e6, 1, 3, 1), n = 20),
  list(m = c(30, 40, 50), odds = c(1e-100, 1, 1e100), n = 60),
  list(m = c(30, 40, 50), odds = c(1e100, 1e99, 1e-100), n = 119),
  list(m = c(5, 3, 7, 4), odds = c(1e-100, 1, 1e100, 1), n = 14),
  list(m = c(1, 1, 1, 1), odds = c(1e-100, 1e-30, 1e30, 1e100), n = 2),
  list(m = c(100, 100, 100), odds = c(1, 1 + 1e-12, 1 - 1e-12), n = 150))

test_that("skewed and degenerate urns match the urn, probabilities and moments", {
  for (u in edges) {
    r <- ref_mwnc(u$m, u$odds, u$n)
    label <- sprintf("m = %s, odds = %s, n = %d", paste(u$m, collapse = ","),
                     paste(u$odds, collapse = ","), u$n)
    got <- dMWNCHypergeo(r$x, u$m, u$n, u$odds, precision = 1e-10)
    expect_probabilities(got, r$p, 1e-8, label)
    mo <- momentsMWNCHypergeo(u$m, u$n, u$odds, precision = 1e-10)
    want <- ref_moments(r)
    expect_equal(unname(mo[, "mean"]), want[, "mean"], tolerance = 1e-8, label = label)
    expect_equal(unname(mo[, "var"]), want[, "var"], tolerance = 1e-7, label = label)
    # Colors whose count cannot vary get it and variance 0 exactly.
    fixed <- apply(r$x, 1, function(v) all(v == v[1]))
    expect_identical(unname(mo[fixed, "mean"]), as.double(r$x[fixed, 1]), label = label)
    expect_identical(unname(mo[fixed, "var"]), rep(0, sum(fixed)), label = label)
    expect_true(all(mo[, "var"] >= 0), label = label)
  }
  # n = 0 and n = N have one outcome, of probability 1 exactly.
  expect_identical(dMWNCHypergeo(c(0, 0, 0), c(5, 6, 7), 0, c(1, 2, 3)), 1)
  expect_identical(dMWNCHypergeo(c(5, 6, 7), c(5, 6, 7), 18, c(1, 2, 3)), 1)
  expect_identical(dMWNCHypergeo(cbind(c(5, 6, 6), c(6, 6, 5)), c(5, 6, 7), 17, c(1, 2, 3))[2], 0)
})

test_that("weights near the ends of the double range act by their ratios", {
  # Scaled by powers of 2, so the ratios stay exact; the engine scales the
  # first two back near 1, where sums of items times weights and its r in
  # the weights' units stay in range.
  m <- c(6, 9, 4, 7)
  odds <- c(1, 2.5, 0.375, 0)
  x <- cbind(c(3, 6, 1, 0), c(6, 2, 2, 0), c(0, 9, 1, 0), c(2, 4, 4, 0))
  p <- dMWNCHypergeo(x, m, 10, odds, precision = 1e-10)
  mo <- momentsMWNCHypergeo(m, 10, odds, precision = 1e-10)
  for (scale in 2^c(1000, -1040, 400)) {
    expect_equal(dMWNCHypergeo(x, m, 10, odds * scale, precision = 1e-10), p,
                 tolerance = 1e-12, label = scale)
    expect_equal(momentsMWNCHypergeo(m, 10, odds * scale, precision = 1e-10), mo,
                 tolerance = 1e-12, label = scale)
    expect_equal(momentsMWNCHypergeo(m, 10, odds * scale, precision = 0.5),
                 momentsMWNCHypergeo(m, 10, odds, precision = 0.5), tolerance = 1e-12)
  }
  # An empty color's weight plays no part, however large.
  expect_equal(dMWNCHypergeo(rbind(x, 0), c(m, 0), 10, c(odds, 1e300), precision = 1e-10), p,
               tolerance = 1e-12)
  # Weights whose ratios leave the double range are refused, unless nothing
  # is taken.
  expect_error(dMWNCHypergeo(c(1, 1, 1), c(2, 2, 2), 3, c(1e-200, 1, 1e200)),
               "odds more than 1e250 apart: their ratios must stay within 1e250", fixed = TRUE)
  expect_identical(dMWNCHypergeo(c(0, 0, 0), c(2, 2, 2), 0, c(1e-200, 1, 1e200)), 1)
})

test_that("exact moments match the urn and hold the mass they promise", {
  for (i in seq_along(urns)) {
    u <- urns[[i]]
    want <- ref_moments(refs[[i]])
    mo <- momentsMWNCHypergeo(u$m, u$n, u$odds, precision = 1e-10)
    expect_equal(unname(mo[, "mean"]), want[, "mean"], tolerance = 1e-8)
    expect_equal(unname(mo[, "var"]), want[, "var"], tolerance = 1e-8)
    # At the default precision the enumeration leaves out less than 1e-7 of
    # the mass, where one stop per walk alone left out some 30 times more;
    # the variance errs by about that mass times the squared distance of
    # the counts left out.
    k <- length(u$m)
    raw <- probe("moments", u$m, u$odds, u$n, 1e-7)
    expect_lt(abs(1 - raw[2 * k + 1]), 1e-7)
    expect_equal(raw[seq_len(k)], want[, "mean"], tolerance = 1e-7)
    expect_equal(raw[k + seq_len(k)], want[, "var"], tolerance = 1e-5)
  }
  # n = 0: the one vector of zeros.
  raw <- probe("moments", c(4, 5, 6), c(1, 2, 3), 0, 1e-7)
  expect_identical(raw, c(0, 0, 0, 0, 0, 0, 1, 1))
})

test_that("exact moments of many colors come from the items' ring times", {
  rings <- function(u, budget = Inf) .Call(Brenvik:::C_momentsMWNCrings, as.integer(u$m),
                                           as.integer(u$n), as.double(u$odds), 1e-7, budget)
  # Against the urn's recursion, a variance of 2e-24 among them.
  cases <- c(urns[c(1, 2, 3, 7)], list(list(m = c(15, 12, 20, 9), odds = c(1e6, 1, 3, 1), n = 20),
                                       list(m = c(5, 8, 12, 20, 6, 9), odds = c(0.2, 0.5, 1, 2, 3, 5),
                                            n = 25)))
  # Empty and weightless colors keep 0, single items, one taken.
  cases <- c(cases, list(list(m = c(5, 0, 7, 0, 3), odds = c(1, 2, 3, 1, 0.5), n = 4),
                         list(m = c(8, 5, 7, 6), odds = c(1, 0, 3, 2), n = 12),
                         list(m = rep(1, 6), odds = 1:6, n = 3),
                         list(m = c(5, 3, 7, 4), odds = 1:4, n = 1)))
  for (u in cases) {
    keep <- u$m > 0 & u$odds > 0
    want <- matrix(0, length(u$m), 2)
    want[keep, ] <- ref_moments(ref_mwnc(u$m[keep], u$odds[keep], u$n))
    got <- rings(u)
    expect_false(is.null(got))
    expect_lt(max(abs(got - want) / pmax(want, 1e-300)), 1e-12, label = paste(u$m, collapse = ","))
  }
  # Ten colors in three groups of equal weight: within a group the items are
  # alike, so the pooled urn's recursion and a central split give each
  # color's moments. The enumeration took minutes here.
  m <- c(5, 12, 9, 20, 7, 15, 11, 6, 18, 10)
  g <- c(1, 1, 1, 1, 2, 2, 2, 3, 3, 3)
  weight <- c(0.4, 1, 2.5)
  M <- as.vector(tapply(m, g, sum))
  pooled <- ref_mwnc(M, weight, 40)
  group <- ref_moments(pooled)
  f <- m / M[g]
  within <- as.vector((pooled$x * (M - pooled$x)) %*% pooled$p)[g] * f * (1 - f) / (M[g] - 1)
  want <- cbind(f * group[g, "mean"], within + f^2 * group[g, "var"])
  expect_lt(max(abs(momentsMWNCHypergeo(m, 40, weight[g]) / want - 1)), 1e-12)
  # Where the enumeration costs less, or a variance would be the small
  # difference of two large parts (a count the others pin down), it answers.
  u <- list(m = c(300, 400, 250), odds = c(0.5, 1, 3), n = 500)
  expect_null(rings(u, NULL))
  expect_false(is.null(rings(u)))
  expect_null(rings(list(m = c(30, 40, 50), odds = c(1e-100, 1, 1e100), n = 60)))
})

test_that("the approximate moments behave at their edges", {
  m <- c(10, 0, 20, 15)
  odds <- c(2, 1, 0, 0.5)
  mo <- momentsMWNCHypergeo(m, 12, odds, precision = 0.5)
  # Empty and weightless colors are never taken.
  expect_identical(unname(mo[2:3, "mean"]), c(0, 0))
  expect_identical(unname(mo[2:3, "var"]), c(0, 0))
  expect_equal(sum(mo[, "mean"]), 12, tolerance = 1e-6)
  # The means solve sum m_i (1 - e^(t w_i)) = n for one t.
  t <- log(1 - mo[c(1, 4), "mean"] / m[c(1, 4)]) / odds[c(1, 4)]
  expect_equal(t[[1]], t[[2]], tolerance = 1e-12)
  # Precision 0.1 and above, and one that is not a number, take the
  # approximation; 0.05 the enumeration.
  approx <- momentsMWNCHypergeo(m, 12, odds, precision = 0.1)
  expect_identical(approx, mo)
  expect_identical(.Call(Brenvik:::C_momentsMWNCHypergeo, as.integer(m), 12L, odds, NaN),
                   unname(mo))
  expect_false(identical(momentsMWNCHypergeo(m, 12, odds, precision = 0.05), mo))
  expect_identical(meanMWNCHypergeo(c(a = 3, b = 4, c = 5), 0, c(1, 2, 3), precision = 0.5),
                   c(a = 0, b = 0, c = 0))
})

test_that("the R functions keep names, shapes and NA", {
  m <- c(red = 5, green = 7, blue = 9)
  odds <- c(1, 2.5, 0.3)
  x <- cbind(first = c(2, 5, 1), second = c(3, 3, 2), third = c(NA, 7, 1))
  p <- dMWNCHypergeo(x, m, 8, odds)
  expect_identical(names(p), colnames(x))
  expect_identical(p[[3]], NA_real_)
  expect_equal(p[1:2], c(first = dMWNCHypergeo(x[, 1], m, 8, odds),
                         second = dMWNCHypergeo(x[, 2], m, 8, odds)), tolerance = 1e-12)
  expect_equal(dMWNCHypergeo(x, m, 8, odds, log = TRUE), log(p))
  expect_length(dMWNCHypergeo(x[, 0, drop = FALSE], m, 8, odds), 0)
  mo <- momentsMWNCHypergeo(m, 8, odds)
  expect_identical(dimnames(mo), list(names(m), c("mean", "var")))
  expect_identical(meanMWNCHypergeo(m, 8, odds), mo[, "mean"])
  expect_identical(varMWNCHypergeo(m, 8, odds), mo[, "var"])
})

test_that("the entry points report their checks in order", {
  d <- function(x, m, n, odds, precision = 1e-7) {
    storage.mode(x) <- "integer"
    .Call(Brenvik:::C_dMWNCHypergeo, x, as.integer(m), n, as.double(odds), precision)
  }
  mom <- function(m, n, odds, precision = 1e-7)
    .Call(Brenvik:::C_momentsMWNCHypergeo, as.integer(m), n, as.double(odds), precision)
  big <- rep(1L, 10001)
  cases <- list(
    list(f = d, args = list(integer(), integer(), 1L, 1), msg = "Number of colors too small"),
    list(f = d, args = list(big, big, 1L, 1),
         msg = "Number of colors (10001) exceeds maximum (10000).\nYou may recompile the Brenvik package with a bigger value of MAXCOLORS in the file Makevars."),
    list(f = d, args = list(1:3, 1:3, 1:2, 1), msg = "Parameter n has wrong length"),
    list(f = d, args = list(1:3, 1:3, 6L, 1, c(1e-7, 1e-7)),
         msg = "Parameter precision has wrong length"),
    list(f = d, args = list(matrix(1L, 2, 2), 1:3, 6L, 1),
         msg = "matrix x must have one row for each color and one column for each sample"),
    list(f = d, args = list(1:2, 1:3, 6L, 1), msg = "Length of vectors x, m, and odds must be the same"),
    list(f = d, args = list(1:3, 1:3, 6L, 2), msg = "Length of odds vector must match length of m vector"),
    list(f = d, args = list(1:3, c(1L, -2L, 3L), 6L, c(1, 1, -1)), msg = "m[2] < 0"),
    list(f = d, args = list(1:3, c(1e9, 1.5e9, 3), 6L, c(1, -1, 1)), msg = "Integer overflow"),
    list(f = d, args = list(1:3, 1:3, -1L, c(1, NaN, 1)), msg = "Invalid value for odds[2]"),
    list(f = d, args = list(1:3, 1:3, -1L, c(1, 2, 3)), msg = "Negative parameter n"),
    list(f = d, args = list(1:3, 1:3, 7L, c(1, 2, 3)), msg = "n > sum(m): Taking more items than there are"),
    list(f = d, args = list(1:3, 1:3, 6L, c(1, 0, 3)), msg = "Not enough items with nonzero odds"),
    list(f = d, args = list(c(1, 1, 2), 1:3, 5L, c(1, 2, 3)), msg = "sum(x) = 4 must be equal to n = 5"),
    list(f = d, args = list(matrix(c(1, 2, 2, 1, 1, 2), 3), 1:3, 5L, c(1, 2, 3)),
         msg = "sum(x[,2]) = 4 must be equal to n = 5"),
    list(f = mom, args = list(integer(), 1L, 1), msg = "Number of colors too small"),
    list(f = mom, args = list(1:3, 1:2, 1), msg = "Parameter n has wrong length"),
    list(f = mom, args = list(1:3, 1L, 1, c(0, 0)), msg = "Parameter precision has wrong length"),
    list(f = mom, args = list(1:3, -1L, 2), msg = "Negative parameter n"),
    list(f = mom, args = list(1:3, 1L, 2), msg = "Length of odds vector must match length of m vector"),
    list(f = mom, args = list(c(1L, -2L, 3L), 1L, c(1, 1, 1)), msg = "m[2] < 0"),
    list(f = mom, args = list(1:3, 1L, c(1, Inf, 1)), msg = "Invalid value for odds[2]"),
    list(f = mom, args = list(1:3, 7L, c(1, 2, 3)), msg = "n > sum(m): Taking more items than there are"),
    list(f = mom, args = list(1:3, 6L, c(0, 2, 3)), msg = "Not enough items with nonzero odds"))
  for (cs in cases) expect_error(do.call(cs$f, cs$args), cs$msg, fixed = TRUE)
  # The R functions name the argument and the user's call.
  expect_error(dMWNCHypergeo(c(1, 2), c(3, 4), 1:2), "`n` must be a single number")
  err <- tryCatch(momentsMWNCHypergeo(c(3, 4), 2.5), error = identity)
  expect_identical(conditionMessage(err), "`n` must be a whole number")
  expect_identical(conditionCall(err), quote(momentsMWNCHypergeo(c(3, 4), 2.5)))
  err <- tryCatch(meanMWNCHypergeo(c(3, 4), 9), error = identity)
  expect_identical(conditionMessage(err), "n > sum(m): Taking more items than there are")
  expect_identical(conditionCall(err), quote(meanMWNCHypergeo(c(3, 4), 9)))
})

test_that("10000 colors go through in a small C stack", {
  sh <- Sys.which("sh")
  skip_if(sh == "", "no shell")
  script <- tempfile(fileext = ".R")
  out <- tempfile(fileext = ".rds")
  writeLines(c(
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(dirname(system.file(package = "Brenvik")))),
    "library(Brenvik)",
    "m <- rep(c(2L, 0L, 1L, 3L), 2500); odds <- rep(c(1, 2, 0.5, 4), 2500)",
    "x <- integer(10000); x[c(1, 4, 7)] <- c(1L, 2L, 1L)",
    "empty <- c(integer(9997), 3L, 4L, 5L)",
    "saveRDS(list(",
    "  p = dMWNCHypergeo(x, m, 4, odds, precision = 1e-10),",
    "  approx = momentsMWNCHypergeo(m, 4, odds, precision = 0.5),",
    "  one = momentsMWNCHypergeo(m, 1, odds),",
    "  empty = momentsMWNCHypergeo(empty, 5, c(rep(1, 9997), 1, 2, 3), precision = 1e-10)),",
    sprintf("  %s)", deparse(out))),
    script)
  log <- system2(sh, c("-c", shQuote(sprintf("ulimit -s 2048 && '%s' --vanilla -q -f '%s'",
                                             file.path(R.home("bin"), "R"), script))),
                 stdout = TRUE, stderr = TRUE)
  expect_true(file.exists(out), label = paste(log, collapse = "\n"))
  res <- readRDS(out)
  m <- rep(c(2, 0, 1, 3), 2500)
  odds <- rep(c(1, 2, 0.5, 4), 2500)
  # Colors with nothing taken and equal weights act as one color.
  merged <- dMWNCHypergeo(c(1, 2, 1, 0, 0, 0), c(2, 3, 1, 4998, 2499, 7497), 4,
                          c(1, 4, 0.5, 1, 0.5, 4), precision = 1e-10)
  expect_equal(res$p, merged, tolerance = 1e-9)
  expect_equal(sum(res$approx[, "mean"]), 4, tolerance = 1e-6)
  # One item taken: color i with probability m_i odds_i / sum(m odds).
  expect_equal(unname(res$one[, "mean"]), m * odds / sum(m * odds), tolerance = 1e-12)
  expect_equal(unname(res$empty[9998:10000, ]),
               unname(momentsMWNCHypergeo(3:5, 5, c(1, 2, 3), precision = 1e-10)),
               tolerance = 1e-9)
  expect_identical(unname(res$empty[1:9997, ]), matrix(0, 9997, 2))
})

test_that("probabilities next to 1 stay at most 1, and taking every weighted item gives exact means", {
  # Urns where one outcome holds nearly all the mass: the methods' own error
  # used to carry the value past 1 (up to 1.0000233 at precision 1e-3).
  cases <- list(
    list(x = c(0, 2, 125), m = c(29, 2, 147), n = 127, odds = c(0, 12.53741131418329, 1.00000000001),
         precision = 1e-3),
    list(x = c(27, 9, 26), m = c(27, 10, 26), n = 62, odds = c(1, 1.6742242505810507e-05, 1.193227098853155),
         precision = 1e-3),
    list(x = c(6, 9, 5), m = c(9, 9, 5), n = 20, odds = c(1e-100, 0.059791306558588872, 1.0004845191284899e-26),
         precision = 1e-7))
  for (cs in cases) {
    p <- do.call(dMWNCHypergeo, cs)
    expect_true(p <= 1 && p > 1 - 10 * cs$precision, label = paste(cs$x, collapse = "/"))
  }
  # With every item of nonzero weight taken, each such color's mean is its count.
  for (u in list(list(m = c(0, 1, 0), n = 1, odds = c(1, 1, 1)), list(m = c(2, 3, 4), n = 5, odds = c(1, 2, 0)))) {
    got <- momentsMWNCHypergeo(u$m, u$n, u$odds, precision = 0.1)
    expect_identical(unname(got[, "mean"]), ifelse(u$odds > 0, u$m, 0))
    expect_identical(unname(got[, "var"]), rep(0, 3))
  }
})
