## Random variates of the univariate noncentral hypergeometric distributions,
## with rhyper's conventions: the number of variates first, then parameters
## that recycle, each variate drawn with its own parameters.

## Like rhyper's nn: a count, or a vector whose length is the count.
as_nran <- function(nran) {
  if (length(nran) > 1L) return(length(nran))
  if (length(nran) == 0L)
    stop("`nran` must be a count or a vector whose length is the count", call. = FALSE)
  count <- as_count(nran, "nran")
  if (count < 0L) stop("`nran` must not be negative", call. = FALSE)
  count
}

random_variates <- function(routine, nran, m1, m2, n, odds, precision) {
  count <- as_nran(nran)
  params <- urn_params(m1, m2, n, odds, precision)
  lens <- lengths(params)
  if (any(lens == 0L))
    stop(sprintf("`%s` must not be empty", names(params)[lens == 0L][1L]), call. = FALSE)
  if (count == 0L) return(integer())
  draw <- function(first, p)
    .Call(routine, length(first), p$m1, p$m2, p$n, p$odds, p$precision)
  if (all(lens == 1L)) return(draw(seq_len(count), params))

  # As in rhyper, parameters beyond the count are not used.
  params <- lapply(params, rep_len, length.out = count)
  # Every parameter set is checked before the first is drawn from, so that
  # a call that fails leaves R's random state as it found it. The native
  # routine reports the first failing set with its own message.
  bad <- with(params, m1 < 0L | m2 < 0L | n < 0L | as.double(m1) + m2 > 2e9 |
                n > as.double(m1) + m2 | (odds == 0 & n > m2))
  if (any(bad)) draw(1L, lapply(params, `[[`, which(bad)[1L]))
  recycle_call(seq_len(count), params, draw, integer())
}

rFNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  random_variates(C_rFNCHypergeo, nran, m1, m2, n, odds, precision)

rWNCHypergeo <- function(nran, m1, m2, n, odds, precision = 1e-7)
  random_variates(C_rWNCHypergeo, nran, m1, m2, n, odds, precision)
