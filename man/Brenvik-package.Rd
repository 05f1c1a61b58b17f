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
  \code{\link{dWNCHypergeo}} and its family for Wallenius', with random
  variates from \code{\link{rFNCHypergeo}} and \code{\link{rWNCHypergeo}}.
  For up to 10000 colors it gives joint probabilities, means and variances
  (\code{\link{dMFNCHypergeo}}, \code{\link{dMWNCHypergeo}}) and random
  vectors (\code{\link{rMFNCHypergeo}}, \code{\link{rMWNCHypergeo}}).
  Estimators of the odds or of the urn's contents from observed means
  (\code{\link{oddsFNCHypergeo}}, \code{\link{oddsMFNCHypergeo}}) complete
  them.

  Quadratic forms. The probability that a weighted sum of noncentral
  chi-square variables plus a normal term lies below or above a point
  (\code{\link{pqform}}): by default by inverting the characteristic
  function along the path of steepest descent, which keeps its relative
  accuracy far into both tails, and also by Davies', Imhof's and
  Farebrother's methods.
}
\details{
  All functions are vectorised over their arguments and recycle them as
  \code{\link{dhyper}} does. Their \code{precision} argument is the
  tolerated error of a calculation; see the page of each function for what
  it controls. A tour of the package: \code{demo("Brenvik")}, and the
  vignette: \code{vignette("Brenvik")}.

  The samplers draw only through R's random number generator, so
  \code{\link{set.seed}} reproduces them, and parallel simulation is
  reproducible with the streams of \code{RNGkind("L'Ecuyer-CMRG")}, as
  the example shows. \code{citation("Brenvik")} lists the package and the
  literature its methods rest on.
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

  Wallenius, K. T. (1963). Biased sampling: the noncentral hypergeometric
  probability distribution. Ph.D. thesis, Stanford University.

  Chesson, J. (1976). A non-central multivariate hypergeometric
  distribution arising from biased sampling with application to selective
  predation. \emph{Journal of Applied Probability} \bold{13}, 795--797.

  Harkness, W. L. (1965). Properties of the extended hypergeometric
  distribution. \emph{Annals of Mathematical Statistics} \bold{36},
  938--945.
}
\examples{
## The distribution of the top left cell of a 2 x 2 table with margins
## 10, 15 and 8 under an odds ratio of 2, and its mean
dFNCHypergeo(0:8, 10, 15, 8, odds = 2)
meanFNCHypergeo(10, 15, 8, odds = 2)

## Reproducible parallel simulation: one L'Ecuyer-CMRG stream per job, so
## the same seed gives the same variates however the jobs are scheduled.
library(parallel)
RNGkind("L'Ecuyer-CMRG")
set.seed(42)
cores <- if (.Platform$OS.type == "windows") 1L else 2L
sims <- mclapply(1:4, function(i) rWNCHypergeo(5, 1200, 1800, 200, odds = 2),
                 mc.cores = cores, mc.preschedule = FALSE, mc.set.seed = TRUE)
set.seed(42)
identical(sims, mclapply(1:4, function(i) rWNCHypergeo(5, 1200, 1800, 200, odds = 2),
                         mc.cores = cores, mc.preschedule = FALSE, mc.set.seed = TRUE))
RNGkind("default")
}
\keyword{package}
\keyword{distribution}
