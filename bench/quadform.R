## Time per probability of the quadratic-form methods, by number of terms and
## by requested accuracy, with pchisq as the one-term reference.
## Run by hand: Rscript bench/quadform.R [library]
## The timing helpers stand beside this script, wherever it is run from.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)[1L])),
                 "timing.R"))
bench_setup()

sizes <- c(1L, 10L, 100L, 1000L)
accuracies <- c(1e-4, 1e-6, 1e-9)

## Weights between 0.2 and 1: positive definite, so every method applies, and
## spread enough that the methods do real work. 10 points from the body to the
## upper tail of each form.
form <- function(r) {
  set.seed(r)
  lambda <- if (r == 1L) 1 else runif(r, 0.2, 1)
  m <- sum(lambda)
  s <- sqrt(2 * sum(lambda^2))
  list(lambda = lambda, q = m + s * seq(-1, 3, length.out = 10))
}

## Microseconds per probability, 0.2 s for each form.
per_point <- function(fun, q) per_value(function() fun(q), length(q), seconds = 0.2)

method_args <- function(method, acc) switch(method,
  davies = list(acc = acc, lim = 1e7),
  imhof = list(epsabs = acc, epsrel = acc, limit = 10000),
  farebrother = list(eps = acc, maxit = 100000))

rows <- list()
for (method in c("davies", "imhof", "farebrother")) {
  for (acc in accuracies) {
    times <- vapply(sizes, function(r) {
      fm <- form(r)
      per_point(function(q) suppressWarnings(
        do.call(pqform, c(list(q, fm$lambda, lower.tail = FALSE, method = method),
                          method_args(method, acc)))), fm$q)
    }, 0)
    rows[[length(rows) + 1L]] <- data.frame(method = method, accuracy = acc,
                                            t(setNames(times, paste0("r=", sizes))),
                                            check.names = FALSE)
  }
}
fm <- form(1L)
ref <- per_point(function(q) pchisq(q, 1, lower.tail = FALSE), fm$q)
rows[[length(rows) + 1L]] <- data.frame(method = "pchisq", accuracy = NA,
                                        t(setNames(c(ref, rep(NA, 3)), paste0("r=", sizes))),
                                        check.names = FALSE)
tab <- do.call(rbind, rows)
cat("Microseconds per probability (10 points per form, upper tail, R loop included)\n")
print(format(tab, digits = 3), row.names = FALSE)

## Fixed cost of one call: one point where each method's routine does almost
## no work (below the support, or far beyond the bulk), so that what remains
## is the R layer and the native call.
fixed <- list(
  davies = function() pqform(1e4, 1),
  imhof = function() pqform(-1, 1, method = "imhof"),
  farebrother = function() pqform(-1, 1, method = "farebrother"),
  pchisq = function() pchisq(3, 1))
cost <- vapply(fixed, function(f) per_value(f, 1L, seconds = 0.5), 0)
cat("\nMicroseconds per call of one point (fixed cost)\n")
print(data.frame(call = names(cost), us = signif(cost, 3)), row.names = FALSE)
