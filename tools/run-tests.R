## Runs the test suite against the installed package and ends with the line
## "N passed, N failed". Usage: Rscript tools/run-tests.R [library]
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1L) .libPaths(c(args[1L], .libPaths()))
suppressPackageStartupMessages(library(testthat))
library(Brenvik)
dir <- if (dir.exists("tests/testthat")) "tests/testthat" else
  stop("run from the package root")
res <- as.data.frame(test_dir(dir, package = "Brenvik", load_package = "installed",
                              reporter = "summary", stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
passed <- sum(res$passed)
skipped <- sum(res$skipped)
cat(sprintf("%d passed, %d failed%s\n", passed, failed,
            if (skipped > 0) sprintf(", %d skipped", skipped) else ""))
quit(status = if (failed > 0) 1L else 0L)
