# Estimators of the odds and of the urn contents of the multivariate
# distributions, from observed means (one column of mu per sample).

# The native routines with R's types, so that every native check is reachable.
odds_native <- function(routine) function(mu, m, n, precision = 0.1) {
  storage.mode(mu) <- "double"
  .Call(routine, mu, as.integer(m), as.integer(n), as.double(precision))
}
num_native <- function(routine) function(mu, n, N, odds, precision = 0.1) {
  storage.mode(mu) <- "double"
  .Call(routine, mu, as.integer(n), as.integer(N), as.double(odds), as.double(precision))
}
oddsF <- odds_native(Brenvik:::C_oddsMFNCHypergeo)
oddsW <- odds_native(Brenvik:::C_oddsMWNCHypergeo)
numF <- num_native(Brenvik:::C_numMFNCHypergeo)
numW <- num_native(Brenvik:::C_numMWNCHypergeo)

too_many <- paste0("Number of colors (10001) exceeds maximum (10000).\n",
                   "You may recompile the Brenvik package with a bigger value of MAXCOLORS ",
                   "in the file Makevars.")

test_that("multivariate odds estimators give the documented errors and warnings", {
  hp <- "Cannot obtain high precision"
  all_ind <- "All odds are indetermined"
  ind <- "odds is indetermined"
  inf <- "odds is infinite"
  zero <- "odds is zero with no precision"
  sum_off <- "Sum of means should be equal to n"
  m3 <- c(10, 10, 10)
  cases <- list(
    list(args = list(numeric(0), integer(0), 0), error = "Number of colors too small"),
    list(args = list(rep(0.1, 10001), rep(1, 10001), 1000), error = too_many),
    list(args = list(matrix(1, 3, 2), c(10, 10), 2),
         error = "matrix mu must have one row for each color and one column for each sample"),
    list(args = list(c(1, 1, 1), c(10, 10), 2), error = "Length of vectors mu and m must be the same"),
    list(args = list(c(5, 5), c(10, 10), integer(0)), error = "Parameter n has wrong length"),
    list(args = list(c(5, 5), c(10, 10), 10, numeric(0)),
         error = "Parameter precision has wrong length"),
    list(args = list(c(5, 0, 5), c(5, -1, 3), 10), error = "m[2] < 0"),
    list(args = list(c(5, 5), c(1.5e9, 1.5e9), 10), error = "Integer overflow"),
    list(args = list(c(5, 5), c(2e9, 2e9), 10), error = "Integer overflow"),
    list(args = list(c(5, 5), c(1e9, 1e9), 10), value = c(1, 1)),
    list(args = list(c(5, 5), c(10, 10), -1), error = "Negative parameter n"),
    list(args = list(c(5, 5), c(10, 10), 21), error = "n > sum(m): Taking more items than there are"),
    list(args = list(c(5, 4, 11), m3, 10), error = "mu out of range"),
    list(args = list(c(5, 5, -1), m3, 10, 0.01), error = "mu out of range", warnings = hp),
    # Only the first sample's sum is looked at, even when the call then fails.
    list(args = list(cbind(c(5, 5, 0), c(5, 5, 12)), m3, 10), error = "mu out of range"),
    list(args = list(c(5, 5), c(10, 10), 10), value = c(1, 1)),
    list(args = list(c(5, 10, 0), m3, 15), warnings = c(inf, zero), value = c(1, Inf, 0)),
    # Equal to lo_i = m_i + n - total, not to 0.
    list(args = list(c(5, 9, 9), m3, 25), warnings = zero, value = c(0, 1, 1)),
    # An empty color outranks the infinite and zero odds of other samples.
    list(args = list(cbind(c(5, 0, 5, 0), c(5, 0, 0, 10)), c(10, 0, 10, 10), 10),
         warnings = ind, value = cbind(c(1, NaN, 1, 0), c(1, NaN, 0, Inf))),
    list(args = list(c(0, 0), c(10, 10), 0), warnings = all_ind, value = c(NaN, NaN)),
    list(args = list(c(0, 0, 0), m3, 10), warnings = c(all_ind, sum_off), value = rep(NaN, 3)),
    # A sample without room for any color hides the range errors of the others.
    list(args = list(cbind(c(0, 10, 0), c(5, 11, -6)), m3, 10), warnings = all_ind,
         value = cbind(rep(NaN, 3), c(1, NaN, NaN))),
    list(args = list(c(3, 3), c(10, 10), 10, 0.001), warnings = c(hp, sum_off), value = c(1, 1)),
    list(args = list(cbind(c(5, 5), c(3, 3)), c(10, 10), 10), value = matrix(1, 2, 2)),
    list(args = list(c(5, NA), c(10, 10), 10), value = c(1, NA)),
    # No sample: nothing to sum, however many colors (a read past mu otherwise).
    list(args = list(matrix(numeric(0), 3000, 0), rep(10, 3000), 10),
         value = matrix(numeric(0), 3000, 0)),
    # lo_1 = 1.5e9 + 1e9 - 2e9, formed beyond the range of 32-bit integers.
    list(args = list(c(4.5e8, 1.25e8, 2.5e8), c(1.5e9, 2.5e8, 2.5e8), 1e9), error = "mu out of range"),
    list(args = list(c(5, 5), c(10, 10), c(10, -1), c(0.1, 0.001)), value = c(1, 1)),
    list(args = list(c(5, 5), c(10, 10), 10, 0.03), only = "F", warnings = hp),
    list(args = list(c(5, 5), c(10, 10), 10, 0.03), only = "W"),
    list(args = list(c(5, 5), c(10, 10), 10, 0.06)),
    list(args = list(c(5, 5), c(10, 10), 10, 0.01), warnings = hp),
    list(args = list(c(5, 5), c(10, 10), 10, 5)),
    list(args = list(c(5, 5), c(10, 10), 10, NaN))
  )
  expect_family_outcomes(cases, oddsF, oddsW)
})

test_that("the reference color is the first whose mean lies deepest in its range", {
  # Rooms 2, 3, 5, 5: color 3 is the reference.
  m <- c(4, 20, 20, 20)
  mu <- c(2, 3, 5, 5)
  fisher <- mu / (m - mu)
  wallenius <- log1p(-mu / m)
  expect_equal(oddsF(mu, m, 15), fisher / fisher[3], tolerance = 1e-14)
  expect_equal(oddsW(mu, m, 15), wallenius / wallenius[3], tolerance = 1e-14)
  expect_identical(oddsF(mu, m, 15)[3], 1)
})

test_that("multivariate number estimators give the documented errors and warnings", {
  hp <- "Cannot obtain high precision"
  conflict <- "Zero odds conflicts with nonzero mean"
  ind <- "Number of items is indetermined"
  sum_off <- "Sum of means is not equal to n"
  range <- "Mean is out of range"
  cases <- list(
    list(args = list(c(2, 2), c(4, 4), 20, 1), error = "Parameter has wrong length"),
    list(args = list(c(2, 2), 4, integer(0), 1), error = "Parameter has wrong length"),
    list(args = list(c(2, 2), 4, 20, 1, c(0.1, 0.1)), error = "Parameter has wrong length"),
    list(args = list(numeric(0), 4, 20, 1), error = "Number of colors too small"),
    list(args = list(matrix(numeric(0), 0, 2), 4, 20, 1), error = "Number of colors too small"),
    list(args = list(rep(0.1, 10001), 4, 20, 1), error = too_many),
    list(args = list(c(1, 1, 2), 4, 20, c(1, 2)), error = "Length of vectors mu and odds must be the same"),
    list(args = list(c(1, 1, 2), 4, 20, 2), error = "Length of vectors mu and odds must be the same"),
    list(args = list(c(1, 1, 2), 4, 20, numeric(0)), error = "Length of vectors mu and odds must be the same"),
    list(args = list(matrix(1, 3, 2), 3, 20, c(1, 2)),
         error = "matrix mu must have one row for each color and one column for each sample"),
    list(args = list(c(2, 2), 4, -1, 1), error = "Negative parameter"),
    list(args = list(c(2, 2), -1, 20, 1), error = "Negative parameter"),
    list(args = list(c(2, 2), 4, 2000000001, 1), error = "Overflow"),
    list(args = list(c(2, 2), 21, 20, 1), error = "n > N: Taking more items than there are"),
    list(args = list(c(1, 1, 2), 4, 20, c(1, -1, 2)), error = "Invalid value for odds[2]"),
    list(args = list(c(1, 1, 2), 4, 20, c(1, 2, NaN), 0.001), error = "Invalid value for odds[3]",
         warnings = hp),
    list(args = list(c(0, 0), 4, 20, 1), error = range),
    list(args = list(cbind(c(2, 2), c(1, -1)), 4, 20, 1), error = range),
    list(args = list(c(5, -1), 4, 20, 1), error = range),
    # Odds 1e-300 leave color 1's items in the urn: all 7 not taken are its.
    list(args = list(c(1, 2), 3, 10, c(1e-300, 1)), value = c(8, 2)),
    list(args = list(c(1, 2), 3, 10, c(1e-300, 1e300)), value = c(8, 2)),
    # Roots far from the start r = 1 or t = -1 (at r, -t near 1e300), where
    # steps from there crawl and ran out; and a root at the end where color
    # 2's items are all taken.
    list(args = list(c(2, 2), 4, 20, c(1e-300, 1e-300)), value = c(10, 10)),
    list(args = list(c(1e-50, 4), 4, 6, c(1e-100, 1)), value = c(2, 4)),
    list(args = list(c(2, 2), 4, 20, c(1, 1)), value = c(10, 10)),
    list(args = list(c(2, 2), 4, 20, 1), value = c(10, 10)),
    # Everything taken: the scaled means are the answer, but never a
    # negative count or one above n.
    list(args = list(c(1, 3), 8, 8, c(1, 2)), value = c(2, 6)),
    list(args = list(c(5, -1), 4, 4, 1), error = "Mean is out of range"),
    list(args = list(c(3, 2, -1), 4, 4, c(1, 2, 3)), error = "Mean is out of range"),
    list(args = list(c(3, 2, -1), 4, 5, c(1, 2, 3)), error = "Mean is out of range"),
    list(args = list(cbind(c(0, 4), c(1, 3)), 4, 4, c(0, 1)), warnings = conflict,
         value = cbind(c(0, 4), c(NaN, 3))),
    list(args = list(c(-3, 2), 0, 20, 1), warnings = ind, value = c(NaN, NaN)),
    list(args = list(c(-3, 2), 0, 0, 1), warnings = ind, value = c(NaN, NaN)),
    # A color of zero odds, or a single color: only one nonzero color is known.
    list(args = list(3, 5, 20, 2), value = 20),
    list(args = list(c(1, 3), 4, 20, c(0, 2)), warnings = conflict, value = c(NaN, 20)),
    list(args = list(cbind(c(0, 2, 2), c(1, 2, 1)), 4, 20, c(0, 1, 2)), warnings = c(conflict, ind),
         value = matrix(NaN, 3, 2)),
    list(args = list(1, 4, 20, 0), warnings = conflict, value = NaN),
    list(args = list(0, 4, 20, 0), error = range),
    list(args = list(c(2, 2.5), 4, 20, 1), warnings = sum_off, value = 20 * c(2, 2.5) / 4.5),
    list(args = list(c(2, 2.05), 4, 20, 1), value = 20 * c(2, 2.05) / 4.05),
    list(args = list(matrix(numeric(0), 2, 0), 4, 20, 1), value = matrix(numeric(0), 2, 0)),
    list(args = list(c(2, 2), 4, 20, 1, 0.03), only = "F", warnings = hp, value = c(10, 10)),
    list(args = list(c(2, 2), 4, 20, 1, 0.03), only = "W", value = c(10, 10)),
    list(args = list(c(2, 2), 4, 20, 1, 0.01), warnings = hp, value = c(10, 10)),
    list(args = list(c(2, 2), 4, 20, 1, -1), value = c(10, 10))
  )
  expect_family_outcomes(cases, numF, numW)
})

# The means that the approximate mean equations imply: every color shares one
# parameter (r for Fisher's, t for Wallenius'), found so that they add up to n.
multi_means <- function(m, n, odds, fam) {
  mean_at <- if (fam == "F") function(u) m * odds * exp(u) / (1 + odds * exp(u))
             else function(u) -m * expm1(-odds * exp(u))
  u <- uniroot(function(u) sum(mean_at(u)) - n, c(-60, 60), tol = 1e-15)$root
  mean_at(u)
}

# Element by element, so that one bad color cannot hide behind the others.
max_rel_error <- function(got, want) {
  stopifnot(identical(dim(got), dim(want)))
  max(abs(got / want - 1))
}

test_that("the estimators invert the multivariate approximate mean equations", {
  set.seed(1222)
  for (fam in c("F", "W")) {
    for (trial in 1:6) {
      c <- sample(2:6, 1)
      # Odds: each sample (column) its own odds, one urn and n for all.
      m <- sample(3:60, c, replace = TRUE)
      n <- sample(sum(m) - 1L, 1)
      odds <- matrix(exp(runif(3 * c, -2, 2)), c)
      mu <- apply(odds, 2, function(o) multi_means(m, n, o, fam))
      lo <- pmax(0, m + n - sum(m)); hi <- pmin(m, n)
      expected <- apply(rbind(mu, odds), 2, function(col) {
        room <- pmin(hi - col[1:c], col[1:c] - lo)
        col[-(1:c)] / col[c + which.max(room)]
      })
      est <- if (fam == "F") oddsMFNCHypergeo(mu, m, n) else oddsMWNCHypergeo(mu, m, n)
      expect_lt(max_rel_error(est, expected), 1e-8)
      # Numbers: one odds for all, each sample its own urn of N items.
      N <- sample(c + 20:400, 1)
      w <- exp(runif(c, -2, 2))
      n <- sample(N - 1L, 1)
      urns <- replicate(3, diff(c(0, sort(sample(N - 1L, c - 1L)), N)))
      mu <- apply(urns, 2, function(mm) multi_means(mm, n, w, fam))
      est <- if (fam == "F") numMFNCHypergeo(mu, n, N, w) else numMWNCHypergeo(mu, n, N, w)
      expect_lt(max_rel_error(est, urns), 1e-8)
    }
  }
})

test_that("the multivariate R functions check arguments and name the colors", {
  expect_error(oddsMFNCHypergeo(c(5, 5), c(10, 10), c(10, 11)), "`n` must be a single number")
  expect_error(oddsMWNCHypergeo(c(5, 5), c(10, 10.5), 10), "`m` must be a whole number")
  expect_error(numMFNCHypergeo(c(2, NA), 4, 20, 1), "`mu` must be finite")
  expect_error(numMWNCHypergeo(c(2, 2), 4, 20, 1, precision = c(0.1, 0.2)),
               "`precision` must be a single number")
  expect_error(numMWNCHypergeo(c(2, 2), 4, 20, c(1, -2)), "`odds` must be non-negative")
  # Native messages come through unchanged.
  expect_error(oddsMFNCHypergeo(c(5, 5), integer(0), 10), "Number of colors too small")
  expect_warning(oddsMFNCHypergeo(c(5, 5), c(10, 10), 10, precision = 0.03),
                 "Cannot obtain high precision")
  expect_identical(oddsMFNCHypergeo(c(a = 5, b = 5), c(10, 10), 10), c(a = 1, b = 1))
  expect_identical(names(numMWNCHypergeo(c(2, 2), 4, 20, c(red = 1, blue = 1))), c("red", "blue"))
  mu <- cbind(s1 = c(x = 5, y = 5), s2 = c(4, 6))
  expect_identical(dimnames(oddsMWNCHypergeo(mu, c(10, 10), 10)), list(c("x", "y"), c("s1", "s2")))
  # A one-column matrix stays a matrix.
  expect_identical(dim(numMFNCHypergeo(matrix(c(2, 2)), 4, 20, 1)), c(2L, 1L))
})

test_that("one sample gives a vector at the native level, a matrix of means keeps its shape in R", {
  mu <- matrix(c(2, 3, 5))
  for (fun in list(oddsF, oddsW)) expect_identical(dim(fun(mu, c(10, 10, 10), 10)), NULL)
  for (fun in list(numF, numW)) expect_identical(dim(fun(mu, 10, 60, 1)), NULL)
  expect_length(numF(mu, 10, 60, 1), 3L)
  expect_identical(dim(oddsMWNCHypergeo(mu, c(10, 10, 10), 10)), c(3L, 1L))
  expect_identical(oddsMFNCHypergeo(mu, c(10, 10, 10), 10)[, 1], oddsMFNCHypergeo(c(2, 3, 5), c(10, 10, 10), 10))
})

test_that("Fisher's numbers of items match the closed form, also at the ends of double range", {
  # sum m_i = n + (1/r) sum v_i/odds_i = N fixes 1/r, and then every m_i.
  closed <- function(mu, n, N, odds) {
    v <- mu * (n / sum(mu))
    lq <- log(v) - log(odds)  # v / odds overflows for subnormal odds
    q <- exp(lq - max(lq))
    v + q * (N - n) / sum(q)
  }
  cases <- list(
    list(mu = c(1, 2, 3), n = 6, N = 50, odds = c(0.5, 1, 3)),
    list(mu = c(1, 1), n = 2, N = 2e9, odds = c(1e-6, 1)),
    # odds_1 r is subnormal: 1/(odds_1 r) overflows although m_1 is about 0.09.
    list(mu = c(1e-310, 1), n = 1, N = 10, odds = c(1e-308, 1)),
    # v_i / odds_i overflows, and the ratio of the extreme odds too.
    list(mu = c(1, 2, 3), n = 6, N = 100, odds = c(5e-324, 1, 1e300))
  )
  for (cs in cases) {
    expect_lt(max_rel_error(numF(cs$mu, cs$n, cs$N, cs$odds), closed(cs$mu, cs$n, cs$N, cs$odds)),
              1e-8, label = deparse(cs))
  }
})

test_that("Wallenius' estimators stay accurate when a mean is a tiny part of its color", {
  # ln(1 - a) with 1 - a rounded to 1 would make the odds of color 1 zero.
  m <- c(10, 10, 10)
  expect_lt(abs(oddsW(c(2^-60, 3, 3), m, 6)[1] / ((2^-60 / 10) / -log(0.7)) - 1), 1e-12)
  # Odds 1e-14 t is below the rounding of 1: 1 - e^(odds t) would be 0 and
  # the search could only shrink t for ever.
  w <- c(1e-14, 1)
  m <- c(999999000, 1000)
  mu <- multi_means(m, 2, w, "W")
  expect_lt(max_rel_error(numW(mu, 2, sum(m), w), m), 1e-8)
})
