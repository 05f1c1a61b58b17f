## Shared by the benchmark scripts: the library to load, and a clock.

## The optional first argument of a script is the library to load from.
bench_setup <- function() {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) >= 1L) .libPaths(c(args[1L], .libPaths()))
  suppressPackageStartupMessages(library(Brenvik))
}

## Microseconds per value of `fun()`, which computes `count` values: repeated
## until `seconds` have passed, so that short calls are timed many times.
per_value <- function(fun, count, seconds = 0.5) {
  reps <- 0L
  start <- proc.time()[["elapsed"]]
  repeat {
    fun()
    reps <- reps + 1L
    el <- proc.time()[["elapsed"]] - start
    if (el >= seconds) break
  }
  1e6 * el / (reps * count)
}
