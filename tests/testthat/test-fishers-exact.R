# Fisher's distribution against references computed another way: base R's
# central hypergeometric functions at odds 1, and otherwise the whole
# support summed exactly from lchoose with log-sum-exp.

fnc_reference <- function(m1, m2, n, odds) {
  x <- max(0, n - m2):min(n, m1)
  l <- lchoose(m1, x) + lchoose(m2, n - x) + x * log(odds)
  top <- max(l)
  p <- exp(l - top - log(sum(exp(l - top))))
  mean <- sum(x * p)
  list(x = x, p = p, mean = mean, var = sum((x - mean)^2 * p))
}

# Largest elementwise relative error over the entries where ref > 0.
max_rel <- function(got, ref) max(0, abs(got[ref > 0] / ref[ref > 0] - 1))

test_that("odds 1 reproduces dhyper, phyper and qhyper over a grid of urns", {
  # Supports up to 151 values: at precision 0 the tables then hold all of it.
  grid <- expand.grid(m1 = c(1, 6, 40, 250), m2 = c(1, 9, 70, 300), n = c(1, 5, 33, 150))
  grid <- grid[grid$n <= grid$m1 + grid$m2, ]
  pgrid <- c(0, 1e-9, 0.013, 0.25, 0.5, 0.77, 0.999, 1)
  for (i in seq_len(nrow(grid))) {
    u <- grid[i, ]
    info <- sprintf("m1 = %g, m2 = %g, n = %g", u$m1, u$m2, u$n)
    x <- max(0, u$n - u$m2):min(u$n, u$m1)
    ref <- dhyper(x, u$m1, u$m2, u$n)
    sig <- ref >= 1e-12 * max(ref)  # above the tables' cut-off at precision 1e-12
    # The whole support in one call (a table) and the values one at a time
    # (direct). The direct form adds and subtracts nine ln k!, whose rounding
    # (1e-16 of ln N!) passes 1e-12 once N is a few hundred.
    d <- dFNCHypergeo(x, u$m1, u$m2, u$n, 1, precision = 1e-12)
    expect_lt(max_rel(d[sig], ref[sig]), 1e-12, label = info)
    d1 <- vapply(x, dFNCHypergeo, 0, m1 = u$m1, m2 = u$m2, n = u$n, odds = 1)
    expect_lt(max_rel(d1, ref), if (u$m1 + u$m2 > 300) 3e-12 else 1e-12, label = info)
    lo <- phyper(x, u$m1, u$m2, u$n)
    up <- phyper(x, u$m1, u$m2, u$n, lower.tail = FALSE)
    expect_lt(max_rel(pFNCHypergeo(x, u$m1, u$m2, u$n, 1, precision = 0), lo), 1e-12,
              label = info)
    expect_lt(max_rel(pFNCHypergeo(x, u$m1, u$m2, u$n, 1, 0, lower.tail = FALSE), up),
              1e-12, label = info)
    expect_identical(qFNCHypergeo(pgrid, u$m1, u$m2, u$n, 1, precision = 0),
                     as.integer(qhyper(pgrid, u$m1, u$m2, u$n)), label = info)
    expect_identical(qFNCHypergeo(pgrid, u$m1, u$m2, u$n, 1, 0, lower.tail = FALSE),
                     as.integer(qhyper(pgrid, u$m1, u$m2, u$n, lower.tail = FALSE)),
                     label = info)
  }
})

test_that("other odds agree with the exact sum, small and large urns", {
  urns <- list(c(10, 15, 8), c(20, 30, 25), c(300, 120, 200), c(5000, 8000, 6000),
               c(50, 1e6, 100), c(1e6, 30, 1e6 - 5), c(1e6, 5e5, 3e5), c(1e6, 1e6, 1e6))
  for (u in urns) for (odds in c(1e-6, 0.01, 0.7, 1.3, 50, 1e6)) {
    info <- sprintf("m1 = %g, m2 = %g, n = %g, odds = %g", u[1], u[2], u[3], odds)
    r <- fnc_reference(u[1], u[2], u[3], odds)
    # The significant part, well inside the table's window of 14 deviations.
    sig <- r$p >= 1e-8 * max(r$p)
    x <- r$x[sig]
    # lchoose of a million items is about 1e6, so the reference's own
    # rounding reaches 1e-9 of a probability there.
    tol_ref <- if (sum(u) > 1e6) 3e-9 else 1e-9
    expect_lt(max_rel(dFNCHypergeo(x, u[1], u[2], u[3], odds, precision = 1e-10), r$p[sig]),
              tol_ref, label = info)
    # One value at a time takes the direct path; there the rounding of ln m!
    # (about 1e-16 of m ln m) enters each term, 2e-9 of it for m = 1e6.
    one <- x[unique(c(1, which.max(r$p[sig]), length(x)))]
    d1 <- vapply(one, dFNCHypergeo, 0, m1 = u[1], m2 = u[2], n = u[3], odds = odds,
                 precision = 1e-10)
    tol <- if (sum(u) > 1e5) 5e-8 else 1e-9
    expect_lt(max_rel(d1, r$p[match(one, r$x)]), tol, label = info)
    # Cumulative probabilities: relative 1e-9, but a tail below a window
    # end may be off by the mass left out, which the precision bounds.
    lo <- cumsum(r$p)
    up <- rev(cumsum(rev(r$p))) - r$p
    got_lo <- pFNCHypergeo(x, u[1], u[2], u[3], odds, 1e-10)
    got_up <- pFNCHypergeo(x, u[1], u[2], u[3], odds, 1e-10, lower.tail = FALSE)
    expect_lt(max(abs(got_lo - lo[sig]) / (tol_ref * lo[sig] + 1e-10)), 1, label = info)
    expect_lt(max(abs(got_up - up[sig]) / (tol_ref * up[sig] + 1e-10)), 1, label = info)
    mv <- momentsFNCHypergeo(u[1], u[2], u[3], odds, precision = 1e-10, moment = 1:2)
    expect_lt(abs(mv[1] - r$mean), 1e-9 * max(r$mean, 1), label = info)
    expect_lt(abs(mv[2] / r$var - 1), 10 * tol_ref, label = info)
  }
})

test_that("quantiles are the smallest x whose exact cumulative probability reaches p", {
  for (cs in list(c(10, 15, 8, 2), c(300, 120, 200, 0.05), c(1e5, 2e5, 1e5, 3))) {
    r <- fnc_reference(cs[1], cs[2], cs[3], cs[4])
    cum <- cumsum(r$p)
    p <- c(0.001, 0.1, 0.5, 0.9, 0.999)
    ref <- r$x[vapply(p, function(pp) which(cum >= pp)[1], 1L)]
    expect_identical(qFNCHypergeo(p, cs[1], cs[2], cs[3], cs[4], precision = 1e-10),
                     as.integer(ref))
  }
})
