# The random-variate entry points and R functions: argument checks, R's seed,
# degenerate urns, recycling, and the remembered set-ups of the samplers.

probe <- function(method, count, n, m, N, odds = 1, accuracy = 1e-8)
  .Call(Brenvik:::C_probeRandom, method, as.integer(count), as.integer(n),
        as.integer(m), as.integer(N), as.double(odds), as.double(accuracy))

# The random state after `expr`, starting from a fixed seed.
state_after <- function(expr) {
  set.seed(42)
  force(expr)
  .Random.seed
}

test_that("the native entry points check their arguments in a fixed order", {
  call_r <- function(fun, nran = 5L, m1 = 10L, m2 = 10L, n = 5L, odds = 2, precision = 1e-7)
    .Call(fun, nran, m1, m2, n, odds, precision)
  cases <- list(
    list(args = list(nran = 1:2), msg = "Parameter has wrong length"),
    list(args = list(odds = c(1, 2)), msg = "Parameter has wrong length"),
    list(args = list(precision = double()), msg = "Parameter has wrong length"),
    list(args = list(odds = NaN, m1 = -1L), msg = "Invalid value for odds"),
    list(args = list(odds = Inf), msg = "Invalid value for odds"),
    list(args = list(odds = -1), msg = "Invalid value for odds"),
    list(args = list(m1 = -1L, nran = 0L), msg = "Negative parameter"),
    list(args = list(n = NA_integer_), msg = "Negative parameter"),
    list(args = list(nran = 0L, m1 = 1500000000L, m2 = 1500000000L),
         msg = "Parameter nran must be positive"),
    list(args = list(nran = -3L), msg = "Parameter nran must be positive"),
    list(args = list(m1 = 1000000000L, m2 = 1000000001L), msg = "Overflow"),
    list(args = list(n = 21L), msg = "n > m1 + m2: Taking more items than there are"),
    list(args = list(odds = 0, n = 11L), msg = "Not enough items with nonzero weight")
  )
  for (fun in list(Brenvik:::C_rFNCHypergeo, Brenvik:::C_rWNCHypergeo)) {
    for (cs in cases) {
      # A refused call draws nothing.
      set.seed(42)
      expect_error(do.call(call_r, c(list(fun), cs$args)), cs$msg, fixed = TRUE)
      expect_identical(.Random.seed, state_after(NULL))
    }
    # 2e9 items in all are allowed
    expect_length(call_r(fun, m1 = 1000000000L, m2 = 1000000000L, n = 3L), 5L)
  }
})

test_that("the R functions follow rhyper's conventions", {
  for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
    expect_identical(fun(0, 10, 10, 5, 2), integer())
    expect_length(fun(c(9, 9, 9), 10, 10, 5, 2), 3L)
    expect_length(fun(3e4, 10, 10, 5, 2), 30000L)
    # each variate with its own parameters, in element order
    expect_identical(fun(6, m1 = 100, m2 = 0, n = 0:5, odds = 2), 0:5)
    x <- fun(8, m1 = c(10, 0), m2 = 10, n = 5, odds = c(2, 0.5, 3, 0.1))
    expect_identical(x[c(2, 4, 6, 8)], rep(0L, 4))
    expect_true(all(x[c(1, 3, 5, 7)] %in% 0:5))
    # parameters beyond the count are not used
    expect_identical(fun(2, m1 = c(3, 3, -1), m2 = 0, n = 3, odds = 1), c(3L, 3L))
    # A malformed count or argument ends the call; a parameter that fails
    # its check gives NA for its variates, with one warning, as rhyper does.
    cases <- list(
      list(args = list(nran = -1), error = "`nran` must not be negative"),
      list(args = list(nran = 2.5), error = "`nran` must be a count or a vector whose length is the count"),
      list(args = list(nran = integer()), value = integer()),
      # counts within dhyper's tolerance of whole numbers are those numbers
      list(args = list(m1 = 10 + 1e-9, n = 5 - 1e-9)),
      list(args = list(m2 = numeric()), error = "the urn parameters must not be empty"),
      list(args = list(odds = "2"), error = "`odds` must be numeric"),
      list(args = list(m1 = 1.5), warnings = "NAs produced: element 1: m1, m2 and n must be whole numbers"),
      list(args = list(n = NA), value = rep(NA_integer_, 5), warnings = "NAs produced"),
      list(args = list(odds = -2), warnings = "NAs produced: element 1: Invalid value for odds"),
      list(args = list(precision = 2),
           warnings = "NAs produced: element 1: precision must be a number from 0 to 1"),
      list(args = list(m1 = -1), warnings = "NAs produced: element 1: Negative parameter"),
      list(args = list(n = 30),
           warnings = "NAs produced: element 1: n > m1 + m2: Taking more items than there are")
    )
    base <- list(nran = 5, m1 = 10, m2 = 10, n = 5, odds = 2)
    for (cs in cases) {
      got <- outcome(do.call(fun, modifyList(base, cs$args)))
      expect_outcome(got, cs, deparse(cs$args))
      if (!is.null(cs$warnings)) expect_identical(got$value, rep(NA_integer_, 5))
    }
  }
})

test_that("a parameter set that fails its check gives NA, and the others their draws", {
  for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
    set.seed(42)
    got <- outcome(fun(4, m1 = 10, m2 = 10, n = c(3, 4, 25), odds = 2))
    expect_identical(got$warnings,
                     "NAs produced: element 3: n > m1 + m2: Taking more items than there are")
    expect_identical(is.na(got$value), c(FALSE, FALSE, TRUE, FALSE))
    # The valid elements draw as they would alone, in element order.
    set.seed(42)
    alone <- c(fun(1, 10, 10, 3, 2), fun(1, 10, 10, 4, 2), NA, fun(1, 10, 10, 3, 2))
    expect_identical(got$value, alone)
    got <- outcome(fun(4, m1 = 10, m2 = c(10, 10, 10, 2), n = 5, odds = c(1, 1, 1, 0)))
    expect_identical(got$warnings, "NAs produced: element 4: Not enough items with nonzero weight")
    expect_identical(is.na(got$value), c(FALSE, FALSE, FALSE, TRUE))
  }
})

test_that("runs of equal parameters draw as calls of their own would", {
  # A run longer than 4 is one entry-point call, shorter runs are drawn per
  # variate; the last run here wraps around the recycled m1.
  for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
    for (m1 in list(c(rep(10, 6), 11), c(11, rep(10, 5), 11, 11))) {
      count <- 9
      runs <- rle(rep_len(m1, count))
      set.seed(9)
      alone <- unlist(Map(function(k, m) fun(k, m, 10, 5, 2), runs$lengths, runs$values))
      set.seed(9)
      expect_identical(fun(count, m1, 10, 5, 2), alone)
    }
  }
})

test_that("the same seed gives the same variates", {
  args <- list(list(4, 30, 50, 40, 1.7), list(1000, 30, 50, 40, 1.7),
               list(1000, 3000, 5000, 4000, 0.4))
  for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
    for (a in args) {
      set.seed(3)
      x <- do.call(fun, a)
      set.seed(3)
      expect_identical(do.call(fun, a), x)
    }
  }
})

test_that("odds 1 gives the central hypergeometric variates", {
  for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
    # per variate: the central sampler itself
    set.seed(8)
    x <- fun(4, 300, 500, 200, 1)
    set.seed(8)
    expect_identical(x, probe("Hypergeometric", 4, 200, 300, 800))
  }
  # from the table: by the mean and variance of 1e5 variates, each within
  # 5 standard errors
  set.seed(8)
  x <- rWNCHypergeo(1e5, 300, 500, 200, 1)
  mu <- 200 * 300 / 800
  v <- 200 * (300 / 800) * (500 / 800) * (600 / 799)
  expect_lt(abs(mean(x) - mu), 5 * sqrt(v / 1e5))
  expect_lt(abs(var(x) / v - 1), 5 * sqrt(2 / 1e5))
})

test_that("degenerate urns give their value without a draw", {
  # n, m, N, odds, value
  cases <- list(c(0, 5, 10, 2, 0), c(5, 0, 10, 2, 0), c(0, 0, 0, 2, 0),
                c(10, 4, 10, 2, 4), c(3, 10, 10, 2, 3), c(6, 4, 10, 0, 0))
  untouched <- state_after(NULL)
  for (cs in cases) {
    for (fun in c("FishersNCHyp", "WalleniusNCHyp", if (cs[4] != 0) "Hypergeometric")) {
      expect_identical(state_after(x <- probe(fun, 3, cs[1], cs[2], cs[3], cs[4])), untouched)
      expect_identical(x, rep(as.integer(cs[5]), 3))
    }
    for (fun in list(rFNCHypergeo, rWNCHypergeo)) {
      # m1, m2, n from n, m, N; up to 4 variates are drawn one by one
      expect_identical(state_after(x <- fun(4, cs[2], cs[3] - cs[2], cs[1], cs[4])), untouched)
      expect_identical(x, rep(as.integer(cs[5]), 4))
      expect_identical(fun(500, cs[2], cs[3] - cs[2], cs[1], cs[4]), rep(as.integer(cs[5]), 500))
    }
  }
})

test_that("the dispatchers refuse parameters out of range", {
  cases <- list(
    list(fun = "Hypergeometric", p = c(11, 5, 10, 1), msg = "Parameter out of range in hypergeometric function"),
    list(fun = "Hypergeometric", p = c(5, -1, 10, 1), msg = "Parameter out of range in hypergeometric function"),
    list(fun = "FishersNCHyp", p = c(5, 5, 10, -1), msg = "Parameter out of range in function FishersNCHyp"),
    list(fun = "FishersNCHyp", p = c(5, 11, 10, 2), msg = "Parameter out of range in function FishersNCHyp"),
    list(fun = "FishersNCHyp", p = c(6, 5, 10, 0), msg = "Not enough items with nonzero weight in function FishersNCHyp"),
    list(fun = "FishersNCHyp", p = c(5, 5, 40, NaN), msg = "Parameter out of range in function FishersNCHyp"),
    list(fun = "WalleniusNCHyp", p = c(5, 5, 10, -1), msg = "Parameter out of range in function WalleniusNCHyp"),
    list(fun = "WalleniusNCHyp", p = c(11, 5, 10, 2), msg = "Parameter out of range in function WalleniusNCHyp"),
    list(fun = "WalleniusNCHyp", p = c(6, 5, 10, 0), msg = "Not enough items with nonzero weight in function WalleniusNCHyp"),
    list(fun = "WalleniusNCHyp", p = c(5, 5, 40, Inf), msg = "Parameter out of range in function WalleniusNCHyp")
  )
  for (cs in cases)
    expect_error(probe(cs$fun, 1, cs$p[1], cs$p[2], cs$p[3], cs$p[4]), cs$msg, fixed = TRUE)
  # The degenerate cases come first for Wallenius'.
  expect_identical(probe("WalleniusNCHyp", 1, 0, 5, 10, -1), 0L)
  # odds 0 compares n with N - m, which a negative m must not wrap.
  for (fun in c("FishersNCHyp", "WalleniusNCHyp"))
    expect_identical(probe(fun, 1, 5, -1, .Machine$integer.max, 0), 0L)
})

test_that("the accuracy of a generator is clamped to [0, 0.01]", {
  acc <- function(a) .Call(Brenvik:::C_probeRandom, "SetAccuracy", 0L, 0L, 0L, 0L, 1, a)
  expect_identical(c(acc(-1), acc(0.5), acc(0.003), acc(0.01)), c(0, 0.01, 0.003, 0.01))
})

test_that("the entry points draw from a table only for more than half its length", {
  # A support of 9 values: 5 variates come from the table, one uniform each,
  # while 4 are drawn one by one by ratio-of-uniforms (odds above 1e5), which
  # needs at least two uniforms per variate.
  uniforms <- function(k) state_after(runif(k))
  expect_identical(state_after(rFNCHypergeo(5, 8, 20, 8, 1e6)), uniforms(5))
  expect_false(identical(state_after(.Call(Brenvik:::C_rFNCHypergeo, 4L, 8L, 20L, 8L, 1e6, 1e-7)),
                         uniforms(4)))
  # 10 values: 5 variates are still drawn one by one
  expect_false(identical(state_after(rFNCHypergeo(5, 9, 20, 9, 1e6)), uniforms(5)))
  # Wallenius' urn of 10 items taken: the size query gives 12, so the table
  # starts at 7 variates
  expect_identical(state_after(rWNCHypergeo(7, 20, 30, 10, 2)), uniforms(7))
  expect_false(identical(state_after(rWNCHypergeo(6, 20, 30, 10, 2)), uniforms(6)))
})

test_that("remembered set-ups give the variates of fresh set-ups", {
  # Single draws of A and B in turn, each from its own random stream, must
  # equal runs of A and of B that each start from a fresh set-up.
  cases <- list(
    list(fun = "HypInversionMod", a = c(30, 50, 200, 1), b = c(30, 50, 201, 1)),
    list(fun = "HypRatioOfUnifoms", a = c(300, 500, 2000, 1), b = c(300, 501, 2000, 1)),
    list(fun = "FishersNCHypInversion", a = c(20, 40, 100, 2), b = c(20, 40, 100, 2.5)),
    list(fun = "FishersNCHypRatioOfUnifoms", a = c(300, 500, 2000, 0.7), b = c(300, 500, 2000, 3)),
    list(fun = "WalleniusNCHypRatioOfUnifoms", a = c(300, 400, 1000, 2.5), b = c(300, 400, 1000, 0.3)),
    list(fun = "WalleniusNCHypRatioOfUnifoms", a = c(300, 400, 1000, 2.5), b = c(100, 8, 2000, 2)),
    list(fun = "WalleniusNCHypTable", a = c(40, 80, 200, 0.5), b = c(40, 80, 200, 5))
  )
  for (cs in cases) {
    draw <- function(p, k = 1) probe(cs$fun, k, p[1], p[2], p[3], p[4])
    # A draw from an urn unlike both forces the next set-up to start afresh.
    fresh_run <- function(p, seed) {
      draw(cs$a + c(1, 2, 5, 0.25))
      set.seed(seed)
      draw(p, 30)
    }
    run_a <- fresh_run(cs$a, 17)
    run_b <- fresh_run(cs$b, 18)
    set.seed(17)
    seed_a <- .Random.seed
    set.seed(18)
    seed_b <- .Random.seed
    a <- b <- integer(30)
    for (i in 1:30) {
      assign(".Random.seed", seed_a, envir = globalenv())
      a[i] <- draw(cs$a)
      seed_a <- .Random.seed
      assign(".Random.seed", seed_b, envir = globalenv())
      b[i] <- draw(cs$b)
      seed_b <- .Random.seed
    }
    expect_identical(a, run_a, label = cs$fun)
    expect_identical(b, run_b, label = cs$fun)
  }
  # A set-up that fails after R's random state was read is not remembered as
  # done, and the next call draws as if the failed one had not been made.
  set.seed(5)
  expected <- probe("HypInversionMod", 10, 30, 50, 200)
  set.seed(5)
  for (i in 1:2)
    expect_error(probe("HypInversionMod", 1, 5, 2, 4), "Parameter negative in LnFac function",
                 fixed = TRUE)
  expect_identical(probe("HypInversionMod", 10, 30, 50, 200), expected)
})
