\name{oddsFNCHypergeo}
\alias{oddsFNCHypergeo}
\alias{oddsWNCHypergeo}
\alias{numFNCHypergeo}
\alias{numWNCHypergeo}
\title{Odds or Urn Contents from an Observed Mean, Two Colors}
\description{
  An urn holds \code{m1} items of the first color and \code{m2} of the
  second, \eqn{N = m1 + m2} in all, and \code{n} items are taken with a bias:
  the first color weighs \code{odds} relative to the second. In Fisher's
  noncentral hypergeometric distribution the probability of an outcome is
  the central hypergeometric probability weighted by \eqn{odds^x}; in
  Wallenius' distribution the items are taken one at a time, each draw
  choosing among the items left with probabilities proportional to their
  weights. Given an observed mean \code{mu} of the number \eqn{x} of
  first-color items taken, \code{oddsFNCHypergeo} and \code{oddsWNCHypergeo}
  estimate the odds for a known urn, and \code{numFNCHypergeo} and
  \code{numWNCHypergeo} estimate \code{m1} and \code{m2} for known \code{n},
  \code{N} and \code{odds}.
}
\usage{
oddsFNCHypergeo(mu, m1, m2, n, precision = 0.1)
oddsWNCHypergeo(mu, m1, m2, n, precision = 0.1)
numFNCHypergeo(mu, n, N, odds, precision = 0.1)
numWNCHypergeo(mu, n, N, odds, precision = 0.1)
}
\arguments{
  \item{mu}{observed means of the number of first-color items taken; \code{NA}
    gives \code{NA} or \code{NaN} in its place.}
  \item{m1, m2}{numbers of items of the first and the second color (whole,
    non-negative, \eqn{m1 + m2 \le 2\times 10^9}).}
  \item{n}{number of items taken (whole, at most the number of items).}
  \item{N}{total number of items in the urn, \eqn{N = m1 + m2}.}
  \item{odds}{weight of the first color relative to the second, finite and
    non-negative.}
  \item{precision}{the relative accuracy wanted, from 0 to 1. The estimates
    do not depend on it: they are exact solutions of approximate equations
    (see \sQuote{Accuracy}). Asking for better than 0.05
    (\code{oddsFNCHypergeo}) or 0.02 (the other three) gives the warning
    \dQuote{Cannot obtain high precision}. The default 0.1 asks for what the
    approximation can give.}
}
\details{
  The estimate is the inverse of the approximate mean of the distribution,
  not a maximum-likelihood estimate. The approximate means solve
  \deqn{\mu (m2 - n + \mu) = odds\,(m1 - \mu)(n - \mu)}{mu (m2 - n + mu) = odds (m1 - mu) (n - mu)}
  for Fisher's distribution and
  \deqn{1 - \mu/m1 = (1 - (n - \mu)/m2)^{odds}}{1 - mu/m1 = (1 - (n - mu)/m2)^odds}
  for Wallenius'. The odds estimators solve these for the odds (closed
  forms); the number estimators solve them for \code{m1} with
  \eqn{m2 = N - m1} (a closed form for Fisher's, Newton-Raphson safeguarded
  by bisection for Wallenius', which ends with the error
  \dQuote{Convergence problem} if 200 steps do not settle it). The estimates are real numbers, not rounded to
  whole items. Each mean is estimated on its own; the arguments recycle like
  those of \code{\link{dhyper}}, in one native call however many urns
  they hold (a fraction of a microsecond an element), and each warning is
  given once. The first element whose urn fails a check ends the call with
  its message.

  The mean lies between \eqn{xmin = \max(0, n - m2)}{xmin = max(0, n - m2)}
  and \eqn{xmax = \min(n, m1)}{xmax = min(n, m1)}. The odds are
  \describe{
    \item{indeterminate}{when \eqn{xmin = xmax} (for instance \code{n = 0},
      \code{n = m1 + m2}, \code{m1 = 0} or \code{m2 = 0}): every odds fits, all
      results are \code{NaN} with the warning \dQuote{odds is indetermined};}
    \item{0}{when \code{mu} equals \eqn{xmin}, with the warning
      \dQuote{odds is zero with no precision};}
    \item{\code{Inf}}{when \code{mu} equals \eqn{xmax}, with the warning
      \dQuote{odds is infinite}.}
  }
  A mean outside \eqn{[xmin, xmax]} is the error \dQuote{mu out of range}.

  For the number estimators a mean must lie in \eqn{[0, n]} (else
  \dQuote{mu out of range}); \code{mu = 0} gives \eqn{(0, N)} and
  \code{mu = n} gives \eqn{(N, 0)}. The counts are indeterminate
  (\code{NaN}, warning \dQuote{odds is indetermined}) when \code{n = 0}, or
  when \code{odds = 0} and \code{mu = 0}; \code{odds = 0} with a nonzero mean
  gives \code{NaN} and \dQuote{Zero odds conflicts with nonzero mean}. When
  everything is taken (\code{n = N}) the answer is \eqn{(\mu, n - \mu)}{(mu, n - mu)},
  whatever \code{mu}.

  Each warning is given once per call. An error discards the whole result.
}
\section{Accuracy}{
  The approximate mean equations are close to the exact means in large urns
  and rough in small ones, most of all at large odds. Fed the exact mean of
  a known distribution, the estimators give back (measured with this
  version):
  \tabular{rrrrrr}{
    \code{m1} \tab \code{m2} \tab \code{n} \tab true odds \tab Fisher's \tab Wallenius' \cr
    5 \tab 8 \tab 4 \tab 2 \tab 2.125 \tab 2.050 \cr
    5 \tab 8 \tab 4 \tab 20 \tab 28.83 \tab 23.01 \cr
    50 \tab 80 \tab 40 \tab 20 \tab 20.67 \tab 20.24 \cr
    500 \tab 800 \tab 400 \tab 20 \tab 20.065 \tab 20.023 \cr
    10 \tab 10 \tab 10 \tab 0.5 \tab 0.4817 \tab 0.4945
  }
  The error shrinks roughly like one over the size of the urn; in urns of a
  few items it can exceed 40\%. The number estimators inherit the same
  error: for \code{n = 4}, \code{N = 13} and odds 20 the exact Fisher's mean
  of an urn with \code{m1 = 5} gives back \code{m1 = 5.53}.

  Where the error matters, solve the exact mean equation instead, for
  instance with \code{\link{uniroot}} on the log of the odds:
  \preformatted{mu <- meanFNCHypergeo(5, 8, 4, odds = 20, precision = 0)
exp(uniroot(function(lw) meanFNCHypergeo(5, 8, 4, exp(lw), precision = 0) - mu,
            c(-20, 20), tol = 1e-12)$root)   # 20}
  and likewise with \code{meanWNCHypergeo} for Wallenius' distribution. For
  a 2 x 2 table, the value so found is the conditional maximum-likelihood
  estimate of the odds ratio.
}
\references{
  McCullagh, P. and Nelder, J. A. (1989). \emph{Generalized Linear
  Models}, 2nd edition. Chapman and Hall, London.

  Manly, B. F. J. (1974). A model for certain types of selection
  experiments. \emph{Biometrics} \bold{30}, 281--294.
}
\value{
  \code{oddsFNCHypergeo} and \code{oddsWNCHypergeo}: a numeric vector of odds,
  one per element of the recycled arguments, with the names or dims of
  \code{mu} where it is the longest.

  \code{numFNCHypergeo} and \code{numWNCHypergeo}: for a single mean, a named
  vector \code{c(m1 = , m2 = )}; otherwise a matrix with rows \code{"m1"} and
  \code{"m2"} and one column per element of the recycled arguments, named by
  \code{mu} where it is the longest. Always
  \eqn{m1 + m2 = N}.
}
\seealso{
  \code{\link{oddsMFNCHypergeo}} for more than two colors.
}
\examples{
## With m1 = m2 and a mean of n/2 the colors weigh the same.
oddsFNCHypergeo(2, m1 = 5, m2 = 5, n = 4)
oddsWNCHypergeo(c(1, 2, 3), m1 = 5, m2 = 5, n = 4)

## Means at the ends of the range give odds 0 and Inf, with warnings.
oddsFNCHypergeo(c(0, 4), 5, 5, 4)

## The approximation against the exact mean equation: true odds 20.
mu <- meanFNCHypergeo(5, 8, 4, odds = 20, precision = 0)
oddsFNCHypergeo(mu, 5, 8, 4)
exp(uniroot(function(lw) meanFNCHypergeo(5, 8, 4, exp(lw), precision = 0) - mu,
            c(-20, 20), tol = 1e-12)$root)

## How many items of each color, for 20 items in all and odds 2?
numFNCHypergeo(2.5, n = 8, N = 20, odds = 2)
numWNCHypergeo(c(2, 2.5, 3), n = 8, N = 20, odds = 2)
}
\keyword{distribution}
