library(testthat)
library(Brenvik)

test_check("Brenvik")
