\name{rMNCHypergeo}
\alias{rMNCHypergeo}
\alias{rMFNCHypergeo}
\alias{rMWNCHypergeo}
\title{Random Vectors of the Multivariate Noncentral Hypergeometric Distributions}
\description{
  Random numbers of items of each color taken in biased sampling from an
  urn of several colors: the multivariate Fisher's noncentral hypergeometric
  distribution (\code{rMFNCHypergeo}) and Wallenius' (\code{rMWNCHypergeo}).
}
\usage{
rMFNCHypergeo(nran, m, n, odds = rep(1, length(m)), precision = 1e-7)
rMWNCHypergeo(nran, m, n, odds = rep(1, length(m)), precision = 1e-7)
}
\arguments{
  \item{nran}{number of random vectors. As in \code{\link{rhyper}}, a vector
    of length other than 1 asks for as many vectors as it has elements.}
  \item{m}{the number of items of each color in the urn, one element per
    color (at most 10000 colors, 2e9 items in all).}
  \item{n}{number of items taken, at most the number of items whose odds
    are not 0.}
  \item{odds}{the weight of an item of each color, non-negative and finite;
    a single 1 stands for equal weights of all colors.}
  \item{precision}{the tolerated error of the probabilities the sampling
    uses, a number from 0 to 1; it is capped at 0.01.}
}
\details{
  An urn holds \code{m[i]} items of color \code{i}, each of weight
  \code{odds[i]}, and \code{n} items are taken. In Wallenius' distribution
  the items are taken one at a time, each draw choosing among the items left
  with probabilities proportional to their weights. In Fisher's
  distribution each item is taken independently with odds proportional to
  its weight, and the outcome is conditioned on \code{n} items being taken
  in all. With equal odds both are the multivariate central hypergeometric
  distribution.

  Colors of equal weight are merged first, and each merged group's items
  are shared among its colors by central hypergeometric draws. The items
  are shared among the groups by one univariate noncentral draw when there
  are two groups. With more groups, Fisher's vectors are exact: each group
  but one draws a binomial number of its items, each item taken with
  probability \eqn{w t / (1 + w t)}{w t / (1 + w t)} for its weight
  \eqn{w}{w} and a \eqn{t}{t} that puts the expected total at \code{n};
  the group of the largest variance takes what the others leave, and the
  vector is accepted with the probability of that share under its own
  binomial relative to its mode, as independent binomials conditioned on
  their total are Fisher's distribution. A vector costs a few proposals
  when one group holds a fair part of the variance, and on average at
  most some 64.
  Where no group does (thousands of distinct weights of similar variance),
  and for Wallenius' vectors once 5000 or more items per group are taken,
  the groups are split into a heavy and a light side by univariate draws
  and then refined by a fixed number of exchange passes between pairs of
  groups (4 to 7, more for \code{precision} below 1e-6): Gibbs steps for
  Fisher's distribution and Metropolis-Hastings steps for Wallenius', so
  these vectors follow the distribution closely but not exactly. Below
  5000 items per group, Wallenius' vectors come from simulating the urn
  item by item. Fisher's vectors with more than half of the items taken
  are drawn as the items left behind, whose distribution is Fisher's with
  reciprocal odds.

  Colors without items or with odds 0 always get 0. When \code{n} equals
  the number of items of nonzero odds, those items are returned without
  drawing. Every vector comes from R's uniform (and, for Wallenius'
  distribution, normal) random number generator, so \code{\link{set.seed}}
  makes the results reproducible; a call refused for its arguments draws
  nothing. Sorting the colors by weight costs time quadratic in the number
  of colors for every vector.
}
\value{
  An integer matrix with one row per color, named by \code{names(m)}, and
  one column per random vector; each column adds up to \code{n}. A single
  vector (\code{nran = 1}) comes back as a named integer vector, and
  \code{nran = 0} gives a matrix of no columns.
}
\references{
  Kachitvichyanukul, V. and Schmeiser, B. (1985). Computer generation of
  hypergeometric random variates. \emph{Journal of Statistical Computation
  and Simulation} \bold{22}, 127--145.

  Kinderman, A. J. and Monahan, J. F. (1977). Computer generation of random
  variables using the ratio of uniform deviates. \emph{ACM Transactions on
  Mathematical Software} \bold{3}, 257--260.
}
\seealso{
  \code{\link{dMFNCHypergeo}} and \code{\link{dMWNCHypergeo}} for the
  probabilities, \code{\link{rNCHypergeo}} for two colors,
  \code{\link{rmultinom}}.
}
\examples{
## Fish of three species, 50 + 30 + 20, caught with odds 1, 2.5 and 0.5.
m <- c(trout = 50, perch = 30, pike = 20)
set.seed(1)
rMWNCHypergeo(5, m, n = 25, odds = c(1, 2.5, 0.5))
rMFNCHypergeo(5, m, n = 25, odds = c(1, 2.5, 0.5))

## One vector comes back as a named vector; equal odds by default.
rMWNCHypergeo(1, m, n = 25)

## Mean numbers caught, against the unbiased catch.
x <- rMWNCHypergeo(2000, m, n = 25, odds = c(1, 2.5, 0.5))
rbind(simulated = rowMeans(x), unbiased = 25 * m / sum(m))
}
\keyword{distribution}
