## Cost of Wallenius' distribution: per probability for each of the engine's
## methods, on urns chosen to select it, and per value for the d/p/q
## functions on a support of 1e5 values; Fisher's functions on the same urn
## and base R's central hypergeometric ones are the references.
## Run by hand: Rscript bench/wallenius.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()
options(width = 160)

probe <- function(name, urn, x) .Call(Brenvik:::C_probeWallenius, name, as.double(urn), as.double(x))

## Microseconds per value, the least of three runs of 0.1 s each: the table
## is long, and a shared machine's load only ever adds time.
per_value_short <- function(fun, count) min(replicate(3, per_value(fun, count, seconds = 0.1)))

## urn = c(n, m, N, odds, accuracy); x values that all take the method.
methods <- list(
  list(method = "recursive", urn = c(15, 20, 50, 2.5, 1e-8), x = 0:15),
  list(method = "recursive", urn = c(60, 80, 200, 3, 1e-8), x = 0:15),
  list(method = "binoexpand", urn = c(501, 5, 5005, 0.5, 1e-8), x = rep(0, 20)),
  list(method = "binoexpand", urn = c(10000, 2, 10001, 0.01, 1e-8), x = rep(1, 20)),
  list(method = "laplace", urn = c(300, 400, 1000, 3, 1e-8), x = 170:200),
  list(method = "laplace", urn = c(3000, 5000, 8000, 0.2, 1e-8), x = 660:700),
  list(method = "integrate", urn = c(60, 80, 200, 3, 1e-8), x = 30:43),
  list(method = "integrate", urn = c(950, 600, 1000, 2, 1e-8), x = 580:600)
)
rows <- lapply(methods, function(mc) {
  chosen <- vapply(mc$x, function(x) identical(probe("probability", mc$urn, x),
                                               probe(mc$method, mc$urn, x)), TRUE)
  stopifnot(all(chosen))
  u <- mc$urn
  wnc <- per_value_short(function() probe("probability", u, mc$x), length(mc$x))
  x <- mc$x
  fnc <- per_value_short(function() for (xi in x) dFNCHypergeo(xi, u[2], u[3] - u[2], u[1], u[4], u[5]),
                   length(x))
  wr <- per_value_short(function() for (xi in x) dWNCHypergeo(xi, u[2], u[3] - u[2], u[1], u[4], u[5]),
                  length(x))
  wv <- per_value_short(function() dWNCHypergeo(x, u[2], u[3] - u[2], u[1], u[4], u[5]), length(x))
  fv <- per_value_short(function() dFNCHypergeo(x, u[2], u[3] - u[2], u[1], u[4], u[5]), length(x))
  data.frame(what = mc$method, urn = sprintf("n=%g m=%g N=%g odds=%g", u[1], u[2], u[3], u[4]),
             engine_us = wnc, dWNC_1_us = wr, dFNC_1_us = fnc, dWNC_vec_us = wv, dFNC_vec_us = fv)
})
per_method <- do.call(rbind, rows)
cat("Microseconds per probability at accuracy 1e-8 (engine: one object, x in turn;",
    "_1: one R call per x; _vec: one R call for all x)\n")
print(per_method, digits = 3, row.names = FALSE)

## The R functions at their default arguments (full accuracy), against base
## R's central hypergeometric functions on the same urns and x, measured in
## the same run: one value per call, parameters that vary per element, and
## whole-support vectors.
table <- ratio_table("WNC")
row <- table$add

for (u in list(c(10, 15, 8), c(1000, 1500, 800), c(1e5, 2e5, 1e5))) {
  m1 <- u[1]; m2 <- u[2]; n <- u[3]
  xs <- about_mean(m1, m2, n)
  # 10 standard deviations below the mean, or the lowest x of the support.
  far <- max(0, n - m2, round(n * m1 / (m1 + m2) - 10 * sqrt(n * m1 * m2 / (m1 + m2)^2)))
  name <- urn_label(m1, m2, n)
  for (odds in c(1, 2)) {
    row("d, one x per call", name, odds, 20,
        per_value_short(function() for (v in xs) dWNCHypergeo(v, m1, m2, n, odds), 20),
        per_value_short(function() for (v in xs) dhyper(v, m1, m2, n), 20))
    row("p, one x per call", name, odds, 20,
        per_value_short(function() for (v in xs) pWNCHypergeo(v, m1, m2, n, odds), 20),
        per_value_short(function() for (v in xs) phyper(v, m1, m2, n), 20))
    row("p far tail, one x per call", name, odds, 1,
        per_value_short(function() pWNCHypergeo(far, m1, m2, n, odds), 1),
        per_value_short(function() phyper(far, m1, m2, n), 1))
    if (odds == 1) next
    # Values where this distribution's mass is, against base R's where its own is.
    own <- about_own_mean(meanWNCHypergeo(m1, m2, n, odds), varWNCHypergeo(m1, m2, n, odds))
    row("d, one x about its mean", name, odds, 20,
        per_value_short(function() for (v in own) dWNCHypergeo(v, m1, m2, n, odds), 20),
        per_value_short(function() for (v in xs) dhyper(v, m1, m2, n), 20))
    row("p, one x about its mean", name, odds, 20,
        per_value_short(function() for (v in own) pWNCHypergeo(v, m1, m2, n, odds), 20),
        per_value_short(function() for (v in xs) phyper(v, m1, m2, n), 20))
  }
}

for (k in c(1e4, 1e6)) {
  m1 <- 500 + seq_len(k)
  odds <- runif(k, 0.2, 5)
  # The odds row's reference is on its urn, m1 alternating so that every
  # element is an urn of its own.
  m1_alt <- 1000 + seq_len(k) %% 2
  row("d, m1 per element", "m1/1000/500", 2, k,
      per_value_short(function() dWNCHypergeo(250, m1, 1000, 500, 2), k),
      per_value_short(function() dhyper(250, m1, 1000, 500), k))
  row("d, odds per element", "1000/1000/500", "runif", k,
      per_value_short(function() dWNCHypergeo(250, 1000, 1000, 500, odds), k),
      per_value_short(function() dhyper(250, m1_alt, 1000, 500), k))
  u <- random_urns(k)
  row("d, random urns per element", "random", "random", k,
      per_value_short(function() dWNCHypergeo(u$x, u$m1, u$m2, u$n, u$odds), k),
      per_value_short(function() dhyper(u$x, u$m1, u$m2, u$n), k))
}
## Urns asked for two x each: the second keeps the urn's grid nodes.
m1 <- rep(500 + seq_len(5000), each = 2)
x <- rep(c(245, 255), 5000)
row("d, two x per m1", "m1/1000/500", 2, 1e4,
    per_value_short(function() dWNCHypergeo(x, m1, 1000, 500, 2), 1e4),
    per_value_short(function() dhyper(x, m1, 1000, 500), 1e4))

for (u in list(c(1000, 1500, 800), c(1e4, 2e4, 1e4))) {
  m1 <- u[1]; m2 <- u[2]; n <- u[3]
  x <- max(0, n - m2):min(n, m1)
  count <- length(x)
  name <- urn_label(m1, m2, n)
  d_ref <- per_value_short(function() dhyper(x, m1, m2, n), count)
  p_ref <- per_value_short(function() phyper(x, m1, m2, n), count)
  for (odds in c(1, 2, 0.01)) {
    row("d, whole support", name, odds, count,
        per_value_short(function() dWNCHypergeo(x, m1, m2, n, odds), count), d_ref)
    row("p, whole support", name, odds, count,
        per_value_short(function() pWNCHypergeo(x, m1, m2, n, odds), count), p_ref)
  }
}
out <- table$rows()
cat("\nMicroseconds per value at the default arguments; urn = m1/m2/n;",
    "base = dhyper or phyper on the same urn and x\n")
print(out, digits = 3, row.names = FALSE)
