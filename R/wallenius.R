## Wallenius' noncentral hypergeometric distribution: probabilities,
## cumulative probabilities, quantiles, moments and the mode, dhyper-style
## and argument for argument like the Fisher's functions.

dWNCHypergeo <- density_function("C_dWNCHypergeo")
pWNCHypergeo <- distribution_function("C_pWNCHypergeo")
qWNCHypergeo <- quantile_function("C_qWNCHypergeo")
momentsWNCHypergeo <- moments_function("C_momentsWNCHypergeo")

meanWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsWNCHypergeo(m1, m2, n, odds, precision, moment = 1)

varWNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsWNCHypergeo(m1, m2, n, odds, precision, moment = 2)

modeWNCHypergeo <- mode_function("C_modeWNCHypergeo", precision = TRUE)
