# The Wallenius' engine's methods one by one, through the internal probe.
# urn = c(n, m, N, odds, accuracy), in the engine's order.
probe <- function(name, urn, args = 0) {
  .Call(Brenvik:::C_probeWallenius, name, as.double(urn), as.double(args))
}

test_that("ErfRes follows its rule and the listed values", {
  erfres <- matrix(probe("ErfRes", c(1, 1, 2, 1, 1e-8)), 13, 48)
  listed <- rbind(
    c(1.772426805406082, 0.442974050453077, 0.05526837192879879, 0.004573467710673592,
      7.195679339226983e-34, 2.7336212661895253e-106),
    c(1.772453844302611, 0.443113402125597, 0.0553890898808651, 0.004615708020602522,
      1.7029894755586962e-31, 6.795620139896714e-97),
    c(1.772453850903904, 0.4431134627050217, 0.0553891827935734, 0.004615765194904086,
      5.728062024032841e-31, 2.205682900079634e-92))
  expect_equal(erfres[c(1, 7, 13), c(1:4, 21, 48)], listed, tolerance = 1e-14)
  # gamma(j + 1/2, L^2) / (2j)! with erf(L_k) = 1 - 2^-(16 + 2k), in plain
  # double: good to the accuracy of pgamma.
  L <- qnorm(2^-(17 + 2 * (0:12)), lower.tail = FALSE) / sqrt(2)
  rule <- outer(L, 0:47, function(L, j)
    exp(pgamma(L^2, j + 0.5, log.p = TRUE) + lgamma(j + 0.5) - lgamma(2 * j + 1)))
  expect_equal(erfres, rule, tolerance = 1e-12)
  expect_equal(erfres[, 1], sqrt(pi) * (1 - 2^-(16 + 2 * (0:12))), tolerance = 1e-15)
})

test_that("probability dispatches each urn to its method", {
  # Each result must be the method's own, bit for bit.
  cases <- list(
    list(urn = c(15, 20, 50, 2.5, 1e-10), x = 7, method = "recursive"),
    list(urn = c(60, 80, 200, 3, 1e-10), x = 40, method = "integrate"),
    list(urn = c(300, 400, 1000, 3, 1e-10), x = 150, method = "laplace"),
    list(urn = c(950, 600, 1000, 2, 1e-10), x = 590, method = "integrate"),
    list(urn = c(501, 5, 5005, 0.5, 1e-10), x = 0, method = "binoexpand"),
    list(urn = c(500, 5, 5005, 0.5, 1e-10), x = 0, method = "recursive"),
    list(urn = c(10000, 2, 10001, 0.01, 1e-10), x = 1, method = "binoexpand"),
    list(urn = c(10000, 9999, 10001, 100, 1e-10), x = 9999, method = "binoexpand"),
    # x * n = 999 and 1000 in an urn of fewer than 1000 * n items
    list(urn = c(333, 400, 1000, 3, 1e-10), x = 3, method = "recursive"),
    list(urn = c(200, 400, 1000, 3, 1e-10), x = 5, method = "laplace")
  )
  for (cs in cases) {
    expect_identical(probe("probability", cs$urn, cs$x), probe(cs$method, cs$urn, cs$x),
                     label = paste(c(cs$urn, cs$x, cs$method), collapse = " "))
  }
  # n = 501, x = 0 is the product of (N - m - i) / (N - m - i + m odds).
  i <- 0:500
  expect_equal(probe("probability", c(501, 5, 5005, 0.5, 1e-10), 0),
               prod((5000 - i) / (5000 - i + 5 * 0.5)), tolerance = 1e-10)
})

test_that("Laplace, integration and recursion agree near the mean", {
  urn <- c(60, 80, 200, 3, 1e-9)
  for (x in 38:42) {
    values <- vapply(c("laplace", "integrate", "recursive"), probe, 0, urn = urn, args = x)
    expect_equal(values[["laplace"]], values[["recursive"]], tolerance = 1e-9)
    expect_equal(values[["integrate"]], values[["recursive"]], tolerance = 1e-9)
  }
})

test_that("the recursion over the draws keeps its window and its arithmetic", {
  # The kept counts x1..x2 after each draw, dropping values below thr at the
  # ends; lowx is the lowest count still wanted, topx the highest. Written
  # with the engine's order of operations, so results agree bit for bit
  # where the compiler fuses no multiply-adds.
  skip_if(R.version$arch != "x86_64", "fused multiply-adds change the last bits")
  window <- function(n, m, N, odds, thr, lowx, topx) {
    p <- 1
    x1 <- x2 <- 0
    for (nu in seq_len(n)) {
      old <- function(j) ifelse(j >= x1 & j <= x2, p[pmin(pmax(j - x1 + 1, 1), length(p))], 0)
      n1 <- x1 + (n - nu < lowx - x1 || p[1] < thr)
      n2 <- x2 + (x2 < topx && p[length(p)] >= thr)
      if (n1 > n2) return(NULL)
      i <- n1:n2
      mxo <- (m - i + 1) * odds
      d1 <- mxo + (N - m - nu + i)
      d2 <- (m - i) * odds + (N - m - nu + i + 1)
      p <- (old(i - 1) * mxo * d2 + old(i) * (N - m - nu + i + 1) * d1) * (1 / (d1 * d2))
      x1 <- n1
      x2 <- n2
    }
    list(x1 = x1, x2 = x2, p = p)
  }
  for (urn in list(c(15, 20, 50, 2.5, 1e-10), c(30, 50, 100, 0.7, 1e-9), c(30, 3000, 50000, 7.7, 1e-6),
                   c(25, 30, 60, 1 / 3, 0))) {
    label <- paste(urn, collapse = " ")
    for (x in c(2, 7, 12)) {
      # The drop threshold is 0.005 in single precision times the accuracy.
      w <- window(urn[1], urn[2], urn[3], urn[4], urn[5] * 0.004999999888241291, x, x)
      want <- if (x >= w$x1 && x <= w$x2) w$p[x - w$x1 + 1] else 0
      expect_identical(probe("recursive", urn, x), want, label = paste(label, x))
    }
    # The table's single recursion wants every count of the support.
    k <- min(urn[1], urn[2], urn[3] - urn[2])
    w <- window(urn[1], urn[2], urn[3], urn[4], 1e-12, max(0, urn[1] + urn[2] - urn[3]),
                min(urn[1], urn[2]))
    expect_identical(probe("MakeTable", urn, c(k + 2, 1e-12)), c(1, w$x1, w$x2, w$p), label = label)
  }
})

test_that("lnbico steps by one give the full computation", {
  urn <- c(3000, 5000, 12000, 0.7, 1e-8)
  x <- c(1200, 1201, 1202, 1201, 1200, 1199, 1500)
  steps <- probe("lnbico", urn, x)
  full <- lchoose(5000, x) + lchoose(7000, 3000 - x)
  expect_equal(steps, full, tolerance = 1e-12)
})

test_that("MakeTable sizes, cut-offs and fills", {
  size <- function(urn) probe("MakeTable", urn, c(0, 0))
  # min(n, m, N - m) * n below 5000 gives a table by one recursion.
  expect_identical(size(c(4999, 1, 6000, 2, 1e-8)), c(3, 1))
  expect_identical(size(c(5000, 1, 6000, 2, 1e-8)), c(3, 0))
  expect_identical(size(c(100, 50, 1000, 2, 1e-8)), c(52, 0))
  for (urn in list(c(0, 5, 9, 2, 1e-8), c(4, 0, 9, 2, 1e-8), c(4, 9, 9, 2, 1e-8),
                   c(9, 5, 9, 2, 1e-8))) {
    expect_identical(size(urn), c(1, 1))
  }
  expect_identical(probe("MakeTable", c(4, 9, 9, 2, 1e-8), c(5, 0)), c(1, 4, 4, 1))

  # Fills hold probabilities, by one recursion that drops values below the
  # cut-off, or separately from the first value below the cut-off on one side
  # to that on the other.
  for (cs in list(list(urn = c(40, 60, 150, 3, 1e-8), len = 42, recursion = TRUE),
                  list(urn = c(300, 400, 1000, 3, 1e-8), len = 200, recursion = FALSE))) {
    urn <- cs$urn
    len <- cs$len
    t <- probe("MakeTable", urn, c(len, 1e-9))
    x <- t[2]:t[3]
    values <- t[-(1:3)]
    expect_identical(t[1], 1)
    expect_lt(max(abs(values - probe("probability", urn, x))), 1e-8)
    expect_true(all(values[-c(1, length(values))] >= 1e-9))
    if (!cs$recursion) expect_true(values[1] < 1e-9 && values[length(values)] < 1e-9)
    # A cut-off of 0 or above 0.1 means 0.01 * accuracy.
    expect_identical(probe("MakeTable", urn, c(len, 0)), probe("MakeTable", urn, c(len, 1e-10)))
    expect_identical(probe("MakeTable", urn, c(len, 0.2)), probe("MakeTable", urn, c(len, 1e-10)))
  }
  # A table of one slot holds p(trunc(mean)) and says it was cut.
  urn <- c(300, 400, 1000, 3, 1e-8)
  x0 <- floor(probe("summary", urn)[1])
  expect_identical(probe("MakeTable", urn, c(1, 1e-9)), c(0, x0, x0, probe("probability", urn, x0)))
})

test_that("exact moments sum the mass; the mode is the largest probability", {
  urn <- c(300, 400, 1000, 3, 1e-10)
  s <- probe("summary", urn)
  x <- 0:300
  p <- probe("probability", urn, x)
  expect_equal(s[3], sum(x * p) / sum(p), tolerance = 1e-10)
  expect_true(s[5] <= 1 && s[5] > 1 - 1e-9)
  expect_equal(s[6], x[which.max(p)])
})

test_that("BernouilliH compares the probability, or an unbiased estimate of it", {
  urn <- c(300, 400, 1000, 3, 1e-10)
  x <- 186
  p <- probe("probability", urn, x)
  set.seed(7)
  seed <- .Random.seed
  # h = 0 is below any hat integral: the exact comparison, no normal draws.
  expect_identical(probe("BernouilliH", urn, c(x, 0, p * (1 - 1e-9), p * (1 + 1e-9))), c(1, 0))
  expect_identical(.Random.seed, seed)
  # With a huge h each test draws from the hat. For rh uniform on (0, H)
  # with H above every estimate (they stay within 0.8 p ... 1.05 p here), the
  # mean outcome times H estimates P(x), with a standard error of 0.005 p.
  H <- 1.5 * p
  rh <- runif(20000, 0, H)
  hits <- probe("BernouilliH", urn, c(x, 1e300, rh))
  expect_false(identical(.Random.seed, seed))
  expect_equal(mean(hits) * H, p, tolerance = 0.03)
})

test_that("engine failures", {
  cases <- list(
    list("probability", c(5, 3, 4, 1, 1e-8), 0, "Parameter out of range in CWalleniusNCHypergeometric"),
    list("probability", c(2, 3, 4, -1, 1e-8), 0, "Parameter out of range in CWalleniusNCHypergeometric"),
    list("probability", c(3, 2, 4, 0, 1e-8), 1,
         "Not enough items with nonzero weight in CWalleniusNCHypergeometric::probability"),
    list("summary", c(3, 2, 4, 0, 1e-8), 0,
         "Not enough items with nonzero weight in CWalleniusNCHypergeometric::mean"),
    list("MakeTable", c(3, 2, 4, 0, 1e-8), c(0, 0),
         "Not enough items with nonzero weight in  CWalleniusNCHypergeometric::MakeTable"),
    list("binoexpand", c(60, 80, 200, 3, 1e-8), 30,
         "x > 1 not supported by function CWalleniusNCHypergeometric::binoexpand"),
    list("laplace", c(10, 10, 20, 3, 1e-8), 5,
         "Laplace method failed. Peak width too high in function CWalleniusNCHypergeometric::laplace"),
    # The window of kept values outgrows 512 slots instead of the buffer.
    list("recursive", c(10000, 50000, 100000, 1, 1e-8), 5000,
         "buffer overrun in function CWalleniusNCHypergeometric::recursive")
  )
  for (cs in cases) expect_error(probe(cs[[1]], cs[[2]], cs[[3]]), cs[[4]], fixed = TRUE)
})
