# Full accuracy of d, p and q at their default arguments, against references
# computed here another way: log-sum-exp of lchoose terms (Fisher's), the
# draw-by-draw urn recursion in logs and the integral by integrate()
# (Wallenius'), dhyper and phyper at odds 1.

# ln of cumulative sums of exp(v), from the left.
log_cumsum <- function(v) {
  out <- v
  for (i in seq_along(v)[-1]) {
    a <- out[i - 1]; b <- v[i]
    hi <- max(a, b)
    out[i] <- if (hi == -Inf) -Inf else hi + log1p(exp(min(a, b) - hi))
  }
  out
}

# ln P(X = x) over the support, both tails, from log terms up to a constant.
from_log_terms <- function(x, l) {
  l <- l - max(l)
  l <- l - log(sum(exp(l)))
  lower <- log_cumsum(l)
  upper <- c(rev(log_cumsum(rev(l)))[-1], -Inf)  # P(X > x)
  list(x = x, d = l, lower = lower, upper = upper)
}

fisher_ref <- function(m1, m2, n, odds) {
  x <- max(0, n - m2):min(n, m1)
  from_log_terms(x, lchoose(m1, x) + lchoose(m2, n - x) + x * log(odds))
}

# P(X = x) draw by draw, in logs: after each draw the first color is taken
# with probability odds * (items of it left) / (weighted items left).
wallenius_ref <- function(m1, m2, n, odds) {
  lp <- 0
  for (k in seq_len(n)) {
    x <- 0:(k - 1)
    r1 <- m1 - x
    r2 <- m2 - (k - 1 - x)
    den <- log(odds * pmax(r1, 0) + pmax(r2, 0))
    take1 <- ifelse(r1 > 0, lp + log(odds * pmax(r1, 1)) - den, -Inf)
    take2 <- ifelse(r2 > 0, lp + log(pmax(r2, 1)) - den, -Inf)
    a <- c(take2, -Inf)
    b <- c(-Inf, take1)
    hi <- pmax(a, b)
    lp <- ifelse(hi == -Inf, -Inf, hi + log1p(exp(pmin(a, b) - hi)))
  }
  x <- 0:n
  keep <- x >= max(0, n - m2) & x <= min(n, m1)
  r <- from_log_terms(x[keep], lp[keep])
  r$d <- lp[keep]  # already normalised; keep the recursion's own values
  r
}

# |log p - log ref| within 1e-9, or 1e-12 relative where |log ref| > 1000.
expect_log_close <- function(got, ref, label) {
  same_inf <- is.infinite(ref) & got == ref
  err <- abs(got - ref)
  err[same_inf] <- 0
  tol <- pmax(1e-9, 1e-12 * abs(ref))
  expect_true(all(err <= tol), label = sprintf("%s: worst %g at ref %g", label,
                                                max(err - tol), ref[which.max(err - tol)]))
}

# Relative 1e-9 wherever the reference is at least 1e-300.
expect_rel_close <- function(got, ref_log, label) {
  ref <- exp(ref_log)
  use <- ref >= 1e-300
  expect_true(all(abs(got[use] / ref[use] - 1) <= 1e-9), label = label)
  expect_true(all(got[ref == 0] == 0), label = label)
}

check_family <- function(d, p, ref, urn, label) {
  args <- c(list(ref$x), urn)
  expect_log_close(do.call(d, c(args, log = TRUE)), ref$d, paste(label, "d"))
  expect_log_close(do.call(p, c(args, log.p = TRUE)), ref$lower, paste(label, "lower"))
  expect_log_close(do.call(p, c(args, lower.tail = FALSE, log.p = TRUE)), ref$upper,
                   paste(label, "upper"))
  expect_rel_close(do.call(d, args), ref$d, paste(label, "d linear"))
  expect_rel_close(do.call(p, args), ref$lower, paste(label, "lower linear"))
  expect_rel_close(do.call(p, c(args, lower.tail = FALSE)), ref$upper, paste(label, "upper linear"))
}

test_that("Fisher's d and both tails are accurate far into the tails", {
  urns <- list(
    c(10, 15, 8, 2), c(2190, 6848, 4071, 1), c(300, 310, 400, 1), c(1000, 1000, 1000, 2),
    c(5000, 8000, 6000, 1e-6), c(40, 60, 30, 1e-40), c(40, 60, 30, 1e40), c(1, 5000, 3000, 7),
    c(3000, 3000, 5999, 0.5), c(5000, 5000, 5000, 1),
    # Odds so far from 1 that the terms are walked one step at a time.
    c(2000, 3000, 2500, 1e-80), c(2000, 3000, 2500, 1e80))
  for (u in urns)
    check_family(dFNCHypergeo, pFNCHypergeo, fisher_ref(u[1], u[2], u[3], u[4]),
                 list(m1 = u[1], m2 = u[2], n = u[3], odds = u[4]), paste(u, collapse = "/"))
  # The cases that were off: an upper tail at 1.7e-5 and one given as 0.
  expect_equal(pFNCHypergeo(1047, 2190, 6848, 4071, 1, lower.tail = FALSE),
               phyper(1047, 2190, 6848, 4071, lower.tail = FALSE), tolerance = 1e-12)
  expect_equal(pFNCHypergeo(229, 300, 310, 400, 1, lower.tail = FALSE),
               phyper(229, 300, 310, 400, lower.tail = FALSE), tolerance = 1e-12)
})

test_that("Fisher's tails of one x per call in wide urns match the lchoose sums", {
  # One x alone reads its tails' sums off the walk instead of a stored
  # window; x from the bulk to past the window's ends, where the mass
  # beyond the end counts.
  for (u in list(c(2e4, 3e4, 2.5e4, 2), c(1e5, 1e5, 6e4, 0.3))) {
    ref <- fisher_ref(u[1], u[2], u[3], u[4])
    m <- sum(ref$x * exp(ref$d)); s <- sqrt(sum((ref$x - m)^2 * exp(ref$d)))
    i <- match(round(m + c(-11, -9, -8.8, -4, -1, 0, 0.5, 2, 6, 8.8, 9.2, 12) * s), ref$x)
    label <- paste(u, collapse = "/")
    for (lower in c(TRUE, FALSE)) {
      want <- if (lower) ref$lower[i] else ref$upper[i]
      got <- vapply(ref$x[i], function(v)
        pFNCHypergeo(v, u[1], u[2], u[3], u[4], lower.tail = lower, log.p = TRUE), 0)
      expect_log_close(got, want, paste(label, lower))
      got <- vapply(ref$x[i], function(v)
        pFNCHypergeo(v, u[1], u[2], u[3], u[4], lower.tail = lower), 0)
      expect_rel_close(got, want, paste(label, lower, "linear"))
    }
  }
})

test_that("at odds 1 both families agree with dhyper and phyper on the log scale", {
  for (u in list(c(500, 700, 600), c(1e6, 2e6, 1e6), c(20, 1e6, 5e5))) {
    x <- unique(round(c(seq(max(0, u[3] - u[2]), min(u[3], u[1]), length.out = 200),
                        u[3] * u[1] / (u[1] + u[2]) + -50:50)))
    for (f in list(list(dFNCHypergeo, pFNCHypergeo), list(dWNCHypergeo, pWNCHypergeo))) {
      label <- paste(u, collapse = "/")
      expect_log_close(f[[1]](x, u[1], u[2], u[3], 1, log = TRUE),
                       dhyper(x, u[1], u[2], u[3], log = TRUE), label)
      for (lower in c(TRUE, FALSE))
        expect_log_close(f[[2]](x, u[1], u[2], u[3], 1, lower.tail = lower, log.p = TRUE),
                         phyper(x, u[1], u[2], u[3], lower.tail = lower, log.p = TRUE), label)
    }
    # Fisher's values there are R's own numbers on both scales: the urn's
    # binomial term is formed once, the x's ones per value, as dhyper does.
    for (lg in c(FALSE, TRUE)) {
      expect_identical(dFNCHypergeo(x, u[1], u[2], u[3], 1, log = lg),
                       dhyper(x, u[1], u[2], u[3], log = lg), label = paste(label, "d", lg))
      for (lower in c(TRUE, FALSE))
        expect_identical(pFNCHypergeo(x, u[1], u[2], u[3], 1, lower.tail = lower, log.p = lg),
                         phyper(x, u[1], u[2], u[3], lower.tail = lower, log.p = lg),
                         label = paste(label, "p", lower, lg))
    }
  }
})

test_that("Wallenius' d and both tails match the urn recursion far into the tails", {
  urns <- list(
    c(10, 15, 8, 2), c(200, 300, 150, 0.2), c(400, 300, 699, 2), c(1000, 1000, 500, 30),
    c(30, 2000, 1500, 0.01), c(1000, 3000, 2000, 1e-3), c(50, 60, 80, 1e6), c(1, 300, 200, 4),
    # Nearly all of the light color taken: its binomial term underflows at the peak.
    c(6716, 9, 3947, 3.708387e-05))
  for (u in urns)
    check_family(dWNCHypergeo, pWNCHypergeo, wallenius_ref(u[1], u[2], u[3], u[4]),
                 list(m1 = u[1], m2 = u[2], n = u[3], odds = u[4]), paste(u, collapse = "/"))
  # The tail values that came out as 0 or far off.
  expect_equal(dWNCHypergeo(0:2, 200, 300, 150, 0.2),
               exp(wallenius_ref(200, 300, 150, 0.2)$d[1:3]), tolerance = 1e-10)
})

test_that("Wallenius' d in urns too large for the recursion matches integrate()", {
  # P(x) = choose(m1, x) choose(m2, n - x) int_0^1 (1 - t^(w/D))^x (1 - t^(1/D))^(n - x) dt
  # with D = w (m1 - x) + m2 - n + x; with t = u^D the integrand
  # D u^(D - 1) (1 - u^w)^x (1 - u)^(n - x) peaks inside (0, 1), and is
  # integrated around its peak in logs.
  ref <- function(x, m1, m2, n, w) {
    D <- w * (m1 - x) + m2 - n + x
    lf <- function(u) x * log1p(-u^w) + (n - x) * log1p(-u) + log(D) + (D - 1) * log(u)
    peak <- optimize(lf, c(0, 1), maximum = TRUE, tol = 1e-14)$maximum
    top <- lf(peak)
    f <- function(t) exp(lf(t) - top)
    # Pieces that widen away from the peak, so that none misses it.
    h <- 1e-6 * min(peak, 1 - peak)
    width <- 1 / sqrt(-(lf(peak + h) - 2 * top + lf(peak - h)) / h^2)
    cuts <- sort(unique(pmin(pmax(peak + c(-1, 1) %o% (2^(0:12) * width), 0), 1)))
    cuts <- sort(unique(c(0, cuts, peak, 1)))
    i <- sum(vapply(seq_along(cuts)[-1], function(k)
      integrate(f, cuts[k - 1], cuts[k], rel.tol = 1e-13, subdivisions = 1000L)$value, 0))
    lchoose(m1, x) + lchoose(m2, n - x) + top + log(i)
  }
  cases <- list(c(1e5, 2e5, 1e5, 1.5), c(3e4, 1e6, 5e4, 40), c(2e5, 2e5, 3e5, 0.3))
  for (u in cases) {
    mu <- meanWNCHypergeo(u[1], u[2], u[3], u[4])
    sd <- sqrt(varWNCHypergeo(u[1], u[2], u[3], u[4]))
    x <- round(mu + c(-30, -8, 0, 3, 12) * sd)
    got <- dWNCHypergeo(x, u[1], u[2], u[3], u[4], log = TRUE)
    want <- vapply(x, ref, 0, m1 = u[1], m2 = u[2], n = u[3], w = u[4])
    # lchoose of 1e5 items carries rounding near 1e-10 of its 5e4.
    expect_lt(max(abs(got - want)), 5e-9, label = paste(u, collapse = "/"))
  }
  # Probabilities sum to 1 over a support of 1e4 values, to rounding.
  expect_equal(sum(dWNCHypergeo(0:1e4, 1e4, 1e4, 1e4, 2)), 1, tolerance = 1e-12)
})

test_that("Wallenius' d over whole supports matches the urn recursion where the integral serves", {
  # Supports of more than 4000 states, so that every x takes the integral:
  # skewed urns and odds from 1e-6 to 1e6, counts near 2e9 with few draws,
  # and the urn that once lost 1e-3 of ln P where the peak lies near s = 0.
  urns <- list(
    c(1500, 1000, 800, 2), c(3000, 2000, 2500, 0.05), c(200, 5000, 1000, 40),
    c(50, 400, 300, 1e-6), c(400, 50, 300, 1e6), c(15, 69, 13, 1.512981e-05),
    c(1e9, 1e9, 100, 3), c(2e9 - 1000, 1000, 150, 1e3), c(5, 2e9 - 5, 120, 1e-6))
  for (u in urns) {
    ref <- wallenius_ref(u[1], u[2], u[3], u[4])
    label <- paste(u, collapse = "/")
    got <- dWNCHypergeo(ref$x, u[1], u[2], u[3], u[4], log = TRUE)
    expect_log_close(got, ref$d, label)
    expect_rel_close(dWNCHypergeo(ref$x, u[1], u[2], u[3], u[4]), ref$d, label)
  }
  # Beyond the recursion's reach, the ends of the support by the product of
  # the draws' probabilities: every draw of one color.
  for (u in list(c(5e4, 1e5, 3e4, 3), c(4e4, 6e4, 3e4, 1e-3), c(1e9, 1e9, 3e4, 1e4))) {
    k <- 0:(u[3] - 1)
    top <- sum(log(u[4] * (u[1] - k)) - log(u[4] * (u[1] - k) + u[2]))
    bottom <- sum(log(u[2] - k) - log(u[4] * u[1] + u[2] - k))
    expect_log_close(dWNCHypergeo(c(0, u[3]), u[1], u[2], u[3], u[4], log = TRUE),
                     c(bottom, top), paste(u, collapse = "/"))
  }
  # An urn's x share the logarithms at its nodes; a value taken alone is
  # the same to the bit, in any order, though it starts its search for the
  # peak elsewhere. The second urn has more draws than the first grid did.
  set.seed(5)
  for (u in list(list(0:800, c(1500, 1000, 800, 2)), list(0:3e4, c(4e4, 2.5e4, 3e4, 0.3)))) {
    x <- sample(u[[1]], min(length(u[[1]]), 801))
    p <- u[[2]]
    expect_identical(dWNCHypergeo(x, p[1], p[2], p[3], p[4], log = TRUE),
                     vapply(x, dWNCHypergeo, 0, m1 = p[1], m2 = p[2], n = p[3], odds = p[4],
                            log = TRUE), label = paste(p, collapse = "/"))
  }
})

test_that("Wallenius' d keeps 1e-11 where the peaks narrow toward an end of the support", {
  # Toward x = 1139 the peaks are some 12% narrower than the urn's grid
  # step was chosen for; the sums there must not take a step that leaves
  # 1e-11 of error, though their coarser level may agree with them.
  ref <- wallenius_ref(1265, 258, 1397, 27.69611)
  got <- dWNCHypergeo(ref$x, 1265, 258, 1397, 27.69611, log = TRUE)
  expect_lt(max(abs(got - ref$d)), 1e-11)
})

test_that("log probabilities reach far below the double range", {
  # The far ends of the support: exact closed forms.
  # Fisher's: P(X = 0) = choose(m2, n) / sum; at odds 1 that is dhyper's.
  expect_log_close(dFNCHypergeo(0, 5e5, 5e5, 5e5, 1, log = TRUE),
                   dhyper(0, 5e5, 5e5, 5e5, log = TRUE), "F far")
  expect_lt(dFNCHypergeo(0, 5e5, 5e5, 5e5, 1, log = TRUE), -3e5)
  # Wallenius': P(X = n) = prod over draws of w (m1 - k) / (w (m1 - k) + m2).
  k <- 0:2999
  want <- sum(log(3 * (5000 - k)) - log(3 * (5000 - k) + 20000))
  expect_log_close(dWNCHypergeo(3000, 5000, 20000, 3000, 3, log = TRUE), want, "W top")
  expect_log_close(pWNCHypergeo(2999, 5000, 20000, 3000, 3, lower.tail = FALSE, log.p = TRUE),
                   want, "W upper tail at the top")
  expect_lt(want, -2000)
})

test_that("a seeded sweep of urns and odds gives consistent values everywhere", {
  # Counts up to 1e5 and odds from 1e-8 to 1e8; the urns that once gave NaN
  # or never ended had a binomial term underflow at the integrand's peak.
  set.seed(11)
  for (i in 1:150) {
    m1 <- floor(10^runif(1, 0, 5)); m2 <- floor(10^runif(1, 0, 5))
    n <- floor(runif(1) * (m1 + m2)); odds <- 10^runif(1, -8, 8)
    ends <- c(max(0, n - m2), min(n, m1))
    x <- unique(round(seq(ends[1], ends[2], length.out = 7)))
    for (f in list(list(dFNCHypergeo, pFNCHypergeo, qFNCHypergeo),
                   list(dWNCHypergeo, pWNCHypergeo, qWNCHypergeo))) {
      label <- sprintf("%g/%g/%g/%g", m1, m2, n, odds)
      d <- f[[1]](x, m1, m2, n, odds, log = TRUE)
      lower <- f[[2]](x, m1, m2, n, odds, log.p = TRUE)
      upper <- f[[2]](x, m1, m2, n, odds, lower.tail = FALSE, log.p = TRUE)
      expect_false(anyNA(c(d, lower, upper)), label = label)
      expect_true(all(c(d, lower, upper) <= 0), label = label)
      expect_true(all(diff(lower) >= 0) && all(diff(upper) <= 0), label = label)
      expect_lt(max(abs(exp(lower) + exp(upper) - 1)), 1e-12, label = label)
      expect_identical(c(lower[length(x)], upper[length(x)]), c(0, -Inf), label = label)
      expect_identical(f[[3]](c(0, 1), m1, m2, n, odds), as.integer(ends), label = label)
    }
  }
})

test_that("Fisher's values asked one at a time in wide urns keep their accuracy", {
  # Wide urns sum their window without keeping it; single values come from
  # products from the mode, just past the window from products continued,
  # and further out from the binomial form. The x's straddle those bounds.
  for (u in list(c(1e5, 2e5, 1e5, 2), c(2e4, 3e4, 2.5e4, 0.3))) {
    ref <- fisher_ref(u[1], u[2], u[3], u[4])
    top <- which.max(ref$d)
    sd <- sqrt(sum((ref$x - ref$x[top])^2 * exp(ref$d)))
    at <- top + round(c(0, -3, 3, -8.9, 8.9, -9.1, 9.1) * sd)
    at <- c(at, top + round(9 * sd) + c(60, 127, 129, 300), top - round(9 * sd) - c(60, 200),
            1, length(ref$x))
    at <- sort(unique(pmin(pmax(at, 1), length(ref$x))))
    one <- function(f, ...) vapply(ref$x[at], function(x) f(x, u[1], u[2], u[3], u[4], ...), 0)
    label <- paste(u, collapse = "/")
    expect_log_close(one(dFNCHypergeo, log = TRUE), ref$d[at], paste(label, "d"))
    expect_log_close(one(pFNCHypergeo, log.p = TRUE), ref$lower[at], paste(label, "lower"))
    expect_log_close(one(pFNCHypergeo, lower.tail = FALSE, log.p = TRUE), ref$upper[at],
                     paste(label, "upper"))
    expect_rel_close(one(dFNCHypergeo), ref$d[at], paste(label, "d linear"))
    expect_rel_close(one(pFNCHypergeo), ref$lower[at], paste(label, "lower linear"))
    expect_rel_close(one(pFNCHypergeo, lower.tail = FALSE), ref$upper[at],
                     paste(label, "upper linear"))
  }
})

test_that("Fisher's values in urns of 2e9 items with few of one color", {
  # With k of the first color among 2e9, choose(M, n - x) / choose(M, n) is
  # a product of x exact ratios, so P(X = x) is a short sum in closed form;
  # lchoose of 2e9 items would carry 1e-7 of rounding. The other color few
  # is the same urn seen from it: odds 1 / odds and x = n - x.
  few_first <- function(k, M, n, odds) {
    x <- max(0, n - M):min(k, n)
    l <- vapply(x, function(v) lchoose(k, v) + v * log(odds) +
                  sum(log((n - seq_len(v) + 1) / (M - n + seq_len(v)))), 0)
    from_log_terms(x, l)
  }
  # The last two put the mean a few hundred from an end of a support of 1e9
  # and more: the factors of the binomial form far out are those offsets.
  cases <- list(c(10, 2e9 - 10, 1e9, 1e3), c(5, 2e9 - 5, 1e9, 1e6), c(3, 2e9 - 3, 5, 0.2),
                c(2000, 2e9 - 2000, 1.5e9, 30), c(400, 2e9 - 400, 1e9, 1e3))
  for (u in cases) {
    ref <- few_first(u[1], u[2], u[3], u[4])
    for (seen in list(list(m1 = u[1], m2 = u[2], odds = u[4], x = ref$x),
                      list(m1 = u[2], m2 = u[1], odds = 1 / u[4], x = u[3] - ref$x))) {
      label <- paste(c(seen$m1, seen$m2, u[3], seen$odds), collapse = "/")
      d <- dFNCHypergeo(seen$x, seen$m1, seen$m2, u[3], seen$odds, log = TRUE)
      expect_log_close(d, ref$d, paste(label, "d"))
      # Seen from the other color, P(X > n - x) is the few color's P(X <= x - 1).
      first <- identical(seen$m1, u[1])
      p <- pFNCHypergeo(seen$x, seen$m1, seen$m2, u[3], seen$odds, lower.tail = first, log.p = TRUE)
      expect_log_close(p, if (first) ref$lower else c(-Inf, ref$lower[-length(ref$x)]),
                       paste(label, "tail"))
    }
  }
})

test_that("Fisher's log values keep 1e-9 some 40 sd out in urns of 2e9 items", {
  # ln f(x) - ln f(mode) as a long-double sum of exact ratios' logs; the
  # engine's far values carry (x - mode) times a correction that is 0 in
  # exact arithmetic, so its rounding grows with the distance (5e5 steps).
  from_mode <- function(m1, m2, n, w, x0, x) {
    if (x > x0) {
      y <- x0:(x - 1)
      sum(log((m1 - y) / (y + 1)), log((n - y) / (m2 - n + y + 1))) + (x - x0) * log(w)
    } else {
      y <- (x + 1):x0
      -sum(log((m1 - y + 1) / y), log((n - y + 1) / (m2 - n + y))) - (x0 - x) * log(w)
    }
  }
  cases <- list(c(564689777, 1393080242, 655066631, 1.0829325247323141),
                c(625083255, 848347614, 739613748, 1.1847342677414419),
                c(776873307, 574884113, 543948675, 0.45621916183736178))
  for (u in cases) {
    x0 <- modeFNCHypergeo(u[1], u[2], u[3], u[4])
    x <- round(x0 + c(-42, 42) * sqrt(varFNCHypergeo(u[1], u[2], u[3], u[4])))
    ref <- vapply(x, function(v) from_mode(u[1], u[2], u[3], u[4], x0, v), 0)
    got <- dFNCHypergeo(c(x, x0), u[1], u[2], u[3], u[4], log = TRUE)
    expect_log_close(got[1:2] - got[3], ref, paste(u, collapse = "/"))
  }
})

test_that("the mean and variance are exact by default", {
  # Against the lchoose sums and the urn recursion, about their own mean;
  # an urn whose mass is nearly all on one value; and at odds 1, where the
  # hypergeometric variance is known, urns of 1e8 items, where summing to a
  # precision of 1e-7 had cut Wallenius' variance short by 3e-4 of itself.
  moments <- function(ref) {
    mu <- sum(ref$x * ref$p) / sum(ref$p)
    c(mu, sum((ref$x - mu)^2 * ref$p) / sum(ref$p))
  }
  urns <- list(c(40, 60, 30, 2), c(14, 167, 109, 35.39451), c(300, 20, 150, 0.01),
               c(149, 85, 138, 0.009281739), c(200, 250, 100, 1e-6))
  for (u in urns) {
    label <- paste(u, collapse = "/")
    f <- moments(fishers_pmf(u[3], u[1], u[1] + u[2], u[4]))
    w <- moments(wallenius_pmf(u[3], u[1], u[1] + u[2], u[4]))
    expect_lt(max(abs(momentsFNCHypergeo(u[1], u[2], u[3], u[4], moment = 1:2) / f - 1)), 1e-11,
              label = label)
    expect_lt(max(abs(momentsWNCHypergeo(u[1], u[2], u[3], u[4], moment = 1:2) / w - 1)), 1e-11,
              label = label)
  }
  s <- 1e8
  exact <- c(s / 2, s / 4 * s / (2 * s - 1))
  expect_lt(max(abs(momentsFNCHypergeo(s, s, s, 1, moment = 1:2) / exact - 1)), 1e-12)
  expect_lt(max(abs(momentsWNCHypergeo(s, s, s, 1, moment = 1:2) / exact - 1)), 1e-12)
})
