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

## Microseconds per value, 0.3 s each: the table is long.
per_value_short <- function(fun, count) per_value(fun, count, seconds = 0.3)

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

## A support of 1e5 + 1 values, every one of them asked for.
m1 <- 1e5; m2 <- 2e5; n <- 1e5; odds <- 2
x <- 0:n
p <- seq(0, 1, length.out = length(x))
count <- length(x)
bulk <- data.frame(
  fun = c("d", "p", "q"),
  WNC_us = c(per_value_short(function() dWNCHypergeo(x, m1, m2, n, odds), count),
             per_value_short(function() pWNCHypergeo(x, m1, m2, n, odds), count),
             per_value_short(function() qWNCHypergeo(p, m1, m2, n, odds), count)),
  FNC_us = c(per_value_short(function() dFNCHypergeo(x, m1, m2, n, odds), count),
             per_value_short(function() pFNCHypergeo(x, m1, m2, n, odds), count),
             per_value_short(function() qFNCHypergeo(p, m1, m2, n, odds), count)),
  hyper_us = c(per_value_short(function() dhyper(x, m1, m2, n), count),
               per_value_short(function() phyper(x, m1, m2, n), count),
               # qhyper searches from scratch for each p: 1000 of them suffice
               per_value_short(function() qhyper(p[seq(1, count, by = 100)], m1, m2, n), 1001)))
bulk$WNC_over_FNC <- bulk$WNC_us / bulk$FNC_us
cat(sprintf("\nMicroseconds per value, m1 = %g, m2 = %g, n = %g, odds = %g, %d values\n",
            m1, m2, n, odds, count))
print(bulk, digits = 3, row.names = FALSE)
