\name{pqform}
\alias{pqform}
\alias{pqformDavies}
\alias{pqformImhof}
\alias{pqformFarebrother}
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
  eigenvalues of the form's matrix. Four methods are offered: the
  inversion of the moment generating function along the steepest-descent
  path through its saddlepoint (the default), Davies' numerical inversion of
  the characteristic function, Imhof's integral, and Farebrother's series
  for positive definite forms.
}
\usage{
pqform(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE, log.p = FALSE,
       method = c("saddle", "davies", "imhof", "farebrother"), ...)

pqformDavies(q, lambda, df = 1, ncp = 0, sigma = 0, lower.tail = TRUE,
             log.p = FALSE, lim = 100000, acc = 1e-6)

pqformImhof(q, lambda, df = 1, ncp = 0, lower.tail = TRUE, log.p = FALSE,
            epsabs = 1e-6, epsrel = 1e-6, limit = 10000)

pqformFarebrother(q, lambda, df = 1, ncp = 0, lower.tail = TRUE, log.p = FALSE,
                  mode = 0, maxit = 10000, eps = 1e-6)

## Deprecated: the upper tail under the old names
qfDavies(q, lambda, df = 1, ncp = 0, sigma = 0, lim = 100000, acc = 1e-6)

qfImhof(q, lambda, df = 1, ncp = 0, epsabs = 1e-6, epsrel = 1e-6,
        limit = 10000)

qfFarebrother(q, lambda, df = 1, ncp = 0, mode = 0, maxit = 10000, eps = 1e-6)
}
\arguments{
  \item{q}{vector of points. \code{NA} gives \code{NA}; \code{-Inf} and
    \code{Inf} give the limits. Names and dims are kept.}
  \item{lambda}{the weights \eqn{\lambda_j}{lambda[j]}, a plain vector:
    finite numbers of either sign (saddle, Davies, Imhof), or non-negative
    numbers (Farebrother, which drops zero weights, so that the spectrum of
    a kernel can be passed as it comes). It may be empty (then \eqn{Q} is
    \eqn{\sigma X_0}{sigma X[0]}, or 0). For a form \eqn{x' A x} these are
    the eigenvalues of \eqn{A}, as
    \code{eigen(A, symmetric = TRUE, only.values = TRUE)$values}; a matrix
    is refused.}
  \item{df}{degrees of freedom, of length 1 or \code{length(lambda)}:
    non-negative numbers (saddle, Imhof), non-negative whole numbers
    (Davies), or whole numbers of at least 1 (Farebrother).}
  \item{ncp}{non-negative noncentrality parameters, of length 1 or
    \code{length(lambda)}.}
  \item{sigma}{the coefficient of the standard normal term; the saddlepoint
    method and Davies' have one, so the other methods need
    \code{sigma = 0}.}
  \item{lower.tail}{logical; if \code{TRUE}, probabilities are
    \eqn{P(Q < q)}{P(Q < q)}, otherwise \eqn{P(Q > q)}{P(Q > q)}. The
    two differ only where \eqn{Q} has a point mass, which can sit only at
    0 (an identically zero form, or terms with \code{df = 0}): there the
    saddlepoint method counts the mass in the lower tail,
    \eqn{P(Q \le 0)}{P(Q <= 0)}, as \code{\link{pchisq}} does, while
    Davies', Imhof's and Farebrother's methods give \eqn{P(Q < 0)}{P(Q < 0)}.}
  \item{log.p}{logical; if \code{TRUE}, the natural logarithm of the
    probability. The saddlepoint method computes it directly, so it stays
    accurate where the probability itself underflows (below about
    \eqn{10^{-308}}{1e-308}); the other methods compute the probability to
    an absolute accuracy and take the logarithm of their value, which has
    no relative accuracy for a probability near or below that accuracy.}
  \item{method}{which method computes the probabilities.}
  \item{\dots}{the method's accuracy and limit arguments, by name (the
    saddlepoint method has none):
    \code{lim}, \code{acc} for \code{"davies"}; \code{epsabs},
    \code{epsrel}, \code{limit} for \code{"imhof"}; \code{mode},
    \code{maxit}, \code{eps} for \code{"farebrother"}, each in full.
    Other names, abbreviations and unnamed values are an error.}
  \item{lim}{Davies: the largest number of integration terms, and also of
    calls of the error-bound routines. The terms needed grow like
    \eqn{1/\sqrt{acc}}{1 / sqrt(acc)}: a few thousand at the default
    accuracy, up to about \eqn{10^6}{1e6} for awkward forms at
    \code{acc = 1e-9}; raise \code{lim} with the accuracy (fault 1 says
    when it is too small).}
  \item{acc}{Davies: the absolute error allowed in the probability.}
  \item{epsabs, epsrel}{Imhof: the absolute and relative accuracy asked for
    the integral \eqn{I}; the probability is
    \eqn{1/2 + I/\pi}{1/2 + I / pi}, so its error is the integral's divided
    by \eqn{\pi}{pi}. With \code{epsabs > 0} the integral is summed by
    pieces to within \code{epsabs} (see Details), where \code{epsrel} does
    not matter; with \code{epsabs = 0}, or where that would take too many
    pieces, R's QUADPACK routine for an infinite range, as used by
    \code{\link{integrate}}, stops at \code{max(epsabs, epsrel * abs(I))}.}
  \item{limit}{Imhof: the largest number of subintervals of that
    routine.}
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
    \item{saddle}{The tail probability is an integral of the moment
      generating function along a contour through the saddlepoint of the
      integrand. Along the steepest-descent path the integrand neither
      oscillates nor cancels; the pole at the origin is taken out in closed
      form (the normal tail of the Lugannani-Rice formula, of which this is
      the exact version), and the remainder is summed by the trapezoidal
      rule, whose error the method bounds by comparing it with the rule of
      three times its step, refining the step where they differ. The tail
      on the side of the saddlepoint is formed directly in log scale, the
      other as its complement, so both have a relative error below
      \eqn{10^{-9}}{1e-9}, typically near \eqn{10^{-12}}{1e-12}, from 1
      down to \eqn{10^{-300}}{1e-300} and
      beyond on the log scale. Forms of any sign, fractional degrees of
      freedom, noncentral terms and a normal term are accepted; equal
      weights are merged first. A term with a noncentrality but no degrees
      of freedom is declined (\code{NA} and a warning): its saddlepoint on
      the real axis can meet the path. A noncentral term of few degrees of
      freedom comes close to that case: a singularity lies near the path,
      and the step is made fine enough to resolve it, at a cost of up to
      some 20000 nodes (with \code{df} of 0.01 the tail keeps about
      \eqn{10^{-12}}{1e-12}; with less, some points are declined). Next to the end at 0 of a form whose
      weights share one sign (no normal term), where the tail is its
      leading power of \eqn{|q|}{|q|} to double precision, that term is
      the value, for such forms too, and down to subnormal \code{q}. Far
      beyond the mean, where the saddlepoint lies within its own rounding
      of the singularity beside it, it is found through its distance to
      that singularity. Further out, where the curvature there leaves the
      doubles, bounds on either side of the tail (a Chernoff bound above,
      the end's own term below) meet to double precision, and their middle
      is the value, to the largest \code{q}; where
      \eqn{-\log}{-log} of the tail passes \eqn{10^{20}}{1e20} and the
      path cannot be traced from a saddlepoint known only to the rounding
      of \eqn{s q}{s q}, the leading term. The cost grows
      linearly with the number of distinct weights and hardly with how far
      in the tail \code{q} lies.}
    \item{Davies}{Exact up to the requested absolute accuracy \code{acc},
      which its error bounds guarantee, for forms of any sign and with a
      normal term. The work grows with the accuracy (like
      \eqn{1/\sqrt{acc}}{1 / sqrt(acc)} integration terms) and linearly
      with the number of terms of \code{lambda}. The accuracy is absolute,
      so probabilities far below \code{acc} (small p-values) need a
      smaller \code{acc}.}
    \item{Imhof}{A single numerical integral: forms of any sign and
      fractional degrees of freedom. Its integrand oscillates at a rate
      that tends to \eqn{q/2}{q / 2} while it decays as a power of the
      variable, and an adaptive integrator given many periods at once can
      take an agreement of its rules by aliasing for convergence (a
      probability of 7.9e-5 given as 2.7e-5 with an error estimate of
      1.7e-7). So the integral is summed by pieces of at most half a period
      and of the scale of the largest weight, each by the 10-point
      Gauss-Legendre rule, until a bound on the rest of the integral
      (Imhof's, from Jensen's inequality) is below a quarter of
      \code{epsabs}; beyond 20 over the smallest weight, where the half
      periods' sums alternate smoothly, their partial sums averaged eight
      times over end it once they settle. A point where that would take
      too many pieces, or with \code{epsabs = 0}, goes to the adaptive
      integrator over the whole range, whose estimate is then all there
      is.}
    \item{Farebrother}{A series of central chi-square distributions for
      positive definite forms only (every weight positive, no normal term).
      Very fast and accurate, also in the lower tail, when the weights are
      of similar size; it also gives the density of \eqn{Q}. Widely spread
      weights or large noncentralities slow it down or make the scale
      factor underflow (fault 1).}
  }
  Each call checks the form once and hands all of \code{q} to one native
  call. The saddlepoint method and Farebrother's series set the form up
  once for all points; Davies' and Imhof's routines start afresh at each
  point.

  Where a method cannot settle a point, the functions answer it exactly
  or not at all. A form without negative weights (and no normal term)
  has no mass below 0, and one without positive weights none above 0;
  points there get 0 or 1 exactly. Imhof's integrand decays slowly and
  oscillates fast at points far from the bulk of \eqn{Q}, where the
  integrator can return nonsense with a small error estimate; so a point
  whose tail beyond it is smaller than the accuracy asked, by Cantelli's
  bound \eqn{v / (v + t^2)}{v / (v + t^2)} (variance \eqn{v}, distance
  \eqn{t} from the mean), is given 0 or 1 without integration. A value
  that falls outside [0, 1] by more than the method's accuracy is no
  probability: it is \code{NA}, with a warning. Within the accuracy it is
  held in [0, 1].
}
\section{Choosing a method}{
  The default, \code{"saddle"}, is the method for a user who does not want
  to choose: it needs no accuracy or limit arguments, covers every form the
  other methods cover but Davies' forms with a noncentral term of 0 df, and
  keeps relative accuracy in both tails, so a p-value of
  \eqn{10^{-40}}{1e-40} is right to its digits and not just within an
  absolute accuracy of 0. Each method's domain:
  \describe{
    \item{saddle}{any signs, real df, noncentral terms, a normal term;
      relative accuracy everywhere; no tuning.}
    \item{davies}{any signs, whole df (0 allowed), noncentral terms, a
      normal term; absolute accuracy \code{acc}, so only probabilities well
      above \code{acc} have relative accuracy; the work grows as
      \code{acc} falls.}
    \item{imhof}{any signs, real df, noncentral terms, no normal term;
      absolute accuracy \code{epsabs}, so far tails come out as 0 or as
      noise of that size.}
    \item{farebrother}{positive weights and whole df only, no normal term;
      accurate lower tails, but the upper tail is 1 minus the lower, whose
      series stops at the absolute \code{eps}: upper tails below about
      \code{eps} (\eqn{10^{-6}}{1e-6} by default) are noise of that size.}
  }
}
\value{
  \code{pqform} returns a numeric vector as long as \code{q},
  \eqn{P(Q < q)}{P(Q < q)} or \eqn{P(Q > q)}{P(Q > q)} by
  \code{lower.tail} (its logarithm with \code{log.p}), in [0, 1], with the
  names of \code{q}.

  \code{pqformDavies}, \code{pqformImhof} and \code{pqformFarebrother}
  return the same probabilities with the method's diagnostics as
  attributes, one entry or row per point (\code{NA} where \code{q} is
  \code{NA}):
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
    \item{\code{abserr} (Imhof)}{the error estimate for the integral: the
      bound on the rest, the change of the last averaged sums, or the
      integrator's estimate.}
    \item{\code{density} (Farebrother)}{the density of \eqn{Q} at \code{q}.}
  }
  Davies' fault codes: 0 none; 1 the accuracy cannot be reached within
  \code{lim} terms; 2 round-off may be significant (the probability is
  kept); 3 invalid parameters; 4 the integration parameters cannot be
  located within \code{lim} calls of the bound routines; 5 the working
  array cannot be allocated; 6 the spread of \eqn{Q} is lost in rounding
  or overflow (for example a standard deviation below the rounding of a
  mean near \eqn{10^{300}}{1e300}), so no probability can be had.

  Farebrother's fault codes: 0 the series converged; 4 it used \code{maxit}
  terms without converging (the probability is kept); 1 the scale factor
  underflowed; 3 the series diverged; 9 the probability fell outside
  [0, 1] or is not a number (a value within \code{eps} of [0, 1] is taken
  as rounding: it is clamped and kept, without a warning, and the code
  stays 9); 10 the density is negative or not a number (the probability is kept); 5 the working storage
  cannot be allocated; 2 and negative codes (a bad term) flag invalid
  arguments, which the R functions refuse before calling the routine.

  Where a fault leaves no valid probability the value is \code{NA}. Every
  call with faults gives one warning that names them in words; a call
  without faults does no fault handling at all. The saddlepoint method
  gives \code{NA}, with one warning per call that counts them, at points
  where its error bound cannot be met. Imhof's method warns when the
  integrator's error estimate exceeds the accuracy requested, and when it
  leaves a value outside [0, 1].
}
\section{Deprecated names}{
  \code{qfDavies}, \code{qfImhof} and \code{qfFarebrother} are the first
  names of these functions. In R a \code{q} prefix names a quantile
  function, and they gave the upper tail while \code{pqform} gave the
  lower. They still work, with a deprecation warning, and give what they
  gave: \code{qfDavies(q, ...)} is
  \code{pqformDavies(q, ..., lower.tail = FALSE)}, and likewise for the
  others, with the same attributes.
}
\references{
  Rice, S. O. (1980). Distribution of quadratic forms in normal random
  variables -- evaluation by numerical integration. \emph{SIAM Journal on
  Scientific and Statistical Computing} \bold{1}, 438--448.

  Lugannani, R. and Rice, S. (1980). Saddle point approximation for the
  distribution of the sum of independent random variables. \emph{Advances
  in Applied Probability} \bold{12}, 475--490.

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

## p-value of a weighted sum of chi-square(1) statistics, four ways
lambda <- c(2.1, 0.9, 0.4, 0.1)
stat <- 9.5
pqform(stat, lambda, lower.tail = FALSE)
pqform(stat, lambda, lower.tail = FALSE, method = "davies")
pqform(stat, lambda, lower.tail = FALSE, method = "imhof")
pqform(stat, lambda, lower.tail = FALSE, method = "farebrother")

## Far tails keep their digits; log.p goes beyond the range of doubles
pqform(c(100, 1e4), lambda, lower.tail = FALSE, log.p = TRUE)

## Weights of both signs and a normal term (saddle and Davies)
pqform(c(-2, 0, 2), lambda = c(1, -0.5), df = c(1, 3), ncp = c(0.5, 0),
       sigma = 0.3)

## Diagnostics and a tighter accuracy for a small p-value
p <- pqformDavies(40, lambda, lower.tail = FALSE, acc = 1e-10, lim = 1e6)
p
attr(p, "trace")

## A kernel's spectrum with exact zeros, as it comes
pqformFarebrother(stat, c(lambda, 0, 0), lower.tail = FALSE)

## Faults: too few calls allowed gives NA and a warning
pqform(stat, lambda, method = "davies", lim = 1)

## Farebrother's density
attr(pqformFarebrother(c(1, 5), lambda), "density")
}
\keyword{distribution}
