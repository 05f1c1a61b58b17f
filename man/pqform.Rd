\name{pqform}
\alias{pqform}
\alias{qfDavies}
\alias{qfImhof}
\alias{qfFarebrother}
\title{Distribution of a Quadratic Form in Normal Variables}
\description{
  The distribution function of
  \deqn{Q = \lambda_1 X_1 + \dots + \lambda_r X_r + \sigma X_0,}{Q = lambda[1] X[1] + ... + lambda[r] X[r] + sigma X[0],}
  where the \eqn{X_j}{X[j]} are independent noncentral chi-square variables
  with \code{df[j]} degrees of freedom and noncentrality \code{ncp[j]}, and
  \eqn{X_0}{X[0]} is an independent standard normal variable. Every quadratic
  form \eqn{x' A x} in a normal vector \eqn{x}, and every weighted sum of
  chi-square statistics, can be written this way, with the weights the
  eigenvalues of the form's matrix. Three methods are offered:
  Davies' numerical inversion of the characteristic function, Imhof's
  integral, and Farebrother's series for positive definite forms.
}
\usage{
pqform(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE,
       method = c("davies", "imhof", "farebrother"), ...)

qfDavies(q, lambda, df = 1, ncp = 0, sigma = 0, lim = 100000, acc = 1e-6)

qfImhof(q, lambda, df = 1, ncp = 0, epsabs = 1e-6, epsrel = 1e-6,
        limit = 10000)

qfFarebrother(q, lambda, df = 1, ncp = 0, mode = 0, maxit = 10000, eps = 1e-6)
}
\arguments{
  \item{q}{vector of points. \code{NA} gives \code{NA}; \code{-Inf} and
    \code{Inf} give the limits.}
  \item{lambda}{the weights \eqn{\lambda_j}{lambda[j]}: finite numbers of
    either sign (Davies, Imhof), or positive numbers (Farebrother). For
    Davies' and Imhof's methods it may be empty.}
  \item{df}{degrees of freedom, of length 1 or \code{length(lambda)}:
    non-negative whole numbers (Davies), non-negative numbers (Imhof), or
    whole numbers of at least 1 (Farebrother).}
  \item{ncp}{non-negative noncentrality parameters, of length 1 or
    \code{length(lambda)}.}
  \item{sigma}{the coefficient of the standard normal term; only Davies'
    method has one, so the other methods need \code{sigma = 0}.}
  \item{lower.tail}{logical; if \code{TRUE}, probabilities are
    \eqn{P(Q < q)}{P(Q < q)}, otherwise \eqn{P(Q > q)}{P(Q > q)}.}
  \item{method}{which method computes the probabilities.}
  \item{\dots}{the method's accuracy and limit arguments, by name:
    \code{lim}, \code{acc} for \code{"davies"}; \code{epsabs},
    \code{epsrel}, \code{limit} for \code{"imhof"}; \code{mode},
    \code{maxit}, \code{eps} for \code{"farebrother"}. Other names are an
    error.}
  \item{lim}{Davies: the largest number of integration terms, and also of
    calls of the error-bound routines. The terms needed grow like
    \eqn{1/\sqrt{acc}}{1 / sqrt(acc)}: a few thousand at the default
    accuracy, up to about \eqn{10^6}{1e6} for awkward forms at
    \code{acc = 1e-9}; raise \code{lim} with the accuracy (fault 1 says
    when it is too small).}
  \item{acc}{Davies: the absolute error allowed in the probability.}
  \item{epsabs, epsrel}{Imhof: the absolute and relative accuracy asked of
    the integrator (R's QUADPACK routine, as used by
    \code{\link{integrate}}) for the integral \eqn{I}; the probability is
    \eqn{1/2 + I/\pi}{1/2 + I / pi}, so its error is the integral's divided
    by \eqn{\pi}{pi}. The integrator stops at
    \code{max(epsabs, epsrel * abs(I))}.}
  \item{limit}{Imhof: the largest number of subintervals of the integrator.}
  \item{mode}{Farebrother: the scale of the series. A positive value
    \eqn{v} uses \eqn{v \lambda_{min}}{v * min(lambda)}; values in (0, 1]
    keep every series term positive. Zero or a negative value uses the
    harmonic mean of the smallest and largest weight, which copes with
    weights spread over several orders of magnitude.}
  \item{maxit}{Farebrother: the largest number of series terms.}
  \item{eps}{Farebrother: the accuracy at which the series stops.}
}
\details{
  \describe{
    \item{Davies}{Exact up to the requested absolute accuracy \code{acc},
      which its error bounds guarantee, for forms of any sign and with a
      normal term. The work grows with the accuracy (like
      \eqn{1/\sqrt{acc}}{1 / sqrt(acc)} integration terms) and linearly
      with the number of terms of \code{lambda}. The accuracy is absolute,
      so probabilities far below \code{acc} (small p-values) need a
      smaller \code{acc}. The general-purpose default.}
    \item{Imhof}{A single numerical integral by an adaptive integrator:
      forms of any sign and fractional degrees of freedom, and typically
      fast. It has no error bound of its own, only the integrator's
      estimate, and it struggles when the integrand decays slowly (a
      single term of one degree of freedom, or very few degrees of freedom
      in all), which the estimate then shows.}
    \item{Farebrother}{A series of central chi-square distributions for
      positive definite forms only (every weight positive, no normal term).
      Very fast and accurate, also in the lower tail, when the weights are
      of similar size; it also gives the density of \eqn{Q}. Widely spread
      weights or large noncentralities slow it down or make the scale
      factor underflow (fault 1).}
  }
  The routines answer one point at a time; \code{q} is walked in R.
}
\value{
  \code{pqform} returns a plain numeric vector as long as \code{q},
  \eqn{P(Q < q)}{P(Q < q)} or \eqn{P(Q > q)}{P(Q > q)} by
  \code{lower.tail}, held in [0, 1] (the methods' absolute error can carry
  a raw value just outside).

  \code{qfDavies}, \code{qfImhof} and \code{qfFarebrother} return the upper
  tail \eqn{P(Q > q)}{P(Q > q)} (the p-value of a statistic \eqn{Q}),
  unclamped, with the method's diagnostics as attributes, one entry or row
  per point (\code{NA} where \code{q} is \code{NA}):
  \describe{
    \item{\code{fault} (Davies, Farebrother)}{integer fault codes, below.}
    \item{\code{trace} (Davies)}{a matrix with the columns
      \code{error_sum} (sum of the absolute values of the terms of the
      main integration), \code{terms} (integration terms used),
      \code{integrations} (auxiliary and main), \code{step} (of the main
      integration), \code{truncation} (the truncation point), \code{tau}
      (standard deviation of the initial convergence factor, 0 when none
      was used) and \code{bound_calls} (calls of the error-bound
      routines).}
    \item{\code{abserr} (Imhof)}{the integrator's error estimate for the
      integral.}
    \item{\code{density} (Farebrother)}{the density of \eqn{Q} at \code{q}.}
  }
  Davies' fault codes: 0 none; 1 the accuracy cannot be reached within
  \code{lim} terms; 2 round-off may be significant (the probability is
  kept); 3 invalid parameters; 4 the integration parameters cannot be
  located within \code{lim} calls of the bound routines; 5 the working
  array cannot be allocated.

  Farebrother's fault codes: 0 the series converged; 4 it used \code{maxit}
  terms without converging (the probability is kept); 1 the scale factor
  underflowed; 3 the series diverged; 9 the probability fell outside
  [0, 1] (a value within \code{eps} of it is taken as rounding: it is
  clamped and kept, without a warning, and the code stays 9); 10 the
  density is negative (the probability is kept); 5 the working storage
  cannot be allocated; 2 and negative codes (a bad term) flag invalid
  arguments, which the R functions refuse before calling the routine.

  Where a fault leaves no valid probability the value is \code{NA}. Every
  call with faults gives one warning that names them in words. Imhof's
  method warns when the integrator's error estimate exceeds the accuracy
  requested.
}
\references{
  Davies, R. B. (1980). Algorithm AS 155: The distribution of a linear
  combination of chi-squared random variables. \emph{Applied Statistics}
  \bold{29}, 323--333.

  Imhof, J. P. (1961). Computing the distribution of quadratic forms in
  normal variables. \emph{Biometrika} \bold{48}, 419--426.

  Farebrother, R. W. (1984). Algorithm AS 204: The distribution of a
  positive linear combination of chi-squared random variables.
  \emph{Applied Statistics} \bold{33}, 332--339.
}
\seealso{\code{\link{pchisq}}, the case of a single weight.}
\examples{
## One weight: a scaled chi-square
pqform(3, lambda = 2, df = 2)
pchisq(3 / 2, df = 2)

## p-value of a weighted sum of chi-square(1) statistics, three ways
lambda <- c(2.1, 0.9, 0.4, 0.1)
stat <- 9.5
pqform(stat, lambda, lower.tail = FALSE)
pqform(stat, lambda, lower.tail = FALSE, method = "imhof")
pqform(stat, lambda, lower.tail = FALSE, method = "farebrother")

## Weights of both signs and a normal term (Davies only)
pqform(c(-2, 0, 2), lambda = c(1, -0.5), df = c(1, 3), ncp = c(0.5, 0),
       sigma = 0.3)

## Diagnostics and a tighter accuracy for a small p-value
p <- qfDavies(40, lambda, acc = 1e-10, lim = 1e6)
p
attr(p, "trace")

## Faults: too few calls allowed gives NA and a warning
pqform(stat, lambda, lim = 1)

## Farebrother's density
attr(qfFarebrother(c(1, 5), lambda), "density")
}
\keyword{distribution}
