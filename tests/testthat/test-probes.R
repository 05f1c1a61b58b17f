# The internal probes end the call with a message, rather than read past a
# vector or convert a non-number to int, whatever they are given.
test_that("probes refuse malformed names, vectors and indices", {
  cases <- list(
    list(Brenvik:::C_probeNumeric, "NumSDev", 13, 0),
    list(Brenvik:::C_probeNumeric, "NumSDev", -1, 0),
    list(Brenvik:::C_probeNumeric, "NumSDev", 1e10, 0),
    list(Brenvik:::C_probeNumeric, "FloorLog2", 0, 0),
    list(Brenvik:::C_probeNumeric, "Erf", numeric(0), 0),
    list(Brenvik:::C_probeNumeric, character(0), 1, 0),
    list(Brenvik:::C_probeNumeric, 1, 1, 0),
    list(Brenvik:::C_probeWallenius, "probability", c(5, 5, 10), 1),
    list(Brenvik:::C_probeWallenius, "probability", c(NaN, 5, 10, 1, 1e-7), 1),
    list(Brenvik:::C_probeWallenius, "probability", c(5, 5, 10, 1, 1e-7), 3e9),
    list(Brenvik:::C_probeWallenius, "probability", c(5, 5, 10, 1, 1e-7), 1L),
    list(Brenvik:::C_probeWallenius, "BernouilliH", c(5, 5, 10, 1, 1e-7), numeric(0)),
    list(Brenvik:::C_probeWallenius, "MakeTable", c(5, 5, 10, 1, 1e-7), 1),
    list(Brenvik:::C_probeFishers, "mean", c(5, 5, 1e12, 1, 1e-7), 0),
    list(Brenvik:::C_probeFishers, "table", c(5, 5, 10, 1, 1e-7), c(Inf, 0)),
    list(Brenvik:::C_probeRandom, NA_character_, 1L, 1L, 1L, 2L, 1, 1e-7),
    list(Brenvik:::C_probeRandom, "WalleniusNCHypUrn", 39, Inf, 9, 13, 0.7, 1e-7),
    list(Brenvik:::C_probeRandom, "FishersNCHypInversion", 1L, 2L, 3L, 5L, NaN, 1e-7),
    list(Brenvik:::C_probeImhof, 1, 1L, 1, 1, 0))
  for (cs in cases) expect_error(do.call(.Call, cs), label = deparse(cs[-1]))
  expect_identical(.Call(Brenvik:::C_probeNumeric, "NumSDev", 12, 0), 7.143552034)
})
