\name{oddsMFNCHypergeo}
\alias{oddsMFNCHypergeo}
\alias{oddsMWNCHypergeo}
\alias{numMFNCHypergeo}
\alias{numMWNCHypergeo}
\title{Odds or Urn Contents from Observed Means, Many Colors}
\description{
  An urn holds \eqn{m_i} items of color \eqn{i} (\eqn{i = 1, \dots, c}),
  \eqn{N} in all, each item of color \eqn{i} weighing \eqn{odds_i}, and
  \code{n} items are taken with this bias, either as in Fisher's
  multivariate noncentral hypergeometric distribution or one at a time as in
  Wallenius'. Given observed means \code{mu} of the number taken of each
  color, \code{oddsMFNCHypergeo} and \code{oddsMWNCHypergeo} estimate the odds
  of every color relative to a reference color, for a known urn \code{m} and
  \code{n}; \code{numMFNCHypergeo} and \code{numMWNCHypergeo} estimate the
  number of items of every color for known \code{n}, \code{N} and
  \code{odds}.
}
\usage{
oddsMFNCHypergeo(mu, m, n, precision = 0.1)
oddsMWNCHypergeo(mu, m, n, precision = 0.1)
numMFNCHypergeo(mu, n, N, odds, precision = 0.1)
numMWNCHypergeo(mu, n, N, odds, precision = 0.1)
}
\arguments{
  \item{mu}{observed means: a vector with one value per color (one sample),
    or a matrix with one row per color and one column per sample. Each
    sample is estimated on its own. The odds estimators accept \code{NA}
    (it gives \code{NA} or \code{NaN}); the number estimators want finite
    values.}
  \item{m}{numbers of items of each color (whole, non-negative, at most
    \eqn{2\times 10^9} in all); from 1 to 10000 colors.}
  \item{n}{number of items taken, a single whole number.}
  \item{N}{total number of items in the urn, a single whole number.}
  \item{odds}{weights of the colors, one per color (finite, non-negative),
    or the single value 1 for equal weights.}
  \item{precision}{the relative accuracy wanted, a single number from 0 to 1.
    The estimates do not depend on it: they are exact solutions of
    approximate equations, whose error is that of the two-color estimators
    (see \sQuote{Accuracy} in \code{\link{oddsFNCHypergeo}}): small in large
    urns, over 40\% in urns of a few items at large odds. Asking
    for better than 0.05 (Fisher's) or 0.02 (Wallenius') gives the warning
    \dQuote{Cannot obtain high precision}. The default 0.1 asks for what the
    approximation can give.}
}
\details{
  The estimates invert the approximate means of the distributions; they are
  not maximum-likelihood estimates. The approximate means share one
  parameter, chosen so that they add up to \code{n}:
  \deqn{\mu_i = m_i \frac{r\,odds_i}{1 + r\,odds_i},\ r > 0}{mu_i = m_i r odds_i / (1 + r odds_i), r > 0}
  for Fisher's distribution and
  \deqn{\mu_i = m_i (1 - e^{odds_i t}),\ t < 0}{mu_i = m_i (1 - exp(odds_i t)), t < 0}
  for Wallenius'.

  \strong{Odds.} Only ratios of odds can be known, so the odds are given
  relative to a reference color, whose result is 1: the first color whose
  mean lies deepest inside its possible range \eqn{[lo_i, hi_i]}, with
  \eqn{lo_i = \max(0, m_i + n - \sum m)}{lo_i = max(0, m_i + n - sum(m))} and
  \eqn{hi_i = \min(m_i, n)}{hi_i = min(m_i, n)}. The odds of a color are 0
  when its mean is \eqn{lo_i} (warning \dQuote{odds is zero with no
  precision}), \code{Inf} when it is \eqn{hi_i} (\dQuote{odds is infinite}),
  and indeterminate (\code{NaN}, \dQuote{odds is indetermined}) when
  \eqn{lo_i = hi_i}, for instance for a color without items. When no color
  has its mean strictly inside its range (for instance \code{n = 0}) all odds
  of the sample are \code{NaN} with \dQuote{All odds are indetermined}, and
  then means out of range in other samples are not reported either;
  otherwise a mean out of its range is the error \dQuote{mu out of range}.
  If the means of the first sample add up to more than 10\% away from
  \code{n} the warning \dQuote{Sum of means should be equal to n} is given.

  \strong{Numbers of items.} The means of each sample are first scaled to
  add up to \code{n} (\dQuote{Sum of means is not equal to n} if they were
  more than 2\% off), then the parameter \eqn{r} or \eqn{t} is found for
  which the estimated numbers add up to \code{N}: in closed form for
  Fisher's, by Newton's method safeguarded by bisection for Wallenius'
  (the error \dQuote{Convergence problem} ends a call that does not settle
  in 200 steps). The estimates are real numbers. When \code{n = N} the
  scaled means themselves are returned. The numbers are indeterminate
  (\code{NaN}, \dQuote{Number of items is indetermined}) when \code{n = 0},
  and \code{NaN} as well when a color has zero odds: the other colors then
  cannot be told apart unless only one color has nonzero odds, which then
  holds all \code{N} items (as does a single color). A color with zero odds
  and a nonzero mean gives \dQuote{Zero odds conflicts with nonzero mean}.
  Means adding up to 0 or less, or a scaled mean outside \eqn{[0, n]}, are
  the error \dQuote{Mean is out of range}.

  Each warning is given once per call. An error discards the whole result.
}
\value{
  A numeric vector with one value per color when \code{mu} is a vector,
  otherwise a matrix with one row per color and one column per sample. The
  rows take the names of \code{mu}, else those of \code{m} (odds) or
  \code{odds} (numbers); the columns those of \code{mu}.
}
\references{
  Manly, B. F. J. (1974). A model for certain types of selection
  experiments. \emph{Biometrics} \bold{30}, 281--294.

  Chesson, J. (1976). A non-central multivariate hypergeometric
  distribution arising from biased sampling with application to selective
  predation. \emph{Journal of Applied Probability} \bold{13}, 795--797.
}
\seealso{
  \code{\link{oddsFNCHypergeo}} for two colors.
}
\examples{
## Three colors, ten items each, ten taken.
oddsMFNCHypergeo(c(2, 3, 5), m = c(10, 10, 10), n = 10)
oddsMWNCHypergeo(cbind(first = c(2, 3, 5), second = c(3, 3, 4)),
                 m = c(10, 10, 10), n = 10)

## Urn contents for known odds: 60 items in all, 6 taken.
numMFNCHypergeo(c(1, 2, 3), n = 6, N = 60, odds = c(1, 2, 3))
numMWNCHypergeo(c(1, 2, 3), n = 6, N = 60, odds = c(1, 2, 3))
}
\keyword{distribution}
