# Shared by the tests of calls whose warnings and errors are part of what
# they promise.

# Value, error message (NA if none) and every warning message of a call.
outcome <- function(expr) {
  warnings <- character()
  error <- NA_character_
  value <- tryCatch(withCallingHandlers(expr, warning = function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  }), error = function(e) {
    error <<- conditionMessage(e)
    NULL
  })
  list(value = value, error = error, warnings = warnings)
}

expect_outcome <- function(got, cs, label) {
  expect_identical(got$error, if (is.null(cs$error)) NA_character_ else cs$error, label = label)
  expect_identical(got$warnings, if (is.null(cs$warnings)) character() else cs$warnings,
                   label = label)
  if (!is.null(cs$value)) expect_equal(got$value, cs$value, tolerance = 1e-12, label = label)
}

# Runs a table of cases through the Fisher's and the Wallenius' twin of a
# call; a case with `only = "F"` or `"W"` belongs to one of them.
expect_family_outcomes <- function(cases, fisher, wallenius) {
  for (fam in c("F", "W")) {
    fun <- if (fam == "F") fisher else wallenius
    for (cs in cases) {
      if (!is.null(cs$only) && cs$only != fam) next
      expect_outcome(outcome(do.call(fun, cs$args)), cs,
                     paste(fam, deparse(cs$args, width.cutoff = 500L)))
    }
  }
}
