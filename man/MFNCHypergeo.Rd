\name{MFNCHypergeo}
\alias{MFNCHypergeo}
\alias{dMFNCHypergeo}
\alias{momentsMFNCHypergeo}
\alias{meanMFNCHypergeo}
\alias{varMFNCHypergeo}
\title{Multivariate Fisher's Noncentral Hypergeometric Distribution}
\description{
  Probabilities of complete outcomes, and the mean and variance of the
  number taken of every color, of Fisher's noncentral hypergeometric
  distribution for an urn of any number of colors (up to 10000).
}
\usage{
dMFNCHypergeo(x, m, n, odds = rep(1, length(m)), precision = 1e-7, log = FALSE)
momentsMFNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
meanMFNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
varMFNCHypergeo(m, n, odds = rep(1, length(m)), precision = 1e-7)
}
\arguments{
  \item{x}{an outcome: a vector with the number of items taken of each
    color, or a matrix with one row per color and one column per outcome.
    Every outcome must add up to \code{n}; a column holding \code{NA} gives
    \code{NA}.}
  \item{m}{vector of the numbers of items of each color in the urn; its
    names name the colors of the results.}
  \item{n}{number of items taken, at most \code{sum(m)}.}
  \item{odds}{vector of the weights of the colors, non-negative and
    finite; the single value 1 stands for equal weights.}
  \item{precision}{the tolerated error of the calculation, a number from 0
    to 1 (see Details).}
  \item{log}{if \code{TRUE}, the logarithms of the probabilities.}
}
\details{
  An urn holds \code{m[i]} items of color \eqn{i}, each of weight
  \code{odds[i]}, and \code{n} items are taken. The outcome \eqn{x} counts
  the items taken of every color, and
  \deqn{P(X = x) \propto \prod_i {m_i \choose x_i}\,\omega_i^{x_i},\quad \sum_i x_i = n.}{P(X = x) proportional to prod_i choose(m_i, x_i) odds_i^x_i, with sum(x) = n.}
  With equal odds this is the multivariate central hypergeometric
  distribution; with two colors it is the distribution of
  \code{\link{dFNCHypergeo}} with odds \code{odds[1] / odds[2]}, and
  \code{dMFNCHypergeo} gives that function's values, and the exact
  moments those of \code{\link{meanFNCHypergeo}} and \code{\link{varFNCHypergeo}},
  at their full accuracy
  (also on the log scale, far below the double range). Colors
  without items or with weight 0 are never taken: their counts are 0 and
  their mean and variance are 0.

  Independent binomial counts \eqn{Y_i}{Y_i} of \code{m[i]} trials with
  chances \eqn{p_i = \omega_i t / (1 + \omega_i t)}{p_i = odds_i t / (1 +
  odds_i t)}, conditioned on their total being \code{n}, have this
  distribution for every \eqn{t > 0}{t > 0}, so that
  \deqn{P(X = x) = \prod_i P(Y_i = x_i) / P(\textstyle\sum_i Y_i = n).}{P(X = x) = prod_i P(Y_i = x_i) / P(sum(Y) = n).}
  With \eqn{t}{t} chosen so that the total's mean is \code{n}, its
  probability at \code{n} is an integral of its characteristic function
  over a period, which the trapezoid rule gives exactly but for the
  probabilities of totals some 16 standard deviations away (by
  Bernstein's inequality below \eqn{10^{-30}}{1e-30} of it). Only the nodes where the integrand is not
  negligible are summed, some 40 in a wide urn and at most some 100 in
  any, whatever the numbers of items; the exact means and variances come
  from the same integral, with each count's tilted moments as factors.
  This serves every urn of three or more colors that can be taken whose
  counts are not nearly fixed (a total of standard deviation 1 or more in
  this binomial form): the probabilities also with equal odds and at any
  \code{precision}, the moments at a \code{precision} below 0.1.
  Probabilities, their logarithms (far below the double range) and
  moments keep a relative accuracy of about \eqn{10^{-13}}{1e-13}, also in
  urns of \eqn{10^9}{1e9} items, in a millisecond for a few colors and
  some 60 milliseconds for ten thousand.

  Other urns are normalised by a sum over all outcomes that matter, found
  by walking outward from the approximate means, color by color, until the
  terms fall below \code{precision} relative to the term at the start;
  with equal odds, with two colors that can be taken, and when \code{n} is
  0 or everything is taken, no sum is needed, and the exact means and
  variances come from the same sum. There each probability is computed
  from logarithms of factorials of the numbers of items, which limits its
  relative accuracy to about \eqn{10^{-9}}{1e-9} for \eqn{10^5}{1e5}
  items of a color, and its logarithm is that of the probability, so
  \code{-Inf} below about \eqn{10^{-308}}{1e-308}.

  With a \code{precision} of 0.1 or more, \code{momentsMFNCHypergeo} and
  its conveniences return a fast approximation instead: the means solve
  \eqn{\mu_i = m_i r\omega_i / (r\omega_i + 1)}{mu_i = m_i r odds_i / (r odds_i + 1)}
  with \eqn{\sum_i \mu_i = n}{sum(mu) = n}, and each variance treats its
  color against all the others as in the two-color case. The approximate
  moments cost little for any number of colors.
}
\value{
  \code{dMFNCHypergeo} gives one probability per outcome, named by the
  columns of \code{x}. \code{momentsMFNCHypergeo} gives a matrix with one
  row per color and the columns \code{mean} and \code{var};
  \code{meanMFNCHypergeo} and \code{varMFNCHypergeo} give its columns as
  vectors, named by \code{names(m)}.
}
\references{
  Johnson, N. L., Kemp, A. W. and Kotz, S. (2005). \emph{Univariate
  Discrete Distributions}, 3rd ed. Wiley.

  Harkness, W. L. (1965). Properties of the extended hypergeometric
  distribution. \emph{Annals of Mathematical Statistics} \bold{36},
  938--945.

  McCullagh, P. and Nelder, J. A. (1989). \emph{Generalized Linear
  Models}, 2nd edition. Chapman and Hall, London.
}
\seealso{
  \code{\link{dFNCHypergeo}} for two colors; \code{\link{oddsMFNCHypergeo}}
  for estimates of the odds or of the urn from observed means.
}
\examples{
## An urn of 5 red, 7 green and 9 blue items with weights 1, 2.5 and 0.3;
## 8 items are taken.
m <- c(red = 5, green = 7, blue = 9)
odds <- c(1, 2.5, 0.3)
dMFNCHypergeo(c(2, 5, 1), m, 8, odds)
## Several outcomes at once, one per column
x <- cbind(c(2, 5, 1), c(3, 3, 2), c(0, 7, 1))
dMFNCHypergeo(x, m, 8, odds)
## Exact means and variances, and the fast approximation
momentsMFNCHypergeo(m, 8, odds)
meanMFNCHypergeo(m, 8, odds, precision = 0.1)
## Equal weights: the multivariate central hypergeometric distribution
all.equal(dMFNCHypergeo(c(2, 3, 3), m, 8),
          prod(choose(m, c(2, 3, 3))) / choose(sum(m), 8))
## Two colors: the univariate distribution with the ratio of the odds
all.equal(dMFNCHypergeo(c(3, 5), c(10, 15), 8, c(2, 1)),
          dFNCHypergeo(3, 10, 15, 8, 2))
}
\keyword{distribution}
