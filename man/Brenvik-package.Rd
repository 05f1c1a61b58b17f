\name{Brenvik-package}
\alias{Brenvik-package}
\alias{Brenvik}
\docType{package}
\title{Noncentral Hypergeometric Distributions and Quadratic Forms in Normal Variables}
\description{
  Brenvik computes two families of distributions with an exact and fast
  C++ core.

  Biased urn sampling. An urn holds items of several colors, each color
  with its own weight (odds), and a number of items is taken. In Fisher's
  noncentral hypergeometric distribution the items are taken at once and
  the probability of an outcome is the central hypergeometric probability
  weighted by the product of the odds of the items taken; in Wallenius'
  distribution they are taken one at a time, each draw choosing among the
  items left with probabilities proportional to their weights. For two
  colors the package gives point and cumulative probabilities, quantiles,
  means, variances and modes in the style of \code{\link{dhyper}}:
  \code{\link{dFNCHypergeo}} and its family for Fisher's distribution,
  \code{\link{dWNCHypergeo}} and its family for Wallenius'. Random
  variates, multivariate forms and estimators of the odds or of the urn's
  contents from observed means complete them.

  Quadratic forms. The probability that a weighted sum of noncentral
  chi-square variables plus a normal term lies below or above a point, by
  Davies', Imhof's and Farebrother's methods (\code{\link{pqform}}).
}
\details{
  All functions are vectorised over their arguments and recycle them as
  \code{\link{dhyper}} does. Their \code{precision} argument is the
  tolerated error of a calculation; see the page of each function for what
  it controls. A tour of the package: \code{demo("Brenvik")}.
}
\examples{
## The distribution of the top left cell of a 2 x 2 table with margins
## 10, 15 and 8 under an odds ratio of 2, and its mean
dFNCHypergeo(0:8, 10, 15, 8, odds = 2)
meanFNCHypergeo(10, 15, 8, odds = 2)
}
\keyword{package}
\keyword{distribution}
