\name{rNCHypergeo}
\alias{rNCHypergeo}
\alias{rFNCHypergeo}
\alias{rWNCHypergeo}
\title{Random Variates of the Noncentral Hypergeometric Distributions}
\description{
  Random numbers of items of the first color taken in biased sampling from
  an urn of two colors: Fisher's noncentral hypergeometric distribution
  (\code{rFNCHypergeo}) and Wallenius' (\code{rWNCHypergeo}).
}
\usage{
rFNCHypergeo(nran, m1, m2, n, odds, precision = 1e-7)
rWNCHypergeo(nran, m1, m2, n, odds, precision = 1e-7)
}
\arguments{
  \item{nran}{number of variates. As in \code{\link{rhyper}}, a vector of
    length other than 1 asks for as many variates as it has elements.}
  \item{m1}{number of items of the first color in the urn.}
  \item{m2}{number of items of the second color in the urn.}
  \item{n}{number of items taken, at most \code{m1 + m2}.}
  \item{odds}{weight of an item of the first color relative to one of the
    second color; non-negative and finite.}
  \item{precision}{the tolerated error of the probabilities the sampling
    uses, a number from 0 to 1 (see Details).}
}
\details{
  An urn holds \code{m1} items of the first color, each of weight
  \code{odds}, and \code{m2} items of the second color, each of weight 1;
  \code{n} items are taken and each variate is the number of items of the
  first color among them. In Wallenius' distribution the items are taken one
  at a time, each draw choosing among the items left with probabilities
  proportional to their weights; in Fisher's distribution each item is taken
  independently, with odds of being taken proportional to its weight, and
  the outcome is conditioned on \code{n} items being taken in all. See
  \code{\link{dFNCHypergeo}} and \code{\link{dWNCHypergeo}}. With
  \code{odds = 1} both give the central hypergeometric variates of
  \code{\link{rhyper}}, drawn by the package's own sampler.

  \code{m1}, \code{m2}, \code{n}, \code{odds} and \code{precision} are
  recycled to the number of variates, and each variate is drawn with its own
  parameters; elements beyond the number of variates are not used. A
  variate whose parameters are \code{NA} is \code{NA}; one whose parameters
  fail a check (a negative count, more items taken than there are,
  \code{m1 + m2} above 2e9, odds that are negative or infinite, odds 0 with
  more items taken than \code{m2}, a \code{precision} outside [0, 1]) is
  \code{NA} too, and the call gives one warning naming the first such
  variate and its fault.

  Every variate comes from R's uniform (and, for Wallenius' distribution,
  normal and binomial) random number generators, so \code{\link{set.seed}}
  makes the results reproducible.

  A run of more than 4 consecutive variates with one set of parameters builds a table
  of the probabilities around the mode, ending where they fall below
  \code{precision / 1000} of the largest, and draws every variate by
  inverting it with one uniform number, when the table is at most twice as
  long as the number of variates wanted. Values whose probability lies below
  that cut-off are then never produced. Otherwise each variate is drawn on
  its own: Wallenius' variates by simulating the urn item by item when fewer
  than 30 items are taken, from a table of exact probabilities for small
  urns, and otherwise by ratio-of-uniforms rejection or, for distributions
  with a variance below 4, by inversion; Fisher's variates by inversion for
  small urns and by ratio-of-uniforms rejection for the rest. On this path
  \code{precision} is capped at 0.01 for the probabilities the methods
  compute.

  Runs of at most 4 variates, such as parameters that change with every
  variate, are drawn exactly, whatever \code{precision}. Wallenius'
  variates come from the urn's waiting times: each item waits an
  exponential time, of rate \code{odds} for the first color and 1 for the
  second, and the \code{n} taken are the first to come; the numbers of each color below a time are binomial
  variates (\code{\link{rbinom}}), and the few items left are drawn one
  by one. Fisher's variates whose peak is a few values wide come from
  rejection under a geometric envelope about the mode, the others from
  ratio-of-uniforms rejection.

  The total \code{m1 + m2} may not exceed 2e9.
}
\value{
  An integer vector of \code{nran} variates (of \code{length(nran)} when
  that is more than 1), each between \code{max(0, n - m2)} and
  \code{min(n, m1)}.
}
\references{
  Kinderman, A. J. and Monahan, J. F. (1977). Computer generation of random
  variables using the ratio of uniform deviates. \emph{ACM Transactions on
  Mathematical Software} \bold{3}, 257--260.

  Kachitvichyanukul, V. and Schmeiser, B. (1985). Computer generation of
  hypergeometric random variates. \emph{Journal of Statistical Computation
  and Simulation} \bold{22}, 127--145.
}
\seealso{
  \code{\link{dFNCHypergeo}}, \code{\link{dWNCHypergeo}}, \code{\link{rhyper}}.
}
\examples{
## 40 red items of weight 2 and 60 white ones of weight 1; take 30.
set.seed(1)
rWNCHypergeo(10, m1 = 40, m2 = 60, n = 30, odds = 2)
rFNCHypergeo(10, m1 = 40, m2 = 60, n = 30, odds = 2)

## The same seed gives the same variates.
set.seed(2); a <- rFNCHypergeo(5, 40, 60, 30, 2)
set.seed(2); identical(a, rFNCHypergeo(5, 40, 60, 30, 2))

## Each variate with its own odds.
rWNCHypergeo(6, 40, 60, 30, odds = c(0.5, 1, 2))

## The draws follow the exact probabilities.
x <- rWNCHypergeo(1e4, 40, 60, 30, 2)
rbind(observed = tabulate(x + 1, 31)[11:20] / 1e4,
      exact = dWNCHypergeo(10:19, 40, 60, 30, 2))
}
\keyword{distribution}
