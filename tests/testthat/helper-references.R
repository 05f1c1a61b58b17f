# Exact distributions computed another way than the engines do, and a
# goodness-of-fit test of draws against them; shared by the sampling,
# table and tail tests.

central_pmf <- function(n, m, N) {
  x <- max(0, n + m - N):min(n, m)
  list(x = x, p = dhyper(x, m, N - m, n))
}

fishers_pmf <- function(n, m, N, odds) {
  x <- max(0, n + m - N):min(n, m)
  lw <- lchoose(m, x) + lchoose(N - m, n - x) + x * log(odds)
  p <- exp(lw - max(lw))
  list(x = x, p = p / sum(p))
}

# p[x + 1] is the probability of x color-1 items among the first k taken.
wallenius_pmf <- function(n, m, N, odds) {
  p <- 1
  for (k in seq_len(n) - 1L) {
    x <- 0:k
    w1 <- odds * pmax(m - x, 0)
    w2 <- pmax(N - m - (k - x), 0)
    take1 <- w1 / (w1 + w2)
    p <- c(p * (1 - take1), 0) + c(0, p * take1)
  }
  keep <- p > 0
  list(x = (0:n)[keep], p = p[keep])
}

# Chi-square p-value with neighbouring cells pooled until each expects 5 or
# more; a draw outside the support fails outright. A correct sampler gives
# p < 1e-5 with probability 1e-5.
gof_pvalue <- function(draws, ref) {
  if (!all(draws %in% ref$x)) return(0)
  obs <- tabulate(match(draws, ref$x), length(ref$x))
  expected <- length(draws) * ref$p / sum(ref$p)
  grp <- integer(length(expected))
  g <- 1L
  acc <- 0
  for (i in seq_along(expected)) {
    grp[i] <- g
    acc <- acc + expected[i]
    if (acc >= 5) {
      g <- g + 1L
      acc <- 0
    }
  }
  if (acc > 0) grp[grp == g] <- g - 1L
  o <- rowsum(obs, grp)
  e <- rowsum(expected, grp)
  pchisq(sum((o - e)^2 / e), length(e) - 1L, lower.tail = FALSE)
}

log_add <- function(a, b) {
  top <- pmax(a, b)
  top[top == -Inf] <- 0
  top + log(exp(a - top) + exp(b - top))
}

# ln P(X = x) for x = 0..min(n, m1), Wallenius' urn draw by draw in logs,
# so that it holds values far below the double range.
wallenius_ln_pmf <- function(m1, m2, n, odds) {
  top <- min(n, m1)
  lp <- c(0, rep(-Inf, top))
  i <- 0:top
  for (nu in seq_len(n)) {
    w1 <- log(pmax(m1 - i, 0)) + log(odds)
    w2 <- log(pmax(m2 - (nu - 1 - i), 0))
    total <- log_add(w1, w2)
    lp <- log_add(lp + w2 - total, c(-Inf, (lp + w1 - total)[-(top + 1)]))
  }
  lp
}

# ln P(X <= x) and ln P(X > x) over the support, by log-sum-exp.
wallenius_ln_tails <- function(m1, m2, n, odds) {
  x <- max(0, n - m2):min(n, m1)
  lp <- wallenius_ln_pmf(m1, m2, n, odds)[x + 1]
  lower <- Reduce(log_add, lp, accumulate = TRUE)
  upper <- c(rev(Reduce(log_add, rev(lp), accumulate = TRUE))[-1], -Inf)
  list(x = x, lower = lower, upper = upper)
}
