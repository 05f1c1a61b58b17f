## Fisher's noncentral hypergeometric distribution (two colors): density,
## distribution function, quantiles, moments and mode, dhyper-style.

dFNCHypergeo <- density_function("C_dFNCHypergeo")
pFNCHypergeo <- distribution_function("C_pFNCHypergeo")
qFNCHypergeo <- quantile_function("C_qFNCHypergeo")
momentsFNCHypergeo <- moments_function("C_momentsFNCHypergeo")

meanFNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsFNCHypergeo(m1, m2, n, odds, precision, moment = 1)

varFNCHypergeo <- function(m1, m2, n, odds, precision = 1e-7)
  momentsFNCHypergeo(m1, m2, n, odds, precision, moment = 2)

modeFNCHypergeo <- mode_function("C_modeFNCHypergeo", precision = FALSE)
