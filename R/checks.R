## Argument validation and recycling shared by every exported function.
## Each helper names the argument in its message, as R users expect.

.int_max <- .Machine$integer.max

## A vector of counts (urn sizes, items taken): whole, not NA, within the
## integer range. Returns an integer vector.
as_count <- function(v, name) {
  # The common cases, a vector of integers or one whole double, go first:
  # these checks run on every call of every exported function.
  if (is.integer(v) && !anyNA(v)) return(v)
  if (is.double(v) && length(v) == 1L && !is.na(v) && abs(v) <= .int_max &&
      v == trunc(v)) return(as.integer(v))
  if (!is.numeric(v) && !is.logical(v))
    stop(sprintf("`%s` must be numeric", name), call. = FALSE)
  if (anyNA(v))
    stop(sprintf("`%s` must not be NA", name), call. = FALSE)
  v <- as.double(v)
  if (any(!is.finite(v) | abs(v) > .int_max))
    stop(sprintf("`%s` exceeds the integer range", name), call. = FALSE)
  v <- as_whole(v)
  if (anyNA(v))
    stop(sprintf("`%s` must be a whole number", name), call. = FALSE)
  as.integer(v)
}

## dhyper's whole numbers: within 1e-7 of one (relative beyond 1) is that
## one, so that counts computed in floating point keep their value; NA
## marks the others (and stays NA).
as_whole <- function(v) {
  r <- round(v)
  ifelse(abs(v - r) <= 1e-7 * pmax(1, abs(v)) | !is.finite(v), r, NA_real_)
}

## Outcomes at which a distribution is evaluated: whole numbers, NA allowed
## (it gives NA). Values beyond the integer range lie outside every support,
## so they are clamped to it. Returns an integer vector.
as_outcome <- function(v, name) {
  if (is.integer(v)) return(v)
  if (is.double(v) && length(v) == 1L && !is.na(v) && abs(v) <= .int_max &&
      v == trunc(v)) return(as.integer(v))
  if (!is.numeric(v) && !is.logical(v))
    stop(sprintf("`%s` must be numeric", name), call. = FALSE)
  v <- as.double(v)
  ok <- !is.na(v)
  v[ok] <- as_whole(v[ok])
  if (anyNA(v[ok]))
    stop(sprintf("`%s` must contain whole numbers", name), call. = FALSE)
  big <- ok & abs(v) > .int_max
  if (any(big)) v[big] <- sign(v[big]) * .int_max
  as.integer(v)
}

## Non-negative finite doubles such as odds; NA is refused.
as_odds <- function(v, name = "odds") {
  if (is.double(v) && length(v) == 1L && is.finite(v) && v >= 0) return(v)
  if (!is.numeric(v))
    stop(sprintf("`%s` must be numeric", name), call. = FALSE)
  if (anyNA(v) || any(!is.finite(v)) || any(v < 0))
    stop(sprintf("`%s` must be non-negative and finite", name), call. = FALSE)
  as.double(v)
}

## Accuracy of a calculation: a number from 0 to 1.
as_precision <- function(v, name = "precision") {
  if (is.double(v) && length(v) == 1L && !is.na(v) && v >= 0 && v <= 1) return(v)
  if (!is.numeric(v) || anyNA(v) || any(v < 0 | v > 1))
    stop(sprintf("`%s` must be a number from 0 to 1", name), call. = FALSE)
  as.double(v)
}

## A single TRUE or FALSE.
as_flag <- function(v, name) {
  if (!is.logical(v) || length(v) != 1L || is.na(v))
    stop(sprintf("`%s` must be TRUE or FALSE", name), call. = FALSE)
  v
}

## Validated urn parameters as a named list of vectors (`odds` may be absent,
## as for the estimators, and `precision` too).
urn_params <- function(m1, m2, n, odds, precision) {
  p <- list(m1 = as_count(m1, "m1"), m2 = as_count(m2, "m2"), n = as_count(n, "n"))
  if (!missing(odds)) p$odds <- as_odds(odds)
  if (!missing(precision)) p$precision <- as_precision(precision)
  p
}
