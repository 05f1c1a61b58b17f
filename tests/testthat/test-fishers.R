# Behaviour of the Fisher's functions beyond plain accuracy: the table or
# direct choice, exact tails and quantiles at the window's ends, the moments
# cache, extreme odds, the mode in large urns, recycling and missing values.

probe <- function(what, n, m, N, odds, accuracy, extra = 0)
  .Call(Brenvik:::C_probeFishers, what, c(n, m, N, odds, accuracy), as.double(extra))

fnc_p <- function(m1, m2, n, odds) {
  x <- max(0, n - m2):min(n, m1)
  l <- lchoose(m1, x) + lchoose(m2, n - x) + x * log(odds)
  list(x = x, p = exp(l - max(l) - log(sum(exp(l - max(l))))))
}

test_that("dFNCHypergeo answers k values directly while k <= L/32, else from a table", {
  # Support 0..63, so the table would hold L = 64 values. At precision 0.5
  # the two normalisations differ visibly.
  expect_identical(probe("size", 63, 63, 163, 2, 0.5, 0.5e-3), 64)
  direct <- vapply(c(20, 30, 40), dFNCHypergeo, 0, m1 = 63, m2 = 100, n = 63, odds = 2,
                   precision = 0.5)
  table <- dFNCHypergeo(0:63, 63, 100, 63, 2, precision = 0.5)[c(21, 31, 41)]
  expect_gt(min(abs(direct / table - 1)), 1e-3)
  expect_identical(dFNCHypergeo(c(20, 30), 63, 100, 63, 2, precision = 0.5), direct[1:2])
  expect_identical(dFNCHypergeo(c(20, 30, 40), 63, 100, 63, 2, precision = 0.5), table)
})

test_that("a coarse precision ends the normalising sum and the table where it should", {
  # Each side of a sum ends with its first term below the limit, that term
  # included: relative to the term at the truncated approximate mean, below
  # 0.1 precision (direct); relative to the mode, below 0.001 precision (table).
  m1 <- 63; m2 <- 100; n <- 63; odds <- 2; N <- m1 + m2
  x <- 0:63
  lf <- lchoose(m1, x) + lchoose(m2, n - x) + x * log(odds)
  kept <- function(rel, from, limit) {
    keep <- x == x[from]
    for (side in list(rev(seq_len(from - 1)), seq(from + 1, length.out = length(x) - from)))
      for (i in side) {
        keep[i] <- TRUE
        if (rel[i] < limit) break
      }
    keep
  }
  a <- (m1 + n) * odds + (N - m1 - n)
  # Indices into x: the truncated approximate mean and the mode.
  at_mean <- trunc((a - sqrt(a^2 - 4 * odds * (odds - 1) * m1 * n)) / (2 * (odds - 1))) + 1
  at_mode <- which.max(lf)
  for (prec in c(0.5, 0.05, 1e-3)) {
    rel <- exp(lf - lf[at_mean])
    direct <- vapply(x, dFNCHypergeo, 0, m1 = m1, m2 = m2, n = n, odds = odds, precision = prec)
    expect_lt(max(abs(direct / (rel / sum(rel[kept(rel, at_mean, 0.1 * prec)])) - 1)), 1e-11,
              label = prec)
    rel <- exp(lf - lf[at_mode])
    win <- kept(rel, at_mode, 1e-3 * prec)
    table <- dFNCHypergeo(x, m1, m2, n, odds, precision = prec)
    expect_lt(max(abs(table[win] / (rel[win] / sum(rel[win])) - 1)), 1e-11, label = prec)
    # Outside the window each x is evaluated on its own.
    expect_equal(table[!win], direct[!win], tolerance = 1e-14)
  }
})

test_that("cumulative probabilities are exactly 0 and 1 beyond the window", {
  # Support 0..1000; the window covers only some 120 values around 586.
  lo <- pFNCHypergeo(c(-5, 0, 1000, 2000), 1000, 1000, 1000, 2)
  up <- pFNCHypergeo(c(-5, 0, 1000, 2000), 1000, 1000, 1000, 2, lower.tail = FALSE)
  expect_identical(lo, c(0, 0, 1, 1))
  expect_identical(up, c(1, 1, 0, 0))
  # The far tail is its own sum, not 1 minus the near one.
  r <- fnc_p(1000, 1000, 1000, 2)
  x <- c(540, 630)
  ref_up <- vapply(x, function(v) sum(r$p[r$x > v]), 0)
  ref_lo <- vapply(x, function(v) sum(r$p[r$x <= v]), 0)
  expect_equal(pFNCHypergeo(x, 1000, 1000, 1000, 2, 1e-12, lower.tail = FALSE), ref_up,
               tolerance = 1e-9)
  expect_equal(pFNCHypergeo(x, 1000, 1000, 1000, 2, 1e-12), ref_lo, tolerance = 1e-9)
})

test_that("quantiles at p = 0, 1, invalid p and the upper tail", {
  q <- qFNCHypergeo(c(0, 1), 1000, 1000, 1000, 2)
  # The ends of the support, as qhyper gives them.
  expect_identical(q, c(0L, 1000L))
  # With a precision too, although the table's window, which holds the
  # mass to its precision, ends inside them.
  expect_identical(pFNCHypergeo(200, 1000, 1000, 1000, 2, precision = 1e-7), 0)
  expect_identical(qFNCHypergeo(c(0, 1), 1000, 1000, 1000, 2, precision = 1e-7), q)
  expect_identical(qFNCHypergeo(c(1, 0), 1000, 1000, 1000, 2, precision = 1e-7, lower.tail = FALSE), q)
  expect_identical(qFNCHypergeo(c(1, 0), 1000, 1000, 1000, 2, lower.tail = FALSE), c(0L, 1000L))
  expect_identical(qFNCHypergeo(0.3, 10, 15, 8, 2, lower.tail = FALSE),
                   qFNCHypergeo(0.7, 10, 15, 8, 2))
  expect_warning(out <- qFNCHypergeo(c(NaN, NA, 1.5, -0.1, 0.5), 10, 15, 8, 2),
                 "NAs produced: element 3: p outside [0, 1]", fixed = TRUE)
  expect_identical(out, c(NA, NA, NA, NA, 4L))
  # The native routine stores NA for them itself.
  expect_identical(.Call(Brenvik:::C_qFNCHypergeo, c(NaN, Inf, 1.5, 0.5), 10L, 15L, 8L, 2,
                         1e-7, TRUE), c(NA, NA, NA, 4L))
})

test_that("exact moments are cached by urn and odds, and reused only if as precise", {
  mom <- function(m1, m2, n, precision) momentsFNCHypergeo(m1, m2, n, 2, precision)
  fine <- mom(40, 60, 30, 1e-12)
  expect_identical(mom(40, 60, 30, 0.05), fine)      # 1e-12 <= 0.05: reused
  mom(1, 1, 1, 1e-7)                                  # another urn replaces it
  coarse <- mom(40, 60, 30, 0.05)
  expect_gt(abs(coarse - fine), 1e-6)                 # computed afresh, coarsely
  expect_identical(mom(40, 60, 30, 1e-12), fine)      # 0.05 > 1e-12: recomputed
  # The approximate path (precision >= 0.1) neither reads nor changes it.
  a <- 70 * 2 + 30; b <- a^2 - 4 * 2 * 1 * 40 * 30
  expect_equal(mom(40, 60, 30, 0.5), (a - sqrt(b)) / 2, tolerance = 1e-14)
  expect_identical(mom(40, 60, 30, 0.05), fine)
  expect_identical(momentsFNCHypergeo(40, 60, 30, 2, 1e-12, moment = 1:2)[1], fine)
})

test_that("extreme odds whose table size query is 0 are answered exactly", {
  cases <- list(
    # f(top -/+ 1) / f(top) = 1e5 * 1e5 / 1e300, the next one underflows.
    list(odds = 1e300, top = 1e5, x = 1e5 - 2:0, d = c(0, 1e-290, 1), lo = c(0, 1e-290, 1)),
    list(odds = 1e-300, top = 0, x = 0:2, d = c(1, 1e-290, 0), lo = c(1, 1, 1)))
  for (cs in cases) {
    expect_identical(probe("size", 1e5, 1e5, 2e5, cs$odds, 1e-7, 1e-10), 0)
    expect_equal(dFNCHypergeo(cs$x, 1e5, 1e5, 1e5, cs$odds), cs$d, tolerance = 1e-12)
    expect_equal(pFNCHypergeo(cs$x, 1e5, 1e5, 1e5, cs$odds), cs$lo, tolerance = 1e-12)
    # p = 1 gives the end of the support, with a precision too.
    expect_identical(qFNCHypergeo(c(0.5, 1), 1e5, 1e5, 1e5, cs$odds), as.integer(c(cs$top, 1e5)))
    expect_identical(qFNCHypergeo(c(0.5, 1), 1e5, 1e5, 1e5, cs$odds, precision = 1e-7),
                     as.integer(c(cs$top, 1e5)))
    expect_equal(momentsFNCHypergeo(1e5, 1e5, 1e5, cs$odds, moment = 1:2), c(cs$top, 0))
    expect_identical(modeFNCHypergeo(1e5, 1e5, 1e5, cs$odds), as.integer(cs$top))
  }
})

test_that("a skewed distribution of small variance is not cut short by its table", {
  # sd 0.12 over a support of 5001 values: the NumSD-wide table would hold
  # one or two values, but P(2) is still 1e-4.
  r <- fnc_p(5000, 8000, 6000, 1e-6)
  d <- dFNCHypergeo(0:10, 5000, 8000, 6000, 1e-6)
  expect_lt(max(abs(d / r$p[1:11] - 1)), 1e-7)
  expect_lt(max(abs(pFNCHypergeo(0:3, 5000, 8000, 6000, 1e-6) - cumsum(r$p)[1:4])), 1e-7)
  # Poisson-like near the lower end at odds 1: the upper tail reaches far.
  x <- 0:40
  expect_lt(max(abs(dFNCHypergeo(x, 5000, 1e6, 2000, 1, precision = 1e-10) -
                      dhyper(x, 5000, 1e6, 2000))), 1e-11)
  expect_lt(max(abs(pFNCHypergeo(x, 5000, 1e6, 2000, 1, precision = 1e-10, lower.tail = FALSE) -
                      phyper(x, 5000, 1e6, 2000, lower.tail = FALSE))), 1e-10)
})

test_that("the mode is the largest x with f(x) >= f(x - 1), also in huge urns", {
  # f(x) / f(x - 1) >= 1 in logs, as a reference independent of the quadratic.
  rises <- function(x, m1, m2, n, odds)
    log(m1 - x + 1) + log(n - x + 1) + log(odds) >= log(x) + log(x - n + m2)
  cases <- list(c(1e9, 1e9, 1e9, 1), c(1e9, 1e9, 1e9, 1 + 1e-12), c(1e9, 1e9, 5e8, 1 - 1e-13),
                c(2e8, 1e9, 5e8, 1e-7), c(1e5, 1e5, 5e4, 1e300), c(1e6, 1e6, 1e6, 1e200),
                c(10, 15, 8, 2), c(3, 50, 40, 1e-3))
  for (cs in cases) {
    mode <- modeFNCHypergeo(cs[1], cs[2], cs[3], cs[4])
    info <- paste(format(cs, digits = 15), collapse = " ")
    expect_true(rises(mode, cs[1], cs[2], cs[3], cs[4]) || mode == max(0, cs[3] - cs[2]),
                label = info)
    expect_false(isTRUE(rises(mode + 1, cs[1], cs[2], cs[3], cs[4])) && mode < min(cs[1], cs[3]),
                 label = info)
  }
  # At odds 1 the closed form, with (m1 + 1)(n + 1) beyond 32 bits.
  expect_identical(modeFNCHypergeo(1e9, 1e9, 1e9, 1), 500000000L)
  expect_identical(modeFNCHypergeo(c(7, 12), 9, 8, 1), as.integer(trunc(c(8, 13) * 9 / c(18, 23))))
  # Small urns, against the largest exact probability.
  for (odds in c(0.05, 0.9, 2.3, 40)) {
    r <- fnc_p(25, 17, 20, odds)
    expect_identical(modeFNCHypergeo(25, 17, 20, odds), as.integer(r$x[which.max(r$p)]))
  }
})

test_that("odds 0, empty draws, empty urns and a 2e9 urn", {
  expect_identical(dFNCHypergeo(0:3, 5, 10, 3, 0), c(1, 0, 0, 0))
  expect_identical(pFNCHypergeo(0:1, 5, 10, 3, 0, lower.tail = FALSE), c(0, 0))
  expect_identical(qFNCHypergeo(c(0, 0.5, 1), 5, 10, 3, 0), c(0L, 0L, 0L))
  expect_identical(momentsFNCHypergeo(5, 10, 3, 0, moment = 1:2), c(0, 0))
  expect_identical(modeFNCHypergeo(5, 10, 3, 0), 0L)
  expect_identical(dFNCHypergeo(c(0, 1), 5, 10, 0, 3), c(1, 0))
  # An empty urn: its one outcome 0, with mean 0 rather than 0/0.
  expect_identical(dFNCHypergeo(0:1, 0, 0, 0, 1), c(1, 0))
  expect_identical(pFNCHypergeo(0, 0, 0, 0, 1), 1)
  expect_identical(momentsFNCHypergeo(0, 0, 0, 1, precision = 0.5, moment = 1:2), c(0, 0))
  # m1 + m2 = 2e9: tables by ratios stay accurate; a lone value is evaluated
  # directly, where the rounding of ln (2e9)! (4e10) limits it to about 1e-5.
  x <- 5e8 + seq(-2e4, 3e4, by = 5)  # more than 1/32 of the table: a table
  expect_equal(pFNCHypergeo(x, 1e9, 1e9, 1e9, 1, 1e-12), phyper(x, 1e9, 1e9, 1e9),
               tolerance = 1e-10)
  expect_equal(dFNCHypergeo(x, 1e9, 1e9, 1e9, 1, 1e-12), dhyper(x, 1e9, 1e9, 1e9),
               tolerance = 1e-10)
  expect_equal(dFNCHypergeo(5e8, 1e9, 1e9, 1e9, 1), dhyper(5e8, 1e9, 1e9, 1e9), tolerance = 1e-5)
  # The exact moments sum over some 1e5 values around the mean, where
  # (x - xm)^2 passes 2^31.
  expect_equal(momentsFNCHypergeo(1e9, 1e9, 1e9, 1, moment = 1:2), c(5e8, 1e9 / 4 * 1e9 / 1999999999),
               tolerance = 1e-7)
})

test_that("arguments recycle like dhyper, and NA outcomes give NA", {
  odds <- seq(0.1, 10, 0.1)
  curve <- dFNCHypergeo(x = 3, m1 = 10, m2 = 15, n = 8, odds = odds)
  ref <- vapply(odds, function(w) fnc_p(10, 15, 8, w)$p[4], 0)
  expect_equal(curve, ref, tolerance = 1e-12)
  # x recycles against a longer parameter vector and the other way round.
  expect_identical(dFNCHypergeo(c(2, 3), 10, 15, 8, c(1, 2, 3, 4)),
                   c(dFNCHypergeo(2, 10, 15, 8, 1), dFNCHypergeo(3, 10, 15, 8, 2),
                     dFNCHypergeo(2, 10, 15, 8, 3), dFNCHypergeo(3, 10, 15, 8, 4)))
  expect_identical(pFNCHypergeo(3, 10, c(15, 20), 8, 2, lower.tail = FALSE),
                   c(pFNCHypergeo(3, 10, 15, 8, 2, lower.tail = FALSE),
                     pFNCHypergeo(3, 10, 20, 8, 2, lower.tail = FALSE)))
  expect_identical(qFNCHypergeo(0.5, 10, 15, 8, c(0.5, 2)),
                   c(qFNCHypergeo(0.5, 10, 15, 8, 0.5), qFNCHypergeo(0.5, 10, 15, 8, 2)))
  expect_equal(varFNCHypergeo(c(10, 20), 15, 8, 1),
               8 * c(10, 20) / c(25, 35) * 15 / c(25, 35) * (c(25, 35) - 8) / (c(25, 35) - 1),
               tolerance = 1e-7)
  expect_identical(modeFNCHypergeo(10, 15, 8, c(0.1, 1, 10)),
                   c(modeFNCHypergeo(10, 15, 8, 0.1), 3L, modeFNCHypergeo(10, 15, 8, 10)))
  # Missing outcomes: NA here, as dhyper gives; the native routine itself
  # reads NA as a very negative count, outside the support.
  expect_identical(dFNCHypergeo(c(NA, 3), 10, 15, 8, c(1, 2))[1], NA_real_)
  expect_identical(pFNCHypergeo(c(3, NA), 10, 15, 8, 2)[2], NA_real_)
  expect_identical(.Call(Brenvik:::C_dFNCHypergeo, NA_integer_, 10L, 15L, 8L, 2, 1e-7), 0)
  expect_identical(.Call(Brenvik:::C_pFNCHypergeo, c(NA, NA), 10L, 15L, 8L, 2, 1e-7, TRUE),
                   c(0, 0))
  expect_identical(.Call(Brenvik:::C_pFNCHypergeo, NA_integer_, 10L, 15L, 8L, 2, 1e-7, FALSE), 1)
  # Outcomes beyond the integer range lie outside every support.
  expect_identical(dFNCHypergeo(c(-Inf, 1e12, Inf), 10, 15, 8, 2), c(0, 0, 0))
  expect_identical(pFNCHypergeo(c(-Inf, 1e12), 10, 15, 8, 2), c(0, 1))
  # Zero-length arguments give zero-length results of the right type.
  expect_identical(dFNCHypergeo(numeric(), 10, 15, 8, 2), numeric())
  expect_identical(pFNCHypergeo(3, 10, 15, 8, numeric()), numeric())
  expect_identical(qFNCHypergeo(numeric(), 10, 15, 8, 2), integer())
  expect_identical(momentsFNCHypergeo(10, 15, 8, numeric()), numeric())
  expect_identical(.Call(Brenvik:::C_pFNCHypergeo, integer(), 10L, 15L, 8L, 2, 1e-7, TRUE),
                   numeric())
})
