# Conventions of the univariate R functions, as dhyper and qhyper keep them:
# recycling, NA, names and dims, failing elements, quantiles that invert the
# distribution function, and a precision that selects the table path.

fams <- list(
  F = list(d = dFNCHypergeo, p = pFNCHypergeo, q = qFNCHypergeo, C_d = Brenvik:::C_dFNCHypergeo,
           C_p = Brenvik:::C_pFNCHypergeo, C_q = Brenvik:::C_qFNCHypergeo,
           mean = meanFNCHypergeo, mode = modeFNCHypergeo, r = rFNCHypergeo),
  W = list(d = dWNCHypergeo, p = pWNCHypergeo, q = qWNCHypergeo, C_d = Brenvik:::C_dWNCHypergeo,
           C_p = Brenvik:::C_pWNCHypergeo, C_q = Brenvik:::C_qWNCHypergeo,
           mean = meanWNCHypergeo, mode = modeWNCHypergeo, r = rWNCHypergeo))

test_that("recycling, NA, names and dims follow dhyper", {
  for (nm in names(fams)) {
    f <- fams[[nm]]
    one <- function(x, m1 = 10, m2 = 15, n = 8, odds = 2) f$d(x, m1, m2, n, odds)
    cases <- list(
      list(got = f$d(c(a = 1, b = 3), 10, 15, 8, 2), want = c(a = one(1), b = one(3))),
      list(got = f$p(matrix(0:3, 2, dimnames = list(c("r", "s"), NULL)), 10, 15, 8, 2),
           want = matrix(f$p(0:3, 10, 15, 8, 2), 2, dimnames = list(c("r", "s"), NULL))),
      list(got = f$q(c(lo = 0.1, hi = 0.9), 10, 15, 8, 2),
           want = c(lo = f$q(0.1, 10, 15, 8, 2), hi = f$q(0.9, 10, 15, 8, 2))),
      # The moments and the mode take them from the first argument as long.
      list(got = f$mean(c(a = 10, b = 11), 15, 8, 2),
           want = c(a = f$mean(10, 15, 8, 2), b = f$mean(11, 15, 8, 2))),
      list(got = f$mode(10, 15, matrix(5:8, 2), 2),
           want = matrix(vapply(5:8, function(n) f$mode(10, 15, n, 2), 0L), 2)),
      # NA or NaN in any argument gives NA in that element only.
      list(got = f$d(c(NA, NaN, 3), 10, 15, 8, 2), want = c(NA, NA, one(3))),
      list(got = f$d(3, c(10, NA), 15, 8, 2), want = c(one(3), NA)),
      list(got = f$d(3, 10, NaN, 8, 2), want = NA_real_),
      list(got = f$p(3, 10, 15, NA, c(2, 3)), want = c(NA_real_, NA_real_)),
      list(got = f$d(3, 10, 15, 8, c(NA, 2)), want = c(NA, one(3))),
      list(got = f$q(c(0.5, NA), 10, 15, 8, 2), want = c(f$q(0.5, 10, 15, 8, 2), NA)),
      list(got = f$d(3, 10, 15, 8, 2, precision = NA), want = NA_real_),
      # Counts within dhyper's tolerance of whole numbers are those numbers.
      list(got = f$d(3, 10 + 1e-9, 15 - 1e-9, 0.1 * 3 / 0.3 * 8, 2), want = one(3)),
      list(got = f$p(3, 1e9 + 0.3, 15, 8, 2), want = f$p(3, 1e9, 15, 8, 2)),
      # Longer parameters recycle x, and x recycles them.
      list(got = f$d(3, 10:11, 15, 8, c(2, 3, 4)),
           want = c(one(3, 10, odds = 2), one(3, 11, odds = 3), one(3, 10, odds = 4))),
      # Outside the support, and beyond the integer range.
      list(got = f$d(c(-1, 9, -Inf, 1e12, Inf), 10, 15, 8, 2), want = rep(0, 5)),
      list(got = f$p(c(-Inf, -1, 8, 1e12), 10, 15, 8, 2), want = c(0, 0, 1, 1)),
      list(got = f$p(c(-Inf, 8), 10, 15, 8, 2, lower.tail = FALSE), want = c(1, 0)),
      # A cumulative probability at a non-integer q is the one at its floor.
      list(got = f$p(2.5, 10, 15, 8, 2), want = f$p(2, 10, 15, 8, 2)),
      # Zero-length arguments give zero-length results of the right type.
      list(got = f$d(numeric(), 10, 15, 8, 2), want = numeric()),
      list(got = f$p(3, 10, 15, 8, numeric()), want = numeric()),
      list(got = f$q(0.5, integer(), 15, 8, 2), want = integer()),
      # Degenerate urns: all the mass on one value.
      list(got = f$d(0:1, 0, 0, 0, 1), want = c(1, 0)),
      list(got = f$d(c(3, 5), 5, 4, 9, 0.3), want = c(0, 1)),
      list(got = f$d(0:2, 5, 10, 3, 0), want = c(1, 0, 0)),
      list(got = f$q(c(0, 1), 5, 10, 3, 0), want = c(0L, 0L)))
    for (i in seq_along(cases))
      expect_identical(cases[[i]]$got, cases[[i]]$want, label = paste(nm, "case", i))
  }
})

test_that("a non-integer x warns and gives 0; a failing element warns once, naming the first", {
  for (f in fams) {
    expect_warning(v <- f$d(c(2.5, 3), 10, 15, 8, 2, log = TRUE), "non-integer x = 2.500000",
                   fixed = TRUE)
    expect_identical(v, c(-Inf, f$d(3, 10, 15, 8, 2, log = TRUE)))
    got <- outcome(f$p(3, 10, 15, c(8, 30, 8, -1), 2))
    expect_identical(got$warnings,
                     "NaNs produced: element 2: n > m1 + m2: Taking more items than there are")
    expect_identical(got$value, c(f$p(3, 10, 15, 8, 2), NaN, f$p(3, 10, 15, 8, 2), NaN))
    # Variates warn of NA parameters as rhyper does; probabilities do not.
    got <- outcome(f$r(3, c(10, NA, 12), 15, 8, 2))
    expect_identical(is.na(got$value), c(FALSE, TRUE, FALSE))
    expect_identical(got$warnings, "NAs produced")
    expect_identical(outcome(f$d(3, c(10, NA), 15, 8, 2))$warnings, character())
  }
})

test_that("quantiles invert the distribution function over whole supports", {
  # At odds 1 the linear tails are R's own sums, not exponentials of the
  # log-scale ones, so the search must compare with those.
  urns <- list(F = list(c(40, 60, 30, 2), c(1000, 1000, 1000, 2), c(5000, 8000, 6000, 1e-6),
                        c(1000, 1500, 800, 1)),
               W = list(c(10, 15, 8, 2), c(200, 300, 150, 0.2), c(400, 300, 699, 2)))
  for (nm in names(fams)) for (u in urns[[nm]]) {
    f <- fams[[nm]]
    x <- max(0, u[3] - u[2]):min(u[3], u[1])
    for (lower in c(TRUE, FALSE)) for (logp in c(FALSE, TRUE)) {
      pr <- f$p(x, u[1], u[2], u[3], u[4], lower.tail = lower, log.p = logp)
      back <- f$q(pr, u[1], u[2], u[3], u[4], lower.tail = lower, log.p = logp)
      # Where p(x) equals p(x - 1) in double, the smallest such x comes back;
      # a probability of exactly 1 (lower) or 0 (upper) gives the support's end.
      distinct <- c(TRUE, pr[-1] != pr[-length(pr)]) &
        pr != if (lower) (if (logp) 0 else 1) else (if (logp) -Inf else 0)
      label <- paste(nm, paste(u, collapse = "/"), lower, logp)
      expect_identical(back[distinct], as.integer(x[distinct]), label = label)
    }
    # p = 0 and p = 1 give the ends of the support, in either tail.
    ends <- as.integer(range(x))
    expect_identical(f$q(c(0, 1), u[1], u[2], u[3], u[4]), ends)
    expect_identical(f$q(c(1, 0), u[1], u[2], u[3], u[4], lower.tail = FALSE), ends)
    expect_identical(f$q(c(-Inf, 0), u[1], u[2], u[3], u[4], log.p = TRUE), ends)
  }
  expect_identical(qFNCHypergeo(pFNCHypergeo(15, 40, 60, 30, 2), 40, 60, 30, 2), 15L)
  expect_identical(qWNCHypergeo(pWNCHypergeo(15, 40, 60, 30, 2), 40, 60, 30, 2), 15L)
})

test_that("a recycled call gives what its elements give one by one", {
  set.seed(7)
  k <- 60
  m1 <- sample(c(5, 40, 300), k, TRUE)
  m2 <- sample(c(8, 50, 250), k, TRUE)
  n <- pmin(sample(c(3, 30, 200), k, TRUE), m1 + m2)
  odds <- sample(c(0.01, 1, 3.5, 1e4), k, TRUE)
  # Runs of equal parameters, as a table over x would have, and single ones.
  i <- rep(seq_len(k), times = sample(1:3, k, TRUE))
  x <- vapply(i, function(j) sample(max(0, n[j] - m2[j]):min(n[j], m1[j]), 1), 0)
  pr <- runif(length(i))
  for (f in fams) {
    args <- list(m1[i], m2[i], n[i], odds[i])
    by_one <- function(fun, first, ...) vapply(seq_along(i), function(j)
      fun(first[j], m1[i[j]], m2[i[j]], n[i[j]], odds[i[j]], ...), first[1] * 0)
    expect_identical(do.call(f$d, c(list(x), args, log = TRUE)), by_one(f$d, x, log = TRUE))
    expect_identical(do.call(f$p, c(list(x), args, lower.tail = FALSE)),
                     by_one(f$p, x, lower.tail = FALSE))
    expect_identical(do.call(f$q, c(list(pr), args)), as.integer(by_one(f$q, pr)))
  }
})

test_that("Fisher's values do not depend on what else the call asks, nor on the scale", {
  # A whole support keeps its terms and running sums; values asked one by
  # one come from products and sums made on the spot. Small and wide
  # windows, and odds near the end of the support and far from 1; a mode
  # next to an end, whose other side walks on alone.
  urns <- list(c(10, 15, 8, 2), c(300, 500, 400, 0.05), c(1e5, 2e5, 1e5, 2),
               c(2e4, 3e4, 2.5e4, 1e-50), c(5000, 5000, 9990, 3), c(1e6, 1e6, 2000, 0.01))
  for (u in urns) {
    x <- max(0, u[3] - u[2]):min(u[3], u[1])
    l <- dFNCHypergeo(x, u[1], u[2], u[3], u[4], log = TRUE)
    m <- which.max(l)
    # Next to the ends of the window, where terms fall below 1e-17 of the
    # mode's: the mass beyond it counts there, and past it the products go on.
    near <- range(which(l - l[m] > log(1e-17)))
    pick <- unique(pmin(pmax(c(1, m + c(-400, -150, -40, -3, 0, 2, 40, 150, 400), length(x),
                               near[1] + -9:2, near[2] + -2:9), 1), length(x)))
    label <- paste(u, collapse = "/")
    calls <- list(list(dFNCHypergeo), list(dFNCHypergeo, log = TRUE), list(pFNCHypergeo),
                  list(pFNCHypergeo, log.p = TRUE), list(pFNCHypergeo, lower.tail = FALSE),
                  list(pFNCHypergeo, lower.tail = FALSE, log.p = TRUE))
    for (cl in calls) {
      f <- cl[[1]]; extra <- cl[-1]
      whole <- do.call(f, c(list(x, u[1], u[2], u[3], u[4]), extra))
      alone <- vapply(x[pick], function(v) do.call(f, c(list(v, u[1], u[2], u[3], u[4]), extra)), 0)
      expect_identical(whole[pick], alone, label = paste(label, deparse(extra)))
      # A few values per call rebuild their terms from the mode one by one.
      few <- unlist(lapply(split(x[pick], (seq_along(pick) - 1) %/% 3), function(v)
        do.call(f, c(list(v, u[1], u[2], u[3], u[4]), extra))), use.names = FALSE)
      expect_identical(whole[pick], few, label = paste(label, deparse(extra), "few"))
    }
    # Off the log scale a tail is the exponential of its logarithm, also
    # where it is given at once as 0 or 1; a point probability is 0 exactly
    # where that exponential is.
    for (lower in c(TRUE, FALSE))
      expect_identical(pFNCHypergeo(x, u[1], u[2], u[3], u[4], lower.tail = lower),
                       exp(pFNCHypergeo(x, u[1], u[2], u[3], u[4], lower.tail = lower,
                                        log.p = TRUE)), label = label)
    d <- dFNCHypergeo(x, u[1], u[2], u[3], u[4])
    l <- dFNCHypergeo(x, u[1], u[2], u[3], u[4], log = TRUE)
    e <- exp(l)
    expect_identical(d == 0, e == 0, label = label)
    # A log of -700 carries 1e-13 of rounding into its exponential.
    tol <- 1e-14 + 4 * .Machine$double.eps * abs(l[e > 0])
    expect_true(all(abs(d[e > 0] / e[e > 0] - 1) <= tol), label = label)
  }
})

test_that("Wallenius' d does not depend on what else the call asks", {
  # A lone x finds its peak node from its own start; x asked in runs of one
  # urn keep the urn's nodes and walk from the last peak. Urns as users have
  # them, odds far from 1 included, where the two starts lie far apart.
  set.seed(12)
  k <- 150
  m1 <- round(exp(runif(k, log(5), log(1e5)))); m2 <- round(exp(runif(k, log(5), log(1e5))))
  n <- pmax(1, round(runif(k) * (m1 + m2))); odds <- exp(runif(k, log(1e-6), log(1e6)))
  lo <- pmax(0, n - m2); hi <- pmin(n, m1)
  i <- rep(seq_len(k), each = 3)
  x <- pmin(hi[i], pmax(lo[i], round(n * m1 / (m1 + m2))[i] + c(-7, 0, 4)))
  for (lg in c(FALSE, TRUE)) {
    runs <- dWNCHypergeo(x, m1[i], m2[i], n[i], odds[i], log = lg)
    alone <- vapply(seq_along(i), function(j)
      dWNCHypergeo(x[j], m1[i[j]], m2[i[j]], n[i[j]], odds[i[j]], log = lg), 0)
    expect_identical(runs, alone, label = paste("log =", lg))
  }
})

test_that("Fisher's four-lane walk gives the two-lane walk's bits", {
  # A consistency check between the two paths of the same walk, which must
  # agree bit for bit: where the machine has only one, there is nothing to compare.
  lanes <- function(k) .Call(Brenvik:::C_probeFishers, "lanes", c(1, 1, 2, 1, 1e-7), k)
  skip_if(lanes(0) < 4, "this machine walks in two lanes only")
  on.exit(lanes(4))
  # Both sides together and one alone, windows kept inline and not, a mode
  # at an end, odds that leave the blocks, terms running out of the doubles.
  urns <- list(c(300, 500, 400, 0.05), c(1e5, 2e5, 1e5, 2), c(5000, 5000, 9990, 3),
               c(2e4, 3e4, 2.5e4, 1e-50), c(1e6, 1e6, 2000, 0.01), c(1.999e9, 1e6, 5e8, 4),
               c(1e9, 1e9, 1e9, 1.5), c(1e4, 1e4, 1e4, 1e-75))
  values <- function(u) {
    x <- max(0, u[3] - u[2]):min(u[3], u[1])
    if (length(x) > 4e4) x <- unique(round(seq(x[1], x[length(x)], length.out = 4e4)))
    m <- x[which.max(dFNCHypergeo(x, u[1], u[2], u[3], u[4], log = TRUE))]
    one <- unique(pmin(pmax(m + c(-700, -90, -17, -5, 0, 1, 16, 33, 300), x[1]), x[length(x)]))
    c(dFNCHypergeo(x, u[1], u[2], u[3], u[4], log = TRUE),
      pFNCHypergeo(x, u[1], u[2], u[3], u[4], log.p = TRUE),
      pFNCHypergeo(x, u[1], u[2], u[3], u[4], lower.tail = FALSE, log.p = TRUE),
      sapply(one, function(v) c(dFNCHypergeo(v, u[1], u[2], u[3], u[4]),
                                pFNCHypergeo(v, u[1], u[2], u[3], u[4], lower.tail = FALSE))),
      dFNCHypergeo(head(one, 3), u[1], u[2], u[3], u[4]),
      dFNCHypergeo(tail(one, 3), u[1], u[2], u[3], u[4]))
  }
  for (u in urns) {
    expect_identical(lanes(2), 2L)
    two <- values(u)
    expect_identical(lanes(4), 4L)
    expect_identical(values(u), two, label = paste(u, collapse = "/"))
  }
})

test_that("a precision given keeps the entry points' tables and their accuracy", {
  for (f in fams) {
    x <- 0:40
    for (prec in c(1e-3, 1e-7)) {
      expect_identical(f$d(x, 40, 60, 30, 2, precision = prec),
                       .Call(f$C_d, x, 40L, 60L, 30L, 2, prec))
      expect_identical(f$p(x, 40, 60, 30, 2, precision = prec, lower.tail = FALSE),
                       .Call(f$C_p, x, 40L, 60L, 30L, 2, prec, FALSE))
      expect_identical(f$q(c(0.1, 0.5, 0.99), 40, 60, 30, 2, precision = prec),
                       .Call(f$C_q, c(0.1, 0.5, 0.99), 40L, 60L, 30L, 2, prec, TRUE))
      # The log scale is the log of those values.
      expect_identical(f$p(x, 40, 60, 30, 2, precision = prec, log.p = TRUE),
                       log(.Call(f$C_p, x, 40L, 60L, 30L, 2, prec, TRUE)))
    }
    # Table quantiles invert the table probabilities, in both tails:
    # rounding had put x + 1 first at a third of Fisher's x, and Wallenius'
    # table, whose sums reach 1 only to the precision, at most x above the mean.
    for (prec in c(1e-7, 1e-10)) for (lt in c(TRUE, FALSE)) {
      x <- 0:30
      p <- f$p(x, 40, 60, 30, 2, precision = prec, lower.tail = lt)
      apart <- abs(c(1, diff(p))) > 10 * prec & p > 0 & p < 1
      expect_identical(f$q(p, 40, 60, 30, 2, precision = prec, lower.tail = lt)[apart], x[apart])
    }
    # p = 0 and 1 give the ends of the support, which a table cut at the
    # precision does not reach (the support is 0..100).
    for (prec in c(1e-3, 1e-7)) {
      expect_identical(f$q(c(0, 1), 100, 200, 120, 3, precision = prec), c(0L, 100L))
      expect_identical(f$q(c(0, 1), 100, 200, 120, 3, precision = prec, lower.tail = FALSE),
                       c(100L, 0L))
      expect_identical(f$q(c(-Inf, 0), 100, 200, 120, 3, precision = prec, log.p = TRUE),
                       c(0L, 100L))
    }
  }
})
