# Random vectors of the multivariate distributions: goodness of fit of every
# sampling path against exact joint probabilities computed here (products of
# choose for Fisher's, the draw-by-draw urn recursion for Wallenius'), the
# structure of the results, and the messages.

probe_multi <- function(method, count, m, odds, n, accuracy = 1e-8)
  .Call(Brenvik:::C_probeMultiRandom, method, as.integer(count), as.integer(m),
        as.double(odds), as.integer(n), as.double(accuracy))

# Every outcome of the colors with items: rows of x, all x_i <= m_i, sum n.
outcome_grid <- function(m) unname(as.matrix(expand.grid(lapply(m, function(k) 0:k))))

fishers_joint <- function(m, n, odds) {
  x <- outcome_grid(m)
  x <- x[rowSums(x) == n, , drop = FALSE]
  lw <- colSums(lchoose(m, t(x)) + t(x) * log(odds))
  p <- exp(lw - max(lw))
  list(x = x, p = p / sum(p))
}

# P(x) = sum over the color i of the last item taken of
# P(x - e_i) * (m_i - x_i + 1) w_i / sum_j (m_j - (x - e_i)_j) w_j, by levels of
# items taken.
wallenius_joint <- function(m, n, odds) {
  x <- outcome_grid(m)
  total <- rowSums(x)
  stride <- cumprod(c(1, m + 1))[seq_along(m)]
  p <- numeric(nrow(x))
  p[total == 0] <- 1
  weight_left <- as.vector((rep(m, each = nrow(x)) - x) %*% odds)
  for (k in seq_len(n)) {
    rows <- which(total == k)
    for (i in seq_along(m)) {
      r <- rows[x[rows, i] > 0]
      prev <- r - stride[i]
      p[r] <- p[r] + p[prev] * (m[i] - x[prev, i]) * odds[i] / weight_left[prev]
    }
  }
  keep <- total == n
  list(x = x[keep, , drop = FALSE], p = p[keep])
}

# The joint reference over the colors that can be drawn; the others must
# stay at 0 in every vector, else the fit fails outright.
joint_reference <- function(kind, m, n, odds) {
  live <- m > 0 & odds > 0
  ref <- (if (kind == "F") fishers_joint else wallenius_joint)(m[live], n, odds[live])
  x <- matrix(0L, nrow(ref$x), length(m))
  x[, live] <- ref$x
  list(x = x, p = ref$p)
}

# Chi-square p-value over the outcomes, cells expecting fewer than 5 pooled.
# A correct sampler gives p < 1e-5 with probability 1e-5.
joint_pvalue <- function(draws, ref) {
  keys <- apply(ref$x, 1, paste, collapse = ",")
  at <- match(apply(draws, 2, paste, collapse = ","), keys)
  if (anyNA(at)) return(0)
  obs <- tabulate(at, length(keys))
  expected <- ref$p * ncol(draws)
  small <- expected < 5
  if (any(small)) {
    obs <- c(obs[!small], sum(obs[small]))
    expected <- c(expected[!small], sum(expected[small]))
  }
  pchisq(sum((obs - expected)^2 / expected), length(obs) - 1, lower.tail = FALSE)
}

# Each case names the sampler path it reaches; "kind" is the distribution.
joint_cases <- list(
  list(path = "one group", kind = "W", m = c(4, 5, 3), odds = c(2, 2, 2), n = 7),
  list(path = "two groups", kind = "W", m = c(4, 5, 3, 6), odds = c(2, 1, 2, 1), n = 9),
  list(path = "urn simulation", kind = "W", m = c(4, 5, 3, 6), odds = c(2, 0.5, 1, 3), n = 12),
  # A heavy group runs out early; the last 50+ items go to the two left at once.
  list(path = "urn, last two groups", kind = "W", m = c(2, 3, 100), odds = c(50, 20, 1),
       n = 70),
  list(path = "urn, n = N - 1", kind = "W", m = c(3, 4, 5), odds = c(1, 3, 0.2), n = 11),
  list(path = "urn, dominant weight", kind = "W", m = c(3, 4, 5), odds = c(1000, 1, 1.5),
       n = 6),
  list(path = "urn, zero weight and empty color", kind = "W", m = c(4, 0, 5, 3, 2),
       odds = c(2, 1, 0, 0.5, 1), n = 6),
  list(path = "one group", kind = "F", m = c(4, 5, 3), odds = c(3, 3, 3), n = 7),
  list(path = "two groups", kind = "F", m = c(4, 5, 3, 6), odds = c(2, 1, 2, 1), n = 9),
  list(path = "conditional binomials", kind = "F", m = c(4, 5, 3, 6), odds = c(2, 0.5, 1, 3),
       n = 7),
  # Odds decades apart, where a split refined by a few exchange passes had
  # cells 100% off.
  list(path = "conditional binomials, spread odds", kind = "F", m = rep(3, 5),
       odds = c(1e-3, 1, 10, 100, 1e3), n = 7),
  list(path = "conditional binomials, single items", kind = "F", m = rep(1, 8), odds = 3^(0:7),
       n = 4),
  list(path = "complement, n > Ntot/2", kind = "F", m = c(4, 5, 3, 6),
       odds = c(2, 0.5, 1, 3), n = 12),
  list(path = "complement, two groups", kind = "F", m = c(4, 5, 3, 6), odds = c(2, 1, 2, 1),
       n = 13),
  list(path = "complement, one group", kind = "F", m = c(4, 5, 3), odds = c(3, 3, 3), n = 8),
  list(path = "complement, n = N - 1", kind = "F", m = c(3, 4, 5), odds = c(1, 3, 0.2),
       n = 11),
  list(path = "dominant weight", kind = "F", m = c(3, 4, 5), odds = c(1000, 1, 1.5), n = 6),
  list(path = "zero weight and empty color", kind = "F", m = c(4, 0, 5, 3, 2),
       odds = c(2, 1, 0, 0.5, 1), n = 6)
)

test_that("the vectors of every sampler path follow the exact joint distribution", {
  # 18 fits at 5e-6 each: a correct sampler fails this test with probability 9e-5.
  set.seed(20261223)
  for (cs in joint_cases) {
    sampler <- if (cs$kind == "F") "MultiFishersNCHyp" else "MultiWalleniusNCHyp"
    draws <- probe_multi(sampler, 20000, cs$m, cs$odds, cs$n)
    p <- joint_pvalue(draws, joint_reference(cs$kind, cs$m, cs$n, cs$odds))
    expect_gt(p, 5e-6, label = paste(cs$kind, cs$path))
  }
})

test_that("the complementary Wallenius' draw leaves a Wallenius' urn of reciprocal weights", {
  set.seed(7)
  cases <- list(list(m = c(4, 5, 3, 6), odds = c(2, 0.5, 1, 3), n = 7),
                list(m = c(3, 4, 5), odds = c(1000, 1, 1.5), n = 10))
  for (cs in cases) {
    left <- cs$m - probe_multi("MultiComplWalleniusNCHyp", 20000, cs$m, cs$odds, cs$n)
    ref <- joint_reference("W", cs$m, sum(cs$m) - cs$n, 1 / cs$odds)
    expect_gt(joint_pvalue(left, ref), 1e-5, label = deparse(cs))
  }
})

# The margins of a three-color urn from its joint probabilities on a window
# of (x1, x2) around the means; `lprob` gives the log of the unnormalised
# joint at rows of outcomes. The window's edges must hold no mass.
three_color_margins <- function(m, n, centre, half, lprob) {
  x1 <- max(0, round(centre[1]) - half):min(m[1], round(centre[1]) + half)
  x2 <- max(0, round(centre[2]) - half):min(m[2], round(centre[2]) + half)
  x <- cbind(rep(x1, length(x2)), rep(x2, each = length(x1)))
  x <- cbind(x, n - x[, 1] - x[, 2])
  x <- x[x[, 3] >= 0 & x[, 3] <= m[3], ]
  lp <- lprob(x)
  p <- exp(lp - max(lp))
  p <- p / sum(p)
  edge <- x[, 1] %in% range(x1) | x[, 2] %in% range(x2)
  stopifnot(sum(p[edge]) < 1e-12)
  lapply(1:3, function(i) {
    t <- tapply(p, x[, i], sum)
    list(x = as.integer(names(t)), p = as.vector(t))
  })
}

# Chi-square p-value of one color's counts against its margin, outer cells
# expecting fewer than 5 pooled.
margin_pvalue <- function(counts, ref) {
  at <- match(counts, ref$x)
  if (anyNA(at)) return(0)
  obs <- tabulate(at, length(ref$x))
  expected <- ref$p * length(counts)
  small <- expected < 5
  obs <- c(obs[!small], sum(obs[small]))
  expected <- c(expected[!small], sum(expected[small]))
  pchisq(sum((obs - expected)^2 / expected), length(obs) - 1, lower.tail = FALSE)
}

test_that("Fisher's conditional binomials give the exact margins of a large urn", {
  m <- c(8000, 6000, 10000)
  odds <- c(3, 1, 0.4)
  lprob <- function(x) colSums(lchoose(m, t(x)) + t(x) * log(odds))
  set.seed(99)
  # 15000 of 24000 items: drawn as the 9000 left behind.
  for (n in c(9000, 15000)) {
    r <- uniroot(function(r) sum(m * r * odds / (r * odds + 1)) - n, c(1e-6, 1e6),
                 tol = 1e-12)$root
    ref <- three_color_margins(m, n, m * r * odds / (r * odds + 1), 300, lprob)
    draws <- rMFNCHypergeo(20000, m, n, odds)
    for (i in 1:3) expect_gt(margin_pvalue(draws[i, ], ref[[i]]), 1e-5, label = paste(n, i))
  }
})

test_that("Wallenius' split and exchange passes give the exact margins of a large urn", {
  m <- c(8000, 6000, 10000)
  odds <- c(3, 1, 0.4)
  n <- 15000  # 5000 per group: no urn simulation
  lprob <- function(x) log(dMWNCHypergeo(t(x), m, n, odds, precision = 1e-10))
  ref <- three_color_margins(m, n, meanMWNCHypergeo(m, n, odds), 250, lprob)
  set.seed(42)
  draws <- rMWNCHypergeo(20000, m, n, odds)
  for (i in 1:3) expect_gt(margin_pvalue(draws[i, ], ref[[i]]), 1e-5, label = i)
})

# Wallenius' urn item by item, K urns at once: the exact reference where
# the joint probabilities are out of reach.
simulate_urns <- function(K, m, n, odds) {
  left <- matrix(m, K, length(m), byrow = TRUE)  # one row per urn
  weight <- rep(sum(m * odds), K)
  for (k in seq_len(n)) {
    u <- runif(K) * weight
    # The first color whose running sum of weights exceeds u.
    cum <- left[, 1] * odds[1]
    chosen <- rep(1L, K)
    for (i in seq_along(m)[-1]) {
      chosen <- chosen + (cum <= u)
      cum <- cum + left[, i] * odds[i]
    }
    at <- cbind(seq_len(K), chosen)
    left[at] <- left[at] - 1
    weight <- weight - odds[chosen]
  }
  m - t(left)
}

test_that("Wallenius' split and exchange passes agree with the urn for four groups", {
  m <- c(8000, 6000, 10000, 5000, 7000)
  odds <- c(3, 1, 0.4, 1, 2)  # two colors of one weight: four groups
  n <- 20000
  set.seed(8)
  ref <- simulate_urns(3000, m, n, odds)
  draws <- rMWNCHypergeo(20000, m, n, odds)
  for (i in seq_along(m)) {
    z <- (mean(draws[i, ]) - mean(ref[i, ])) /
      sqrt(var(draws[i, ]) / ncol(draws) + var(ref[i, ]) / ncol(ref))
    expect_lt(abs(z), 4.5, label = paste("mean", i))
    expect_gt(var.test(draws[i, ], ref[i, ])$p.value, 1e-5, label = paste("variance", i))
  }
})

test_that("every vector adds up to n and stays within the urn", {
  set.seed(3)
  m <- c(a = 50, b = 0, c = 120, d = 7, e = 300, f = 40)
  odds <- c(2, 5, 0.3, 1e6, 1, 0)
  for (n in c(0, 1, 29, 200, 476)) for (fun in list(rMFNCHypergeo, rMWNCHypergeo)) {
    x <- fun(300, m, n, odds)
    expect_identical(dim(x), c(6L, 300L))
    expect_identical(rownames(x), names(m))
    expect_true(all(colSums(x) == n))
    expect_true(all(x >= 0 & x <= m))
    # The empty color and the weightless one are never drawn.
    expect_true(all(x[c("b", "f"), ] == 0))
  }
})

test_that("odds of 1e100 and 1e-100 take the heavy colors first", {
  # Any other outcome has a probability near 1e-96.
  m <- c(20, 9000, 10000)
  odds <- c(1e100, 1, 1e-100)
  set.seed(4)
  for (fun in list(rMFNCHypergeo, rMWNCHypergeo)) {
    expect_identical(fun(20, m, 21, odds), matrix(c(20L, 1L, 0L), 3, 20))
    expect_identical(fun(20, m, 15000, odds), matrix(c(20L, 9000L, 5980L), 3, 20))
    expect_identical(fun(20, m, 15000, rev(odds)), matrix(c(0L, 5000L, 10000L), 3, 20))
  }
})

test_that("taking every item of nonzero weight returns them without drawing", {
  m <- c(5, 9, 3, 4)
  odds <- c(2, 0, 0.5, 1)
  for (fun in list(rMFNCHypergeo, rMWNCHypergeo)) {
    set.seed(11)
    seed <- .Random.seed
    x <- fun(4, m, 12, odds)
    expect_identical(x, matrix(c(5L, 0L, 3L, 4L), 4, 4))
    expect_identical(.Random.seed, seed)
  }
})

test_that("the count, the shape and the seed behave as in rhyper", {
  m <- c(red = 10, white = 20, blue = 15)
  for (fun in list(rMFNCHypergeo, rMWNCHypergeo)) {
    set.seed(5)
    a <- fun(50, m, 12, c(2, 1, 0.5))
    set.seed(5)
    expect_identical(fun(50, m, 12, c(2, 1, 0.5)), a)
    # A vector gives the count by its length; one vector comes back plain.
    expect_identical(dim(fun(c(7, 7, 7), m, 12, c(2, 1, 0.5))), c(3L, 3L))
    one <- fun(1, m, 12, c(2, 1, 0.5))
    expect_true(is.integer(one) && is.null(dim(one)))
    expect_identical(names(one), names(m))
    expect_identical(fun(0, m, 12), matrix(integer(), 3, 0, dimnames = list(names(m), NULL)))
    # Odds default to all 1, which the single odds 1 stands for natively.
    set.seed(6)
    b <- fun(20, m, 12)
    set.seed(6)
    expect_identical(b, fun(20, m, 12, c(1, 1, 1)))
    expect_identical(unname(fun(3, c(4, 6), 0, c(2, 3))), matrix(0L, 2, 3))
  }
})

test_that("the entry points refuse bad arguments in order, leaving the seed alone", {
  big <- rep(1L, 10001)
  cases <- list(
    list(args = list(1L, integer(), 2L, 1, 1e-7), msg = "Number of colors too small"),
    list(args = list(1L, big, 2L, 1, 1e-7),
         msg = paste0("Number of colors (10001) exceeds maximum (10000).\nYou may recompile ",
                      "the Brenvik package with a bigger value of MAXCOLORS in the file Makevars.")),
    list(args = list(0L, c(3L, 4L), 1:2, 1, 1e-7), msg = "Parameter n has wrong length"),
    list(args = list(0L, c(3L, 4L), 2L, 1, c(1e-7, 1)),
         msg = "Parameter precision has wrong length"),
    list(args = list(0L, c(3L, 4L), -1L, c(1, 2, 3), 1e-7), msg = "Negative parameter n"),
    list(args = list(0L, c(3L, 4L), 2L, c(1, 2, 3), 1e-7),
         msg = "Parameter nran must be positive"),
    list(args = list(integer(), c(3L, 4L), 2L, 1, 1e-7), msg = "Parameter nran must be positive"),
    list(args = list(NA_integer_, c(3L, 4L), 2L, 1, 1e-7),
         msg = "Parameter nran must be positive"),
    list(args = list(2L, c(-3L, 4L), 2L, 2, NaN),
         msg = "Length of odds vector must match length of m vector"),
    list(args = list(2L, c(3L, -4L, 2L), 2L, c(1, 1, -1), 1e-7), msg = "m[2] < 0"),
    list(args = list(2L, c(3L, 4L, -2L), 2L, c(1, Inf, 1), 1e-7),
         msg = "Invalid value for odds[2]"),
    list(args = list(2L, c(3L, 4L), 2L, c(1, NaN), 1e-7), msg = "Invalid value for odds[2]"),
    list(args = list(2L, c(1500000000L, 1000000000L), 2L, c(1, 1), 1e-7),
         msg = "Integer overflow"),
    list(args = list(2L, c(3L, 4L), 8L, c(1, 1), 1e-7),
         msg = "n > sum(m): Taking more items than there are"),
    list(args = list(2L, c(3L, 4L), 5L, c(1, 0), 1e-7),
         msg = "Not enough items with nonzero odds"),
    # Ratios of the odds that leave the doubles; an empty color's odds play
    # no part (below).
    list(args = list(2L, c(4L, 22L), 11L, c(5e-324, 1.5), 1e-7),
         msg = "Odds too far apart: the largest over the smallest nonzero odds exceeds the largest double"),
    list(args = list(2L, c(2L, 2L, 3L), 4L, c(1e-100, 1, 1.7976931348623157e308), 1e-7),
         msg = "Odds too far apart: the largest over the smallest nonzero odds exceeds the largest double")
  )
  set.seed(1)
  seed <- .Random.seed
  for (routine in list(Brenvik:::C_rMFNCHypergeo, Brenvik:::C_rMWNCHypergeo)) {
    got <- vapply(cases, function(cs)
      outcome(do.call(.Call, c(list(routine), cs$args)))$error, "")
    expect_identical(got, vapply(cases, `[[`, "", "msg"))
  }
  expect_identical(.Random.seed, seed)
  # Without items, a color's extreme odds do not count.
  set.seed(2)
  got <- rMFNCHypergeo(3, c(0, 4, 22), 11, c(5e-324, 1.5, 1))
  expect_identical(got[1, ], c(0L, 0L, 0L))
  expect_true(all(colSums(got) == 11L))
  # Ratios inside the doubles whose weights times counts are not: all but
  # the lightest color are taken, or only the heaviest, with certainty in double.
  for (sampler in list(rMFNCHypergeo, rMWNCHypergeo)) {
    got <- sampler(5, c(37, 13, 17, 10), 70, c(1, 5.3e-7, 0.625, 2.2e-308))
    expect_identical(got, matrix(c(37L, 13L, 17L, 3L), 4, 5))
    got <- sampler(5, c(37, 13, 17, 10), 20, c(1e307, 0.1, 1, 2))
    expect_identical(got, matrix(c(20L, 0L, 0L, 0L), 4, 5))
  }
})

test_that("the samplers report their own messages", {
  cases <- list(
    list(m = c(3, 4), odds = c(1, 2), n = -1, msg = "Parameter out of range in function %s"),
    list(m = rep(1, 10001), odds = rep(1, 10001), n = 1,
         msg = "Parameter out of range in function %s"),
    list(m = c(3, -4), odds = c(1, 2), n = 1, msg = "Parameter negative in function %s"),
    list(m = c(3, 4), odds = c(1, -2), n = 1, msg = "Parameter negative in function %s"),
    list(m = c(3, 4), odds = c(1, NaN), n = 1, msg = "Parameter negative in function %s"),
    list(m = c(3, 4, 2), odds = c(0, 2, 1), n = 7,
         msg = "Taking more items than there are in function %s"),
    list(m = c(0, 4), odds = c(1, 0), n = 1,
         msg = "Taking more items than there are in function %s")
  )
  for (sampler in c("MultiWalleniusNCHyp", "MultiFishersNCHyp")) {
    got <- vapply(cases, function(cs)
      outcome(probe_multi(sampler, 1, cs$m, cs$odds, cs$n))$error, "")
    expect_identical(got, sprintf(vapply(cases, `[[`, "", "msg"), sampler))
  }
  compl <- function(m, odds, n) outcome(probe_multi("MultiComplWalleniusNCHyp", 1, m, odds, n))
  expect_identical(compl(c(3, 4), c(1, 0), 2)$error,
                   "Zero weight in function MultiComplWalleniusNCHyp")
  expect_identical(compl(rep(1, 10001), rep(1, 10001), 2)$error,
                   "Parameter out of range in function MultiWalleniusNCHyp")
  expect_identical(compl(integer(), double(), 1)$error,
                   "Parameter out of range in function MultiWalleniusNCHyp")
  expect_identical(compl(integer(), double(), 0)$value, matrix(integer(), 0, 1))
  # n = 0 is answered before the urn is looked at.
  expect_identical(probe_multi("MultiFishersNCHyp", 1, c(-3, 4), c(1, -1), 0),
                   matrix(0L, 2, 1))
})

test_that("10000 colors draw within a 2 MB C stack", {
  skip_on_os("windows")
  lib <- dirname(find.package("Brenvik"))
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("library(Brenvik, lib.loc = %s)", deparse(lib)),
    "m <- rep(3L, 10000); odds <- seq(0.5, 2, length.out = 10000)",
    "set.seed(1)",
    "f <- rMFNCHypergeo(2, m, 5000, odds); w <- rMWNCHypergeo(2, m, 5000, odds)",
    "big <- rMFNCHypergeo(2, m, 25000, odds)",
    "stopifnot(colSums(f) == 5000, colSums(w) == 5000, colSums(big) == 25000)",
    "cat('drawn\\n')"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- suppressWarnings(system2("bash", c("-c", shQuote(sprintf(
    "ulimit -s 2048 && %s --vanilla %s 2>&1", shQuote(rscript), shQuote(script)))),
    stdout = TRUE))
  expect_identical(tail(out, 1), "drawn")
})

test_that("R-level errors name the argument and the user's call", {
  cases <- list(
    list(args = list(nran = -1, m = c(3, 4), n = 2), msg = "`nran` must not be negative"),
    list(args = list(nran = NA, m = c(3, 4), n = 2), msg = "`nran` must not be NA"),
    list(args = list(nran = 2, m = c(3, NA), n = 2), msg = "`m` must not be NA"),
    list(args = list(nran = 2, m = c(3, 4.5), n = 2), msg = "`m` must be a whole number"),
    list(args = list(nran = 2, m = c(3, 4), n = 1:2), msg = "`n` must be a single number"),
    list(args = list(nran = 2, m = c(3, 4), n = 2, odds = "a"), msg = "`odds` must be numeric"),
    list(args = list(nran = 2, m = c(3, 4), n = 2, precision = 2),
         msg = "`precision` must be a number from 0 to 1"),
    # The native checks name the color.
    list(args = list(nran = 2, m = c(3, 4), n = 2, odds = c(1, -1)),
         msg = "Invalid value for odds[2]"),
    list(args = list(nran = 2, m = c(3, 4), n = 8), msg = "n > sum(m): Taking more items than there are")
  )
  for (fun in c("rMFNCHypergeo", "rMWNCHypergeo")) for (cs in cases) {
    err <- tryCatch(do.call(fun, cs$args), error = identity)
    expect_identical(conditionMessage(err), cs$msg)
    expect_identical(as.character(conditionCall(err)[[1]]), fun)
  }
})
